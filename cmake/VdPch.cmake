# Precompiled headers. Most of what a unit of this tree costs the compiler is the standard library's
# headers (and, in a test, GoogleTest's), read again per unit; each target group takes them precompiled
# once instead:
#   vd_std_pch   the standard headers most of the tree's units include (<string>, <memory>, <vector>,
#                <functional>, ...), for the libraries, the application and the tools;
#   vd_test_pch  the same and <gtest/gtest.h>, for the targets of tests/.
# Only headers of the standard library and the test framework are precompiled: the project's own headers
# are read by each unit as written, so a source that lacks one of them still fails to compile. (One that
# lacks a standard header it uses compiles here and fails where VD_PCH is off: the default of a packager's
# build, a fuzz build, and CI's compile-alone step, scripts/compile_alone.py, for the sources a change
# can break.)
#
# VD_PCH (default OFF; the presets turn it on) turns them on; a target takes its group's header through
# vd_pch (below). The fuzz targets and the benchmarks compile with flags of their own and never take
# them. A unit whose flags differ from its holder's in a way the compiler checks is refused the header
# (-Winvalid-pch, an error with -Werror): every unit that takes one is compiled with -pthread (which
# defines _REENTRANT), as GTK's flags have some of them; on x86-64 also with -msse -msse2 -mfpmath=sse
# (graphene's, through GTK's flags: the processor's baseline there, but clang refuses a header made
# without a target feature the unit names).
option(VD_PCH "Precompile the standard headers and GoogleTest once per tree" OFF)

set(VD_PCH_FLAGS -pthread)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  list(APPEND VD_PCH_FLAGS -msse -msse2 -mfpmath=sse)
endif()

set(VD_STD_PCH_HEADERS
  <algorithm> <atomic> <cstddef> <cstdint> <functional> <map> <memory> <mutex> <optional> <string>
  <string_view> <utility> <variant> <vector>)

# vd_pch_holder(<name> <headers...>): an object library that compiles nothing but the precompiled header.
function(vd_pch_holder name)
  set(stub ${PROJECT_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "// The unit ${name}'s precompiled header is made for.\n")
  endif()
  add_library(${name} OBJECT ${stub})
  target_compile_options(${name} PRIVATE ${VD_PCH_FLAGS})
  set(headers)
  foreach(h IN LISTS ARGN)
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# vd_pch_holders(): makes the holders (once GoogleTest is found, for vd_test_pch), before any target that
# takes one.
function(vd_pch_holders)
  if(NOT VD_PCH OR VD_FUZZ)
    return()
  endif()
  vd_pch_holder(vd_std_pch ${VD_STD_PCH_HEADERS})
  if(TARGET GTest::gtest)
    vd_pch_holder(vd_test_pch ${VD_STD_PCH_HEADERS} <gtest/gtest.h>)
    target_link_libraries(vd_test_pch PRIVATE GTest::gtest GTest::gmock)
  endif()
endfunction()

# vd_pch(<target> [TEST]): <target> takes the precompiled standard headers; with TEST, those and
# GoogleTest's (a target of tests/ that links GoogleTest). vd_layer calls it for every layer, vd_add_test
# and vd_add_window_test for the test programs; a tool or a test support library calls it itself.
function(vd_pch target)
  set(holder vd_std_pch)
  if(ARGN STREQUAL "TEST")
    set(holder vd_test_pch)
  endif()
  if(NOT TARGET ${holder})
    return()
  endif()
  target_compile_options(${target} PRIVATE ${VD_PCH_FLAGS})
  target_precompile_headers(${target} REUSE_FROM ${holder})
endfunction()
