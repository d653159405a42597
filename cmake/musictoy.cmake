# Shared helpers for the project's CMake files.

# Adds every listed subdirectory; a missing one is a configure error.
function(mt_add_subdirectories)
  foreach(dir ${ARGN})
    add_subdirectory(${dir})
  endforeach()
endfunction()

# mt_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One GoogleTest executable, its tests discovered by CTest. Tests run from the build root so that
# relative paths (Sounds/, test data) resolve the same everywhere.
# SERIAL: the tests run alone, with nothing else of the suite beside them (real windows under Xvfb,
# whose timings a loaded machine would bend).
# NO_CONTEXT: the plain GoogleTest main instead of the one that runs each test in a fresh service
# context (tests of what happens with none).
# PROPERTIES: more CTest properties of each of its tests (a fixture they need, say).
function(mt_add_test)
  cmake_parse_arguments(T "SERIAL;NO_CONTEXT" "NAME" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set(main mt_test_main)
  if(T_NO_CONTEXT)
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ${main} GTest::gtest GTest::gmock Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE
    MT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" MT_BINARY_DIR="${CMAKE_BINARY_DIR}"
    MT_SOUNDS_DIR="${MUSICTOY_SOUNDS_DIR}")
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${T_NAME} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 RUN_SERIAL ${serial} ${T_PROPERTIES})
endfunction()
