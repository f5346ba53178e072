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
