# Helpers for linking against a library that already holds JUCE's compiled modules: the
# consumer gets the library's include paths and compile definitions, so JUCE is built once.

# Codec and image libraries that Debian's JUCE leaves to the project to link: Debian's own on
# Linux; on Windows the image libraries cross-built into the prefix (the Windows build reads
# no FLAC or Ogg Vorbis, which only the Linux render tool needs).
add_library(VendrillJuceDependencies INTERFACE)
if(WIN32)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    find_package(ZLIB REQUIRED)
    target_link_libraries(VendrillJuceDependencies INTERFACE PNG::PNG JPEG::JPEG ZLIB::ZLIB)
else()
    pkg_check_modules(VENDRILL_DEBIAN_JUCE_DEPS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib x11)
    target_link_libraries(VendrillJuceDependencies INTERFACE PkgConfig::VENDRILL_DEBIAN_JUCE_DEPS)
endif()

function(vendrill_link_shared_code consumer library)
    target_link_libraries(${consumer} PRIVATE ${library})
    target_include_directories(${consumer} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    vendrill_juce_headers_as_system(${consumer})
    target_compile_definitions(${consumer} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
endfunction()
