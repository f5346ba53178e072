# A script that opens no window must not load what only windows need (the
# common controls, Direct3D, Direct2D, DirectWrite); one that opens a window
# loads the common controls, so the check can see them. Wine's loader trace
# names every DLL a process loads.
# Use: cmake -DXRUN=x-run -DRUN=wine-run -DPROGRAM=tev.exe -DNO_WINDOW=a.tev -DONE_WINDOW=b.tev -P check-lazy-dlls.cmake
set(WINDOW_ONLY comctl32 d3d11 d2d1 dwrite dxgi)
function(loaded_dlls script out_var)
  set(ENV{TEV_WINEDEBUG} "+loaddll")
  execute_process(COMMAND ${XRUN} ${RUN} ${PROGRAM} ${script}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${script} exited ${rc}:\n${out}${err}")
  endif()
  string(TOLOWER "${err}" err)
  set(found "")
  foreach(dll ${WINDOW_ONLY})
    if(err MATCHES "loaded l\"[^\"]*\\\\${dll}\\.dll\"")
      list(APPEND found ${dll})
    endif()
  endforeach()
  if(NOT err MATCHES "loaded l\"[^\"]*\\\\user32\\.dll\"")
    message(FATAL_ERROR "no loader trace read from ${script}:\n${err}")
  endif()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

loaded_dlls(${NO_WINDOW} quiet)
if(quiet)
  message(FATAL_ERROR "a script that opens no window loaded: ${quiet}")
endif()
loaded_dlls(${ONE_WINDOW} windowed)
list(FIND windowed comctl32 at)
if(at EQUAL -1)
  message(FATAL_ERROR "a script that opens a window did not load the common controls (loaded: ${windowed})")
endif()
message(STATUS "no window: none of ${WINDOW_ONLY}; one window: ${windowed}")
