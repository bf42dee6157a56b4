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

# pocket_add_core(PROGRAM): the program's Qt-free libraries and their tests.
#   PROGRAM_core   the machine (every .cpp of core/): processor, memory,
#                  devices, key input, the run slice, its files and settings
#   PROGRAM_debug  the tools over the machine (debug/): disassembler, line
#                  assembler, the debugger panels' model
#   PROGRAM_shell  what the program's shell needs around the machine
#                  (shell/): the front panel's geometry and hit test, the
#                  display picture, (Kelvo) the serial transfers
#   PROGRAM_tests  one executable of every tests/*_test.cpp over all three.
function(pocket_add_core program)
  file(GLOB core_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/core/*.cpp)
  if(NOT core_sources)
    return()
  endif()
  add_library(${program}_core STATIC ${core_sources})
  target_include_directories(${program}_core PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${program}_core PUBLIC common)
  set(libraries ${program}_core)
  foreach(layer debug shell)
    file(GLOB layer_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.cpp)
    if(layer_sources)
      add_library(${program}_${layer} STATIC ${layer_sources})
      target_link_libraries(${program}_${layer} PUBLIC ${program}_core)
      list(APPEND libraries ${program}_${layer})
    endif()
  endforeach()
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(test_sources)
    pocket_add_gtest(${program}_tests SOURCES ${test_sources} LIBS ${libraries})
  endif()
endfunction()

# The other font configuration of the GUI tests: fontconfig knows one font
# only, "Pocket Test Mono" (drawn by tools/test-font, tall lines and wide
# cells), so it is the machine's monospace and sans-serif font and nothing
# else is installed. The programs must look the same there, as they draw
# with the fonts they carry.
set(POCKET_TEST_FONT_DIR ${CMAKE_BINARY_DIR}/test-fonts)
set(POCKET_TEST_FONT_FILE ${POCKET_TEST_FONT_DIR}/PocketTestMono.ttf)
configure_file(${CMAKE_CURRENT_LIST_DIR}/other-fonts.conf.in ${POCKET_TEST_FONT_DIR}/fonts.conf @ONLY)

# pocket_add_other_fonts_test(TARGET [ENV ...])
# Runs the GUI test executable TARGET once more as the single CTest test
# TARGET_other_fonts, the way a fresh machine of another make-up would: the
# font configuration above, the Windows style, the C locale, a far-off time
# zone, no home folder and no XDG_RUNTIME_DIR.
function(pocket_add_other_fonts_test target)
  cmake_parse_arguments(ARG "" "" "ENV" ${ARGN})
  add_test(NAME ${target}_other_fonts COMMAND ${target})
  set_tests_properties(${target}_other_fonts PROPERTIES
    TIMEOUT 600
    LABELS other_fonts
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FONTCONFIG_FILE=${POCKET_TEST_FONT_DIR}/fonts.conf;QT_STYLE_OVERRIDE=windows;LANG=C;LC_ALL=C;TZ=Pacific/Kiritimati;HOME=/nonexistent;POCKET_TEST_SYSTEM_FONT=Pocket Test Mono;${ARG_ENV}"
    ENVIRONMENT_MODIFICATION "XDG_RUNTIME_DIR=unset:;QT_QPA_PLATFORMTHEME=unset:;FONTCONFIG_PATH=unset:")
  add_dependencies(${target} pocket-test-font-data)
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
