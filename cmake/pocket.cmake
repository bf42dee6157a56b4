# Helpers shared by every program's CMakeLists.

# pocket_add_gtest(NAME SOURCES... LIBS ... [LABELS ...])
# One GoogleTest executable; every TEST in it becomes one CTest test.
function(pocket_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} pocket_testsupport GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE POCKET_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
                                             POCKET_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(props TIMEOUT 600)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENV)
    list(APPEND props ENVIRONMENT "${ARG_ENV}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
