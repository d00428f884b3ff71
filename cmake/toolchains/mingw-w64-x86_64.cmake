# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads GCC), linking the
# C and C++ runtimes statically so that no MinGW DLL has to travel with the binaries.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake -DVENDRILL_WINDOWS_PREFIX=...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

# Libraries and headers come from MinGW's own root and the prefix of cross-built libraries;
# CMake packages may also come from the host (JUCE's, whose juceaide stays the native one).
set(VENDRILL_WINDOWS_PREFIX "" CACHE PATH "Prefix holding the libraries cross-built for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${VENDRILL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT -static)
endforeach()

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
