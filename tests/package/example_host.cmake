# Run by CTest with cmake -P: install, build the example host against the install, run it.
# Every step's output is shown when it fails.
foreach(var BUILD_DIR HOST_SOURCE_DIR WORK_DIR GENERATOR CXX)
  if(NOT ${var})
    message(FATAL_ERROR "example_host.cmake: ${var} is not set")
  endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
set(host_build ${WORK_DIR}/build)
set(log ${WORK_DIR}/errors.log)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(step what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

step("Installing into ${prefix}" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# Nothing of the source tree may be reachable from the host's build but the example itself.
set(configure ${CMAKE_COMMAND} -S ${HOST_SOURCE_DIR} -B ${host_build} -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
if(LAUNCHER)
  list(APPEND configure -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
step("Configuring the example host" ${configure})
step("Building the example host" ${CMAKE_COMMAND} --build ${host_build})

# A console host: no display, no window system.
step("Running the example host"
     ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen
     ${host_build}/example_host ${log})
if(NOT step_output MATCHES "example_host: done")
  message(FATAL_ERROR "The example host did not finish:\n${step_output}")
endif()
if(step_output MATCHES "not reached")
  message(FATAL_ERROR "The statement after the failing one ran:\n${step_output}")
endif()

if(NOT EXISTS ${log})
  message(FATAL_ERROR "The example host wrote no error log at ${log}:\n${step_output}")
endif()
file(READ ${log} report)
# The one error, where it happened, as the client's report gives it.
foreach(expected
        "Procedure +Sub StoreCount"
        "Line Number +20"
        "Error No\\. +6"
        "Description +Overflow")
  if(NOT report MATCHES "${expected}")
    message(FATAL_ERROR "The error log lacks '${expected}':\n${report}")
  endif()
endforeach()
string(REGEX MATCHALL "Error No\\. +[0-9]+" numbers "${report}")
list(LENGTH numbers count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "The error log holds ${count} errors, not one:\n${report}")
endif()
