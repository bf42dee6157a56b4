# cmake -DOUTPUT=FILE -DINPUTS="A;B;..." -P join.cmake
# Writes the input files one after the other into OUTPUT (each part
# ends with a newline).
set(joined "")
foreach(input IN LISTS INPUTS)
  file(READ ${input} text)
  string(APPEND joined "${text}")
  if(NOT text MATCHES "\n$")
    string(APPEND joined "\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${joined}")
