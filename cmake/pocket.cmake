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
