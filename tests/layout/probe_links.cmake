# Configures the link probe (link_probe/) for each case, a layer linking
# another, and holds the outcome to the table of layers: where the table
# forbids the link the configure must fail with an error that names both
# layers, where it allows it the configure must succeed.
#   cmake -DSOURCE=tests/layout/link_probe -DBINARY=dir -DCXX=c++ -P probe_links.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/layers.cmake)

# user, used, and whether the link goes by way of a target in no layer.
set(cases
  "dos base"
  "dos base through"
  "board score"
  "sequence base"
  "windows terminal"
  "pc_core pc"
  "terminal base"
  "dos pc_core"
  "support sequence through"
)
set(failures 0)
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
  frostwhim_layer_may_use(${user} ${used} allowed)
  string(REGEX REPLACE "[ \n]+" " " flat "${out}")
  set(verdict "")
  if(allowed AND NOT status EQUAL 0)
    set(verdict "the table allows it, but the configure failed")
  elseif(NOT allowed AND status EQUAL 0)
    set(verdict "the table forbids it, but the configure succeeded")
  elseif(NOT allowed AND NOT flat MATCHES "`${user}`[^`]*`${used}`")
    set(verdict "the configure failed without naming both layers")
  endif()
  if(verdict)
    math(EXPR failures "${failures} + 1")
    message("FAIL ${user} linking ${used} (through: ${through}): ${verdict}:\n${out}")
  elseif(allowed)
    message("ok   ${user} linking ${used} (through: ${through}): configures, as the table allows")
  else()
    message("ok   ${user} linking ${used} (through: ${through}): refused, naming both")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of the link probes disagree with the table")
endif()
