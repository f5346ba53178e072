# A script that touches no image, URL nor terminal line must not load the
# libraries only those need (nor what they pull in): each was loaded and
# relocated at every start-up while linked. A script that decodes an image
# must still find its codec's library. The dynamic loader's trace names every
# library a process initialises, those opened later included.
# Use: cmake -DPROGRAM=tev -DNO_IMAGE=a.tev -DONE_IMAGE=b.tev -P check-lazy-libraries.cmake
set(FIRST_USE_ONLY png jpeg gif tiff webp zstd lzma jbig deflate Lerc curl ssl crypto nghttp2 edit tinfo bsd md)
function(loaded_libraries script out_var)
  set(ENV{LD_DEBUG} "libs")
  execute_process(COMMAND ${PROGRAM} ${script}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  unset(ENV{LD_DEBUG})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${script} exited ${rc}:\n${out}${err}")
  endif()
  if(NOT err MATCHES "calling init: [^\n]*/libc\\.so")
    message(FATAL_ERROR "no loader trace read from ${script}:\n${err}")
  endif()
  set(found "")
  foreach(library ${FIRST_USE_ONLY})
    if(err MATCHES "calling init: [^\n]*/lib${library}[-.0-9]*\\.so")
      list(APPEND found ${library})
    endif()
  endforeach()
  set(${out_var} "${found}" PARENT_SCOPE)
  set(${out_var}_output "${out}" PARENT_SCOPE)
endfunction()

loaded_libraries(${NO_IMAGE} quiet)
if(quiet)
  message(FATAL_ERROR "a script that uses no image, URL nor line editing loaded: ${quiet}")
endif()
loaded_libraries(${ONE_IMAGE} imaging)
if(NOT imaging_output MATCHES "decoded 3x2")
  message(FATAL_ERROR "the image script did not decode its image:\n${imaging_output}")
endif()
list(FIND imaging png at)
if(at EQUAL -1)
  message(FATAL_ERROR "a script that decodes a PNG image did not load its library (loaded: ${imaging})")
endif()
message(STATUS "no image: none of ${FIRST_USE_ONLY}; one image: ${imaging}")
