# Layers. Every library folder, and main/, is a layer: its CMakeLists.txt makes its target, names in
# target_link_libraries every library of the tree whose headers its sources include, and then calls
# vd_layer(<target>). That link list is the one place that says what the layer sees:
#   - the build holds it: a library publishes only its own folder's headers, so a source compiles
#     against the headers of its own layer and of the libraries its target links (PUBLIC or PRIVATE, and
#     what those link PUBLIC), and an include of a layer it does not link fails to compile;
#   - scripts/check_layers.py reads the same lists before any build, more strictly: a source may include
#     only its own layer and the layers its target links itself; scripts/layer_map.py draws them.
#
# Headers are included by their path from the top ("platform/core/Value.h"), so a layer cannot publish
# the top of the tree: each layer folder gets a view in the build tree, include-views/<folder with dots
# for slashes>, holding <folder>/... as symbolic links to its real headers, and only those of the layer:
# a sub-folder with a CMakeLists.txt of its own is a layer of its own and is left out (the view of ui has
# ui/detail but not ui/gtk nor ui/test, the view of screens only screens/AllScreens.h). Sources compile
# where they are, so an include of a sibling ("Foo.h") still finds the real file; a header reached both
# ways is the same file to #pragma once (tests/cmake checks it).
#
# The views are made at configure time. The header lists are CONFIGURE_DEPENDS globs: a build after a
# header of a layer folder was added or removed re-runs cmake, which brings the view up to date.
#
# Tests, benchmarks, fuzz targets and tools are no layers: they have the top of the tree on their include
# path (the top CMakeLists.txt puts it there), before the views of what they link.

set(VD_VIEW_ROOT ${PROJECT_BINARY_DIR}/include-views)

# vd_layer_view(<folder> <out>): brings the view of <folder> (a path from the top) up to date and sets
# <out> to its directory.
function(vd_layer_view folder out)
  # One directory per layer side by side (ui.gtk beside ui), so no view holds another.
  string(REPLACE "/" "." name ${folder})
  set(view ${VD_VIEW_ROOT}/${name})
  file(MAKE_DIRECTORY ${view}/${folder})
  set(src ${PROJECT_SOURCE_DIR}/${folder})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${src} ${src}/*.h ${src}/*.hpp)
  # Leave out the headers below a sub-folder that has a CMakeLists.txt: a layer of its own.
  set(own)
  foreach(header IN LISTS headers)
    set(dir ${header})
    set(mine ON)
    while(mine)
      cmake_path(GET dir PARENT_PATH dir)
      if(dir STREQUAL "")
        break()
      endif()
      if(EXISTS ${src}/${dir}/CMakeLists.txt)
        set(mine OFF)
      endif()
    endwhile()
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

# vd_layer(<target>): <target>, made in this folder's CMakeLists.txt (or a file it includes), is this
# folder's layer: a library publishes the folder's view (PUBLIC), a program sees it itself. It takes the
# precompiled standard headers (cmake/VdPch.cmake).
function(vd_layer target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  vd_layer_view(${folder} view)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${view})
  else()
    target_include_directories(${target} PUBLIC ${view})
  endif()
  vd_pch(${target})
endfunction()
