# combine_script(OUT): writes to OUT what a script test runs: the harness, a
# `do` of each of the SECTIONS the boot image lacks (joined by "|"), the
# script and the closing check (from HARNESS, SECTIONS and SCRIPT).
function(combine_script out)
  file(READ ${HARNESS} harness_text)
  file(READ ${SCRIPT} script_text)
  set(sections_text "")
  if(SECTIONS)
    string(REPLACE "|" ";" section_list "${SECTIONS}")
    foreach(section ${section_list})
      string(APPEND sections_text "do %${section}\n")
    endforeach()
  endif()
  file(WRITE ${out} "${harness_text}\n${sections_text}${script_text}\nfinish-checks\n")
endfunction()

# require_closing_check(NAME TEXT): fails unless TEXT (what the run printed)
# holds the closing check's count. A start-up that never reaches the script
# (the console opened on an empty input, say) exits 0 too; only this line
# shows the script ran to its end.
function(require_closing_check name text)
  if(NOT "${text}" MATCHES "(^|\n)[0-9]+ passed, 0 failed")
    message(FATAL_ERROR "${name}: exited 0 without its closing check: the script did not run to its end")
  endif()
endfunction()
