# Unity builds. Most of what a unit of this tree costs the compiler is not its own code but what every
# unit repeats: the standard library's headers (C++20's <functional>, <memory> and <algorithm> alone are
# some 60,000 lines), the templates they and core::Value instantiate (std::function, std::shared_ptr,
# std::variant) and the inline code emitted for them. A unity build compiles the sources of a target in
# batches, one unit per batch, so each batch pays for that once; on a two-core machine it builds a
# library in a quarter of the time.
#
# A batch hides what a source lacks that a neighbour has (an include, a using-directive), so every source
# is compiled on its own in one of the two trees CI builds, and each source a change can break compiles
# alone without the precompiled headers in CI's compile-alone step (scripts/compile_alone.py).
# VD_UNITY_BUILD says which targets are batched:
#   OFF        none (the default: a packager's build);
#   libraries  every target outside tests/: the libraries, the application, the tools and the benchmarks
#              (the default preset: CI builds the application and the window tests there, and the
#              libraries are most of that build);
#   tests      the targets of tests/: the test programs and what they share (the sanitizer preset, which
#              builds the libraries source by source: two thirds of its time go to the test programs);
#   all        both (the fuzz preset).
# The top CMakeLists.txt calls vd_unity_for(libraries) or vd_unity_for(tests) before it adds the folders
# of each kind; the targets made there take CMake's CMAKE_UNITY_BUILD.
#
# File-local helpers (anonymous namespace, static) of the sources of one target have names of their own,
# so that any two can share a batch. A source that truly cannot (a system header's macros that would reach
# the sources after it) is kept out of the batches where its target is made, with the reason:
#   set_source_files_properties(X.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
set(VD_UNITY_BUILD "OFF" CACHE STRING "Unity builds of: OFF, libraries, tests or all")
set_property(CACHE VD_UNITY_BUILD PROPERTY STRINGS OFF libraries tests all)
set(VD_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
if(NOT VD_UNITY_BUILD MATCHES "^(OFF|libraries|tests|all)$")
  message(FATAL_ERROR "VD_UNITY_BUILD=${VD_UNITY_BUILD}: one of OFF, libraries, tests, all")
endif()
message(STATUS "Unity build of: ${VD_UNITY_BUILD} (batches of ${VD_UNITY_BATCH_SIZE})")
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VD_UNITY_BATCH_SIZE})

# GCC takes a class of a source's anonymous namespace, used by a class of that source (a test fixture and
# its tests), for one in a header once the source is included by the batch: the tree that compiles the
# source on its own keeps the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options("$<$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>:-Wno-subobject-linkage>")
endif()

# vd_unity_for(<libraries|tests>): the targets made after this call, in this folder and the folders it
# adds, are batched when VD_UNITY_BUILD names their kind.
macro(vd_unity_for kind)
  if(VD_UNITY_BUILD STREQUAL "all" OR VD_UNITY_BUILD STREQUAL "${kind}")
    set(CMAKE_UNITY_BUILD ON)
  else()
    set(CMAKE_UNITY_BUILD OFF)
  endif()
endmacro()
