# Fails when the program imports an entry point that older Windows lacks:
# those are looked up at run time, so the program still starts there (Wine
# exports them whatever version its prefix reports, so only the import
# table can tell). Use: cmake -DOBJDUMP=... -DPROGRAM=tev.exe -P check-imports.cmake
set(FORBIDDEN GetDpiForMonitor GetDpiForWindow SystemParametersInfoForDpi AdjustWindowRectExForDpi
    SetProcessDpiAwarenessContext GetSystemMetricsForDpi EnableNonClientDpiScaling)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${PROGRAM}")
endif()
if(NOT table MATCHES "DLL Name: (USER32|user32)\\.dll")
  message(FATAL_ERROR "no import table read from ${PROGRAM}")
endif()
set(found "")
foreach(name ${FORBIDDEN})
  if(table MATCHES "[ \t]${name}\n")
    list(APPEND found ${name})
  endif()
endforeach()
if(table MATCHES "DLL Name: ([Ss][Hh][Cc][Oo][Rr][Ee])\\.dll")
  list(APPEND found shcore.dll)
endif()
if(found)
  message(FATAL_ERROR "imported, must be looked up at run time: ${found}")
endif()
message(STATUS "no Windows 8.1+ or 10 entry point imported")
