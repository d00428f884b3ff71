# A system-wide install in the "system" component, and the Debian package CPack makes of it:
#   cpack -G DEB     (in the build folder, after building everything)
# The rules are left out of a plain "cmake --install", which installs for the current user.

set(systemInstall COMPONENT system EXCLUDE_FROM_ALL)
set(docFolder share/doc/vendrill)

install(DIRECTORY "${VENDRILL_ARTEFACTS}/VST3/Vendrill.vst3" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS ${systemInstall})
install(DIRECTORY "${VENDRILL_ARTEFACTS}/LV2/Vendrill.lv2" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS ${systemInstall})
install(FILES "$<TARGET_FILE:Vendrill_CLAP>" DESTINATION lib/clap
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE ${systemInstall})
install(DIRECTORY "${VENDRILL_VST3_PRESETS}/" DESTINATION "share/vst3/presets/${VENDRILL_COMPANY}/${VENDRILL_NAME}" ${systemInstall})
install(PROGRAMS "$<TARGET_FILE:Vendrill_Standalone>" DESTINATION bin RENAME vendrill ${systemInstall})
if(TARGET vendrill-render)
    install(TARGETS vendrill-render RUNTIME DESTINATION bin ${systemInstall})
endif()

# CPack strips what install(TARGETS) installs; the bundles and the Standalone are copied as
# files, so they are stripped where they land.
install(CODE [[
    foreach(binary lib/vst3/Vendrill.vst3/Contents/*/Vendrill.so lib/lv2/Vendrill.lv2/libVendrill.so lib/clap/Vendrill.clap bin/vendrill)
        file(GLOB staged "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${binary}")
        if(staged)
            execute_process(COMMAND strip --strip-unneeded --remove-section=.comment ${staged} COMMAND_ERROR_IS_FATAL ANY)
        endif()
    endforeach()
]] ${systemInstall})

set(linux "${CMAKE_SOURCE_DIR}/resources/linux")
install(FILES "${linux}/vendrill.desktop" DESTINATION share/applications ${systemInstall})
install(FILES "${linux}/vendrill.svg" DESTINATION share/icons/hicolor/scalable/apps ${systemInstall})
install(FILES "${linux}/copyright" DESTINATION ${docFolder} ${systemInstall})

# Debian wants the changelog and manual pages compressed, without a time stamp in the header.
foreach(source changelog vendrill.1 vendrill-render.1)
    set(compressed "${CMAKE_BINARY_DIR}/package/${source}.gz")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
    execute_process(COMMAND gzip -9 -n -c "${linux}/${source}" OUTPUT_FILE "${compressed}" COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${linux}/${source}")
    if(source STREQUAL "changelog")
        install(FILES "${compressed}" DESTINATION ${docFolder} ${systemInstall})
    else()
        install(FILES "${compressed}" DESTINATION share/man/man1 ${systemInstall})
    endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};system;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_NAME vendrill)
set(CPACK_PACKAGE_VERSION "${VENDRILL_VERSION}")
set(CPACK_PACKAGE_VENDOR "${VENDRILL_COMPANY}")
set(CPACK_PACKAGE_CONTACT "${VENDRILL_COMPANY} <${VENDRILL_MAKER_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reverb plug-in with a resonant high-pass filter (VST3, LV2, CLAP, standalone)")
set(CPACK_PACKAGE_DESCRIPTION "Vendrill high-passes its input with a resonant filter, sends it through
a stereo reverb and cross-fades the result with the untouched input,
showing a live spectrum of its output. This package holds the VST3, LV2
and CLAP plug-ins, the factory presets, a standalone application that
plays through JACK or ALSA, and vendrill-render, which renders audio
files through the plug-in.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://${VENDRILL_MAKER_DOMAIN}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/package")
include(CPack)
