# Helpers for linking against a library that already holds JUCE's compiled modules: the
# consumer gets the library's include paths and compile definitions, so JUCE is built once.

# Codec and image libraries that Debian's JUCE leaves to the project to link.
pkg_check_modules(VENDRILL_DEBIAN_JUCE_DEPS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)

function(vendrill_link_shared_code consumer library)
    target_link_libraries(${consumer} PRIVATE ${library})
    target_include_directories(${consumer} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${consumer} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
endfunction()
