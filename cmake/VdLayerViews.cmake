# Layer views: a library's headers are what it publishes, and nothing else of the tree is on its include
# path, so a source sees the headers of its own layer and of the libraries it links (PUBLIC or PRIVATE,
# and what those link PUBLIC): an include of a layer it does not link fails to compile, as the layer's
# INCLUDES file would have it fail scripts/check_layers.py.
#
# Headers are included by their path from the top ("platform/core/Value.h"), so a layer cannot publish
# the top of the tree: each layer folder gets a view in the build tree, include-views/<folder with dots for slashes>, holding
# <folder>/... as symbolic links to its real headers, and only those of the layer: a sub-folder that is
# a layer of its own is left out (the view of ui has ui/detail but not ui/gtk nor ui/test, the view of
# screens only screens/AllScreens.h). Sources compile where they are, so an include of a sibling
# ("Foo.h") still finds the real file; a header reached both ways is the same file to #pragma once
# (tests/cmake checks it).
#
# The views are made at configure time. The header lists are CONFIGURE_DEPENDS globs: a build after a
# header of a layer folder was added or removed re-runs cmake, which brings the view up to date.
#
# Tests, benchmarks, fuzz targets and tools are no layers: their targets keep the top of the tree on their
# include path (they include tests/ support and whatever they test), before the views of what they link.

set(VD_VIEW_ROOT ${PROJECT_BINARY_DIR}/include-views)

# vd_layer_view(<folder> <layer folders> <out>): brings the view of <folder> up to date and sets <out> to
# its directory. <layer folders>: every folder that is a layer (a library folder, or main).
function(vd_layer_view folder layers out)
  # One directory per layer side by side (ui.gtk beside ui), so no view holds another.
  string(REPLACE "/" "." name ${folder})
  set(view ${VD_VIEW_ROOT}/${name})
  file(MAKE_DIRECTORY ${view}/${folder})
  set(src ${PROJECT_SOURCE_DIR}/${folder})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${src} ${src}/*.h ${src}/*.hpp)
  # Leave out the headers of sub-folders that are layers of their own.
  set(own)
  foreach(header IN LISTS headers)
    set(mine ON)
    foreach(other IN LISTS layers)
      string(FIND "${folder}/${header}" "${other}/" at)
      if(at EQUAL 0 AND NOT other STREQUAL folder AND other MATCHES "^${folder}/")
        set(mine OFF)
        break()
      endif()
    endforeach()
    if(mine)
      list(APPEND own ${header})
    endif()
  endforeach()
  # A link already pointing at its header is kept (its timestamp with it); a link of a header that went
  # away is removed.
  file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE ${view}/${folder} ${view}/${folder}/*)
  foreach(link IN LISTS present)
    if(NOT link IN_LIST own)
      file(REMOVE ${view}/${folder}/${link})
    endif()
  endforeach()
  foreach(header IN LISTS own)
    set(link ${view}/${folder}/${header})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} target)
      if(target STREQUAL "${src}/${header}")
        continue()
      endif()
    endif()
    get_filename_component(dir ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(REMOVE ${link})
    file(CREATE_LINK ${src}/${header} ${link} SYMBOLIC)
  endforeach()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

# vd_layer_views_apply(<layer folders>): called once every target is defined. A target defined in a layer
# folder publishes that folder's view (a library PUBLIC, a program for itself); a target that sets
# VD_LAYER to a layer folder is compiled as a source of that layer (the layer probes of tests/cmake);
# every other target (tests, benchmarks, fuzz targets, tools) has the top of the tree.
function(vd_layer_views_apply)
  set(layers ${ARGN})
  foreach(folder IN LISTS layers)
    vd_layer_view(${folder} "${layers}" view)
    set(view_of_${folder} ${view})
  endforeach()
  vd_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(layer ${t} VD_LAYER)
    if(NOT layer)
      get_target_property(source_dir ${t} SOURCE_DIR)
      file(RELATIVE_PATH layer ${PROJECT_SOURCE_DIR} ${source_dir})
    endif()
    if(NOT layer IN_LIST layers)
      target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR})
    elseif(type STREQUAL "EXECUTABLE")
      target_include_directories(${t} PRIVATE ${view_of_${layer}})
    else()
      target_include_directories(${t} PUBLIC ${view_of_${layer}})
    endif()
  endforeach()
endfunction()
