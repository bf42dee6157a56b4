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

# pocket_add_core(PROGRAM): PROGRAM_core, the machine without Qt (every .cpp
# in core/), and PROGRAM_tests, its unit tests (every tests/*_test.cpp in one
# executable).
function(pocket_add_core program)
  file(GLOB core_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/core/*.cpp)
  if(NOT core_sources)
    return()
  endif()
  add_library(${program}_core STATIC ${core_sources})
  target_include_directories(${program}_core PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${program}_core PUBLIC common)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(test_sources)
    pocket_add_gtest(${program}_tests SOURCES ${test_sources} LIBS ${program}_core)
  endif()
endfunction()
