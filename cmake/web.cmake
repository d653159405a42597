# The web build's third-party libraries: static Emscripten builds of Debian's sources, made by
# scripts/web into one folder each (MUSICTOY_WEB_DEPS lists them). They are given the names the
# desktop build gets from pkg-config and CMake's own modules, so every area links them the same way.
set(MUSICTOY_WEB_DEPS "" CACHE STRING "The install folders of the web build's third-party libraries")

# mt_web_library(TARGET target LIBS name... [HEADERS subfolder]): an imported target over the
# static libraries `lib<name>.a` found in MUSICTOY_WEB_DEPS.
function(mt_web_library)
  cmake_parse_arguments(W "" "TARGET;HEADERS" "LIBS" ${ARGN})
  add_library(${W_TARGET} INTERFACE IMPORTED GLOBAL)
  foreach(name ${W_LIBS})
    # Looked up anew at every configure (no cache entry): a library whose folder changed, such as
    # libsndfile rebuilt with its codecs under another name, must not be linked from the old one.
    unset(MT_WEB_LIB_${name} CACHE)
    find_library(MT_WEB_LIB_${name} NAMES lib${name}.a PATHS ${MUSICTOY_WEB_DEPS} PATH_SUFFIXES lib
      NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH NO_CACHE REQUIRED)
    target_link_libraries(${W_TARGET} INTERFACE ${MT_WEB_LIB_${name}})
  endforeach()
  foreach(prefix ${MUSICTOY_WEB_DEPS})
    if(EXISTS ${prefix}/include/${W_HEADERS})
      target_include_directories(${W_TARGET} SYSTEM INTERFACE ${prefix}/include/${W_HEADERS})
    endif()
  endforeach()
endfunction()

mt_web_library(TARGET PkgConfig::SDL2 LIBS SDL2 HEADERS SDL2)
mt_web_library(TARGET PkgConfig::SDL2_TTF LIBS SDL2_ttf freetype HEADERS SDL2)
target_link_libraries(PkgConfig::SDL2_TTF INTERFACE PkgConfig::SDL2)
# libsndfile with its codecs: the page's pack is FLAC.
mt_web_library(TARGET PkgConfig::SNDFILE LIBS sndfile FLAC vorbisenc vorbis ogg opus)
mt_web_library(TARGET PkgConfig::SAMPLERATE LIBS samplerate)
# Rubber Band's single-file build (its own FFT and resampler, no threads of its own: the drum kit's
# stretch runs on a worker of the page's pool).
mt_web_library(TARGET PkgConfig::RUBBERBAND LIBS rubberband)
mt_web_library(TARGET SQLite::SQLite3 LIBS sqlite3)
mt_web_library(TARGET PNG::PNG LIBS png16 z)
mt_web_library(TARGET CLI11::CLI11)
# Threads: the sound is mixed on a thread of its own (a Web Worker sharing the app's memory), which
# needs every object compiled for shared memory and the page served cross-origin isolated
# (web/serve.py).
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
target_link_options(Threads::Threads INTERFACE -pthread)
add_compile_options(-pthread)
add_link_options(-pthread)

# The standard library's C++20 names it lacks (web/include), and C++ exceptions (the command line,
# the clip loader's fallbacks) caught as on the desktop. Clang counts a constant that only another
# processor's code path reads (the mix kernels' x86 paths) as unused, and takes a coroutine that
# starts its next round (the loading label's dots) for a function that calls itself; gcc checks
# both on the desktop.
include_directories(BEFORE ${CMAKE_SOURCE_DIR}/web/include)
add_compile_options(-Wno-deprecated-experimental-coroutine -Wno-unused-const-variable -Wno-infinite-recursion
  -fexceptions)
add_link_options(-fexceptions)
