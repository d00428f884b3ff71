# VENDRILL_SANITIZERS applies one set of sanitizers to every target of the build, JUCE's
# modules included, so that instrumented and plain code never mix in one binary.
if(VENDRILL_SANITIZERS)
    add_compile_options(-fsanitize=${VENDRILL_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${VENDRILL_SANITIZERS})
endif()
