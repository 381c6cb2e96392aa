# Builds each include probe (an object library of tests/layout/) and holds
# the outcome to the table of layers: a probe must compile exactly where the
# table lets its layer use the header's.
#   cmake -DBUILD=dir -DPROBES="target|layer|header|used layer,..." -P probe_includes.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/layers.cmake)
string(REPLACE "," ";" PROBES "${PROBES}")

set(failures 0)
foreach(probe IN LISTS PROBES)
  string(REPLACE "|" ";" fields "${probe}")
  list(GET fields 0 target)
  list(GET fields 1 layer)
  list(GET fields 2 header)
  list(GET fields 3 used)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${target}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  frostwhim_layer_may_use(${layer} ${used} allowed)
  set(what "${layer} including ${header} (${used})")
  if(allowed AND NOT status EQUAL 0)
    math(EXPR failures "${failures} + 1")
    message("FAIL ${what}: the table allows it, but it does not compile:\n${out}")
  elseif(NOT allowed AND status EQUAL 0)
    math(EXPR failures "${failures} + 1")
    message("FAIL ${what}: the table forbids it, but it compiles")
  elseif(allowed)
    message("ok   ${what}: compiles, as the table allows")
  else()
    message("ok   ${what}: does not compile, as the table forbids")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of the include probes disagree with the table")
endif()
