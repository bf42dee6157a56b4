# cmake -DEXE=PATH -DNAME=NAME -DPROJECT=PROJECT -DSUMMARY=TEXT -DVERSION=V -DOUT=FILE.1
#       [-DSUBCOMMANDS=a;b] [-DDATA_FOLDER=ON] -P man-page.cmake
# A manual page made from the program's own --help (and each subcommand's),
# so the page says what the program says. Desktop programs print their help
# on the offscreen platform, without a display.

function(help_of out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${EXE} ${ARGN} --help
                  OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "${NAME} ${ARGN} --help failed (${rc}): ${error}")
  endif()
  # roff: backslashes written as \e, and a line that starts with a dot or
  # an apostrophe is text, not a request.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(TOUPPER "${NAME}" upper)
help_of(usage)
set(page ".TH ${upper} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${SUMMARY}
.SH SYNOPSIS AND OPTIONS
.nf
${usage}.fi
.PP
\\fB--version\\fR prints the program's name and version (\\fB${NAME} ${VERSION}\\fR).
")
foreach(sub IN LISTS SUBCOMMANDS)
  help_of(text ${sub})
  string(APPEND page ".SH \"${upper} ${sub}\"\n.nf\n${text}.fi\n")
endforeach()
if(DATA_FOLDER)
  string(APPEND page ".SH FILES
Without \\fB--dir\\fR, the installed program keeps its files in its data folder
\\fI\$XDG_DATA_HOME/${NAME}\\fR, or \\fI~/.local/share/${NAME}\\fR when XDG_DATA_HOME
is not set. The first start creates it and copies the default files into it
from the installation's \\fIshare/${PROJECT}/${NAME}\\fR beside its \\fIbin\\fR folder
(\\fI/usr/share/${PROJECT}/${NAME}\\fR for the Debian package); a file
that is already there is never replaced, so ROM images, settings and saved
machines of your own stay. Delete a file to get its default back at the next
start. With neither XDG_DATA_HOME nor HOME set, the program says so and ends
with status 2.
")
endif()
string(APPEND page ".SH SEE ALSO
The README of the project describes every program in full.
")
file(WRITE ${OUT} "${page}")
