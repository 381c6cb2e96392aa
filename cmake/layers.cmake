# A layer of the program is a static library in a folder of its own, whose
# headers its users include by the folder's name ("pc/text_screen.h"). Each
# layer gets an include root that holds that one folder (a link to it, or to
# each of its headers where two layers share a folder), and a target sees a
# root only by linking the layer: a file that includes a layer its target
# does not use fails to compile. Which layer may use which is the table
# below; at the end of every configure each layer's links, direct or through
# another target, are held against it, and a link against it fails the
# configure naming both layers.
include_guard(GLOBAL)

# Which layer may use which (each may use itself too): a layer, then the
# layers it may use, directly or through another. "show" stands for the
# show's four layers. docs/architecture.md has the same table in words.
set(FROSTWHIM_LAYER_TABLE
  # layer     may use
  "pc_core:"
  "pc:        pc_core"
  "board:     pc_core"
  "score:     board pc_core"
  "scenes:    board pc_core"
  "sequence:  score scenes board pc_core"
  "base:      show pc pc_core"
  "posix:     base show pc pc_core"
  "sdl:       base show pc pc_core"
  "terminal:  posix sdl base show pc pc_core"
  "web:       posix sdl base show pc pc_core"
  "video:     posix sdl base show pc pc_core"
  "windows:   posix sdl base show pc pc_core"
  "dos:       show pc_core"
  "support:   base show pc pc_core"
)
set(FROSTWHIM_SHOW_LAYERS sequence score scenes board)

# Targets defined under src/editions/<edition>/ that are not layers of their
# own (the editions' programs) belong to that edition's layer.
get_filename_component(FROSTWHIM_EDITIONS_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/editions ABSOLUTE)
set_property(GLOBAL PROPERTY FROSTWHIM_EDITIONS_DIR ${FROSTWHIM_EDITIONS_DIR})

# The layers `layer` may use, in `out`; fails the configure for a layer the
# table does not have.
function(frostwhim_layer_uses layer out)
  foreach(row IN LISTS FROSTWHIM_LAYER_TABLE)
    if(row MATCHES "^([a-z_]+):(.*)$" AND CMAKE_MATCH_1 STREQUAL layer)
      string(STRIP "${CMAKE_MATCH_2}" uses)
      separate_arguments(uses UNIX_COMMAND "${uses}")
      list(TRANSFORM uses REPLACE "^show$" "${FROSTWHIM_SHOW_LAYERS}")
      set(${out} ${layer} ${uses} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "Layer `${layer}` is not in the table of layers in cmake/layers.cmake.")
endfunction()

# Whether the table lets layer `user` use layer `used`, in `out`.
function(frostwhim_layer_may_use user used out)
  frostwhim_layer_uses(${user} uses)
  if(used IN_LIST uses)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The include root of a layer: PROJECT_BINARY_DIR/layers/LAYER/NAME, a link
# to the folder `dir`, or with HEADERS a folder of links to those headers of
# it alone (the PC's core and the rest of the PC share src/pc/, but not a
# root).
function(frostwhim_layer_root target name dir)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "LAYER" "HEADERS")
  if(NOT arg_LAYER)
    set(arg_LAYER ${name})
  endif()
  set(root ${PROJECT_BINARY_DIR}/layers/${arg_LAYER})
  set(folder ${root}/${name})
  if(arg_HEADERS)
    # A root made before as a link to the whole folder goes first: the
    # links below must not land in the sources.
    if(IS_SYMLINK ${folder})
      file(REMOVE ${folder})
    endif()
    file(MAKE_DIRECTORY ${folder})
    file(GLOB present RELATIVE ${folder} LIST_DIRECTORIES true ${folder}/*)
    foreach(entry IN LISTS present)
      if(NOT entry IN_LIST arg_HEADERS)
        file(REMOVE ${folder}/${entry})
      endif()
    endforeach()
    foreach(header IN LISTS arg_HEADERS)
      if(NOT EXISTS ${dir}/${header})
        message(FATAL_ERROR "Layer `${arg_LAYER}` names ${header}, which ${dir} does not have.")
      endif()
      if(NOT IS_SYMLINK ${folder}/${header})
        file(CREATE_LINK ${dir}/${header} ${folder}/${header} SYMBOLIC)
      endif()
    endforeach()
  else()
    if(IS_DIRECTORY ${folder} AND NOT IS_SYMLINK ${folder})
      file(REMOVE_RECURSE ${folder})
    endif()
    if(NOT IS_SYMLINK ${folder})
      file(MAKE_DIRECTORY ${root})
      file(CREATE_LINK ${dir} ${folder} SYMBOLIC)
    endif()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
  frostwhim_layer_check(${arg_LAYER})
  set_property(TARGET ${target} PROPERTY FROSTWHIM_LAYER ${arg_LAYER})
endfunction()

# frostwhim_layer(TARGET NAME [DIR dir] [LAYER layer] [HEADERS ...] SOURCES
# ... USES ...): the library TARGET of the folder `dir` (by default the one
# this is called from), included as "NAME/...", linked PUBLIC to the layers
# it USES. Its layer in the table is NAME unless LAYER says otherwise;
# HEADERS, where given, are the only headers of the folder it shows.
function(frostwhim_layer target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "DIR;LAYER" "SOURCES;USES;HEADERS")
  if(NOT arg_DIR)
    set(arg_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  add_library(${target} STATIC ${arg_SOURCES})
  frostwhim_layer_root(${target} ${name} ${arg_DIR} LAYER ${arg_LAYER} HEADERS ${arg_HEADERS})
  if(arg_USES)
    target_link_libraries(${target} PUBLIC ${arg_USES})
  endif()
endfunction()

# Marks a target that is no library of its own as part of a layer (the
# whole show, as the editions link it).
function(frostwhim_in_layer target layer)
  frostwhim_layer_check(${layer})
  set_property(TARGET ${target} PROPERTY FROSTWHIM_LAYER ${layer})
endfunction()

function(frostwhim_layer_check layer)
  frostwhim_layer_uses(${layer} ignored)
endfunction()

# The layer of `target`, or empty for a target in none (the tests', and
# the libraries found on the system).
function(frostwhim_layer_of target out)
  get_target_property(layer ${target} FROSTWHIM_LAYER)
  get_target_property(imported ${target} IMPORTED)
  if(NOT layer)
    set(layer "")
  endif()
  if(NOT layer AND NOT imported)
    get_target_property(dir ${target} SOURCE_DIR)
    get_property(editions GLOBAL PROPERTY FROSTWHIM_EDITIONS_DIR)
    file(RELATIVE_PATH relative ${editions} ${dir})
    if(relative MATCHES "^([a-z_]+)(/|$)")
      set(layer ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# The targets `target` links, as target names: PRIVATE and PUBLIC links
# (LINK_LIBRARIES) where `own`, those it passes on (INTERFACE_LINK_LIBRARIES)
# always.
function(frostwhim_linked_targets target own out)
  get_target_property(type ${target} TYPE)
  set(items)
  if(own AND NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND items ${direct})
    endif()
  endif()
  get_target_property(passed ${target} INTERFACE_LINK_LIBRARIES)
  if(passed)
    list(APPEND items ${passed})
  endif()
  set(linked)
  foreach(item IN LISTS items)
    # A link made from another folder is marked with that folder's id; a
    # private one of a static library is passed on as link-only.
    if(item MATCHES "^::@")
      continue()
    endif()
    if(item MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(item ${CMAKE_MATCH_1})
    endif()
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    list(APPEND linked ${item})
  endforeach()
  list(REMOVE_DUPLICATES linked)
  set(${out} ${linked} PARENT_SCOPE)
endfunction()

# Every target defined in `dir` and the folders below it.
function(frostwhim_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    frostwhim_targets_below(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Holds every layer's links, direct and through the targets it links, to
# the table; each link against it is an error naming both layers and the
# road from one to the other.
function(frostwhim_check_layer_links)
  frostwhim_targets_below(${CMAKE_CURRENT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    frostwhim_layer_of(${target} layer)
    if(NOT layer)
      continue()
    endif()
    frostwhim_layer_uses(${layer} allowed)
    frostwhim_linked_targets(${target} TRUE queue)
    set(seen ${queue})
    foreach(next IN LISTS queue)
      string(MAKE_C_IDENTIFIER "${next}" key)
      set(road_${key} "${target} links ${next}")
    endforeach()
    while(queue)
      list(POP_FRONT queue used)
      string(MAKE_C_IDENTIFIER "${used}" key)
      set(road "${road_${key}}")
      frostwhim_layer_of(${used} used_layer)
      if(used_layer AND NOT used_layer IN_LIST allowed)
        message(SEND_ERROR "Layer `${layer}` may not use layer `${used_layer}`: ${road}. "
                           "The table of which layer may use which is in cmake/layers.cmake.")
        continue()
      endif()
      frostwhim_linked_targets(${used} FALSE further)
      foreach(next IN LISTS further)
        if(NOT next IN_LIST seen)
          list(APPEND seen ${next})
          list(APPEND queue ${next})
          string(MAKE_C_IDENTIFIER "${next}" key)
          set(road_${key} "${road}, which links ${next}")
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()

# Once every folder is read: in the project that includes this file first
# (a script reads the table only).
if(NOT CMAKE_SCRIPT_MODE_FILE)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL frostwhim_check_layer_links)
endif()
