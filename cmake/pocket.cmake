# Helpers shared by every program's CMakeLists.

# pocket_add_gtest(NAME SOURCES... LIBS ... [LABELS ...])
# One GoogleTest executable; every TEST in it becomes one CTest test.
function(pocket_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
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

# pocket_builtin_files(TARGET PROGRAM GENERATOR FILES...): FILES, which the
# GENERATOR target draws into data/PROGRAM of the build, compiled into TARGET
# as the Qt resources ":/PROGRAM/FILE" (the desktop program's own copies).
function(pocket_builtin_files target program generator)
  set(data ${CMAKE_BINARY_DIR}/data/${program})
  list(TRANSFORM ARGN PREPEND ${data}/ OUTPUT_VARIABLE files)
  set_source_files_properties(${files} PROPERTIES GENERATED TRUE)
  qt_add_resources(${target} ${program}_builtin PREFIX /${program} BASE ${data} FILES ${files})
  add_dependencies(${target} ${generator})
endfunction()

# pocket_add_core(PROGRAM): PROGRAM_core, the machine without Qt, from every
# core/*.cpp of the calling folder, and PROGRAM_tests, one executable of
# every tests/*_test.cpp over it.
function(pocket_add_core program)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/core/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(${program}_core STATIC ${sources})
  target_include_directories(${program}_core PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${program}_core PUBLIC common)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(tests)
    pocket_add_gtest(${program}_tests SOURCES ${tests} LIBS ${program}_core)
  endif()
endfunction()
