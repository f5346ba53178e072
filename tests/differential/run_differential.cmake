# Runs one Tev program twice, every expression through the evaluation loop's
# expression step (TEV_EVALUATOR=step), then through the loop's own ways
# (=loop), and fails unless the runs print the same text and end with the
# same code.
# Variables: TEV, WORK, and either SCRIPT with HARNESS (a script test: the
# harness and the script as one file, after the source SECTIONS the boot image
# lacks, joined by "|") or PYTHON with GENERATOR and SEED (a file of random
# programs made by the generator).
file(MAKE_DIRECTORY ${WORK})
if(DEFINED GENERATOR)
  set(name random_${SEED})
  set(program ${WORK}/${name}.tev)
  execute_process(COMMAND ${PYTHON} ${GENERATOR} ${SEED} ${program} RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "the generator failed (${made})")
  endif()
else()
  include(${CMAKE_CURRENT_LIST_DIR}/../scripts/combine_script.cmake)
  get_filename_component(name ${SCRIPT} NAME_WE)
  set(program ${WORK}/${name}.tev)
  combine_script(${program})
endif()
foreach(way step loop)
  # Each run in a folder of its own: a script that makes files does not
  # meet its twin's.
  file(MAKE_DIRECTORY ${WORK}/${way})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TEV_EVALUATOR=${way} ${TEV} ${program}
                  WORKING_DIRECTORY ${WORK}/${way} TIMEOUT 600
                  RESULT_VARIABLE code_${way} OUTPUT_VARIABLE out_${way} ERROR_VARIABLE err_${way})
  # Two runs that never end, or that die alike, would agree: a run that ends
  # without an exit code is a fault of the program or of the evaluator.
  if(NOT code_${way} MATCHES "^-?[0-9]+$")
    message(FATAL_ERROR "${name}: the ${way} run ended without an exit code (${code_${way}})")
  endif()
endforeach()
set(step_text "${out_step}${err_step}")
# A script test passes stepped: where it fails there, both runs may fail
# alike at its first line and agree without having run it.
if(DEFINED SCRIPT AND NOT code_step EQUAL 0)
  message(FATAL_ERROR "${name}: fails stepped (exit ${code_step}), so nothing was compared\n${step_text}")
endif()
if(DEFINED SCRIPT)
  require_closing_check(${name} "${step_text}")
endif()
set(loop_text "${out_loop}${err_loop}")
# The scripts name their own files in a few messages.
string(REPLACE "${WORK}/step" "<work>" step_text "${step_text}")
string(REPLACE "${WORK}/loop" "<work>" loop_text "${loop_text}")
if(NOT code_step STREQUAL code_loop OR NOT step_text STREQUAL loop_text)
  file(WRITE ${WORK}/${name}.step.txt "exit ${code_step}\n${step_text}")
  file(WRITE ${WORK}/${name}.loop.txt "exit ${code_loop}\n${loop_text}")
  execute_process(COMMAND diff -u ${WORK}/${name}.step.txt ${WORK}/${name}.loop.txt OUTPUT_VARIABLE difference)
  message(FATAL_ERROR "${name}: the stepped run and the loop's disagree\n${difference}")
endif()
string(LENGTH "${loop_text}" printed)
message("${name}: the stepped run and the loop's agree (exit ${code_step}, ${printed} characters printed)")
