# Runs one guide example and compares its standard output with the expected
# file, byte for byte. Inputs (-D...): PROGRAM (a list: the command and its
# arguments), EXPECTED (the .out file).
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PROGRAM}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${output}${errors}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} printed\n${output}\nbut ${EXPECTED} says\n${expected}")
endif()
# Under AddressSanitizer, the first switch to one of depman's stack segments
# (a deep evaluation) makes ASan warn once that it does not fully follow
# swapcontext; the library tells it about every switch, and the warning is
# not the program's output.
string(REGEX REPLACE "==[0-9]+==WARNING: ASan doesn't fully support makecontext/swapcontext functions[^\n]*\n" ""
  errors "${errors}")
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} wrote to standard error:\n${errors}")
endif()
