# Installs the libraries and their public headers into PREFIX, checks that
# every installed header is one of the toolkit's public ones, then compiles,
# links and runs consumer.cpp against that copy alone.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DCOMPILER=... -DSOURCE=... -DOUTPUT=... [-DFLAGS=...]
#         "-DPUBLIC=<the toolkit libraries' include folders>"
#         "-DINCLUDES=<outside include folders>" "-DLIBS=<libraries after ours>" -P check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "installing into ${PREFIX} failed")
endif()
file(GLOB_RECURSE installed RELATIVE ${PREFIX}/include ${PREFIX}/include/*)
foreach(header ${installed})
  set(public FALSE)
  foreach(dir ${PUBLIC})
    if(EXISTS ${dir}/${header})
      set(public TRUE)
    endif()
  endforeach()
  if(NOT public)
    message(FATAL_ERROR "installed header ${header} is not a public header of the toolkit")
  endif()
endforeach()

set(include_flags -I${PREFIX}/include)
foreach(dir ${INCLUDES})
  list(APPEND include_flags -isystem ${dir})
endforeach()
# The installed libraries, then (LIBS) the platform stand-ins and the outside
# libraries, in one group: the capture stand-ins call back into the image
# library.
set(our_libs tx_video tx_camera tx_engine tx_features tx_images tx_core)
set(lib_flags -L${PREFIX}/lib)
foreach(lib ${our_libs})
  list(APPEND lib_flags -l${lib})
endforeach()
execute_process(COMMAND ${COMPILER} -std=c++20 -Wall -Wextra -Werror ${FLAGS} ${include_flags} ${SOURCE} -o ${OUTPUT}
                        -Wl,--start-group ${lib_flags} ${LIBS} -Wl,--end-group -pthread
                RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the program using only the public headers did not build")
endif()
execute_process(COMMAND ${OUTPUT} RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "the program using only the public headers answered ${ran}")
endif()
