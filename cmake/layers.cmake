# A layer of the program is a static library in a folder of its own, whose
# headers its users include by the folder's name ("pc/text_screen.h"). Each
# layer gets an include root that holds that one folder (a link to it), and
# a target sees a root only by linking the layer: a file that includes a
# layer its target does not use fails to compile. docs/architecture.md has
# the table of which layer uses which.
function(frostwhim_layer_root target name dir)
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  if(NOT EXISTS ${root}/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${dir} ${root}/${name} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# frostwhim_layer(TARGET NAME [DIR dir] SOURCES ... USES ...): the library
# TARGET of the folder `dir` (by default the one this is called from),
# included as "NAME/...", linked PUBLIC to the layers it USES.
function(frostwhim_layer target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "DIR" "SOURCES;USES")
  if(NOT arg_DIR)
    set(arg_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  add_library(${target} STATIC ${arg_SOURCES})
  frostwhim_layer_root(${target} ${name} ${arg_DIR})
  if(arg_USES)
    target_link_libraries(${target} PUBLIC ${arg_USES})
  endif()
endfunction()
