# A codec's library missing from the system: the script's error names it.
# The library's file is hidden by mounting an empty file over it in a mount
# namespace of the program's own; where namespaces are not allowed the check
# is skipped (it says so, for SKIP_REGULAR_EXPRESSION).
# Use: cmake -DPROGRAM=tev -DLIBRARY=/usr/lib/.../libpng.so -DNAME=libpng16.so.16 -DSCRIPT=a.tev -P check-missing-library.cmake
file(REAL_PATH "${LIBRARY}" file)
execute_process(COMMAND unshare -m sh -c "mount --bind /dev/null \"$0\"" "${file}"
                RESULT_VARIABLE allowed OUTPUT_QUIET ERROR_QUIET)
if(NOT allowed EQUAL 0)
  message("skipped: cannot hide a library here")
  return()
endif()
execute_process(COMMAND unshare -m sh -c "mount --bind /dev/null \"$0\" && exec \"$1\" \"$2\"" "${file}" "${PROGRAM}" "${SCRIPT}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} exited ${rc}:\n${out}${err}")
endif()
string(REGEX MATCHALL "not-here: ${NAME}" named "${out}")
list(LENGTH named count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "expected the encoding and the decoding to name ${NAME}:\n${out}${err}")
endif()
message(STATUS "${out}")
