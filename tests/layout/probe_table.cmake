# Runs the probes of the table of layers and holds each outcome to the
# table: a probe must succeed exactly where the table allows what it tries.
#   -DKIND=includes -DBUILD=dir -DPROBES="target|layer|header|header's layer,..."
#     builds each include probe, an object library of tests/layout/;
#   -DKIND=links -DSOURCE=link_probe -DBINARY=dir -DCXX=c++
#     configures the link probe project for each case below, which must
#     fail naming both layers where the table forbids the link.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/layers.cmake)

set(failures 0)
# One probe's verdict: `user` tried to use `used`, and `succeeded` or not.
function(judge what user used succeeded out)
  frostwhim_layer_may_use(${user} ${used} allowed)
  if(allowed AND NOT succeeded)
    set(verdict "FAIL ${what}: the table allows it, but it failed:\n${out}")
  elseif(NOT allowed AND succeeded)
    set(verdict "FAIL ${what}: the table forbids it, but it succeeded")
  elseif(NOT allowed AND KIND STREQUAL "links" AND NOT out MATCHES "`${user}`[^`]*`${used}`")
    set(verdict "FAIL ${what}: it failed, but without naming both layers:\n${out}")
  elseif(allowed)
    set(verdict "ok   ${what}: succeeds, as the table allows")
  else()
    set(verdict "ok   ${what}: fails, as the table forbids")
  endif()
  message("${verdict}")
  if(verdict MATCHES "^FAIL")
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
  endif()
endfunction()

if(KIND STREQUAL "includes")
  string(REPLACE "," ";" PROBES "${PROBES}")
  foreach(probe IN LISTS PROBES)
    string(REPLACE "|" ";" fields "${probe}")
    list(GET fields 0 target)
    list(GET fields 1 layer)
    list(GET fields 2 header)
    list(GET fields 3 used)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${target}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(COMPARE EQUAL "${status}" 0 compiled)
    judge("${layer} including ${header} (${used})" ${layer} ${used} ${compiled} "${out}")
  endforeach()
elseif(KIND STREQUAL "links")
  # user, used, and whether the link goes by way of a target in no layer.
  set(cases
    "dos base"
    "dos base through"
    "board score"
    "sequence base"
    "windows terminal"
    "pc_core pc"
    "terminal base"
    "posix terminal"
    "sdl video through"
    "terminal sdl"
    "dos pc_core"
    "support sequence through"
  )
  set(index 0)
  foreach(case IN LISTS cases)
    separate_arguments(fields UNIX_COMMAND "${case}")
    list(GET fields 0 user)
    list(GET fields 1 used)
    set(through OFF)
    if("through" IN_LIST fields)
      set(through ON)
    endif()
    math(EXPR index "${index} + 1")
    set(binary ${BINARY}/${index})
    file(REMOVE_RECURSE ${binary})
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${binary} -DCMAKE_CXX_COMPILER=${CXX}
                            -DUSER=${user} -DUSED=${used} -DTHROUGH=${through}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(COMPARE EQUAL "${status}" 0 configured)
    # The error's lines run together, as it is wrapped.
    string(REGEX REPLACE "[ \n]+" " " out "${out}")
    judge("${user} linking ${used} (through: ${through})" ${user} ${used} ${configured} "${out}")
  endforeach()
else()
  message(FATAL_ERROR "KIND is includes or links")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of the probes disagree with the table")
endif()
