# Unity builds. Most of what a unit of this tree costs the compiler is not its own code but what every
# unit repeats: the standard library's headers (C++20's <functional>, <memory> and <algorithm> alone are
# some 60,000 lines), the templates they and core::Value instantiate (std::function, std::shared_ptr,
# std::variant) and the inline code emitted for them. A unity build compiles the sources of a target in
# batches, one unit per batch, so each batch pays for that once; on a two-core machine it builds a
# library in a quarter of the time.
#
# A batch hides what a source lacks that a neighbour has (an include, a using-directive), so every source
# is compiled on its own in one of the two trees CI builds: VD_UNITY_BUILD says which targets are
# batched.
#   OFF        none (the default: a packager's or the fuzzers' build);
#   libraries  the static libraries, the application and the tools (the default preset: CI builds the
#              application and the window tests there, and the libraries are most of that build);
#   tests      the targets of tests/: the test programs and what they share (the sanitizer preset, which
#              builds the libraries source by source: two thirds of its time go to the test programs);
#   all        both.
# A source whose file-local helpers (anonymous namespace, static) share a name with a neighbour's breaks
# its batch ("redefinition of ..."): give the helper a name of its own, or, where that waits on other
# work, list the source in VD_UNITY_ALONE below, which compiles it apart from the batches.
set(VD_UNITY_BUILD "OFF" CACHE STRING "Unity builds of: OFF, libraries, tests or all")
set_property(CACHE VD_UNITY_BUILD PROPERTY STRINGS OFF libraries tests all)
set(VD_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

# Sources compiled apart from the batches (paths from the top of the tree): helpers of the same name as a
# neighbour's, or headers whose macros would reach the sources after them.
set(VD_UNITY_ALONE
  # X11's headers define None, Bool, Status and the like as macros.
  ui/gtk/GtkPresenter.cpp
  # GLib's headers define TRUE, FALSE, MIN, MAX, CLAMP and the like as macros.
  platform/net/DesktopProxyResolver.cpp
  # Helpers named as a neighbour's are (localized, kRowHeight, session, text, textOrNull, ...).
  app/BankUpdateCheck.cpp app/SettingDefaults.cpp app/VDNetworkHelper.cpp
  dao/DBVersionDAO.cpp
  questions/TestBuilder.cpp
  service/WrongRedo.cpp
  screens/account/FindPassWord3ViewController.cpp screens/account/PasswordSettingViewController.cpp
  screens/account/PersonalDataViewController.cpp screens/account/SMSNotifierViewController.cpp
  screens/answering/ExammingViewController.cpp
  screens/notes/ErrorFeedbackViewController.cpp screens/notes/MainNoteViewController.cpp
  screens/notes/MyNoteViewController.cpp
  screens/records/TestsRankViewController.cpp
  screens/settings/FeedbackViewController.cpp screens/settings/SettingsScreens.cpp
  # Test sources whose case table, screen alias or pixel and script helpers are named as a neighbour's
  # (Case, Screen, Recorder, reply, event, rgba8, evaluate).
  tests/platform/net/ProxyTest.cpp
  tests/screens/subject/SingleSeriesTest.cpp tests/statistics/StatsUploadTest.cpp tests/ui/SearchBarTest.cpp
  tests/ui/WebViewTest.cpp
  tests/screens/account/PersonalDataViewControllerTest.cpp tests/screens/account/RegisterViewControllerTest.cpp
  tests/screens/account/SMSNotifierViewControllerTest.cpp
  tests/ui/gtk/PiecesWindowTest.cpp tests/ui/gtk/QuestionPageWindowTest.cpp)

# vd_unity_apply(): batches the targets VD_UNITY_BUILD names; called once every target is defined.
function(vd_unity_apply)
  if(VD_UNITY_BUILD STREQUAL "OFF" OR NOT VD_UNITY_BUILD)
    return()
  endif()
  if(NOT VD_UNITY_BUILD MATCHES "^(libraries|tests|all)$")
    message(FATAL_ERROR "VD_UNITY_BUILD=${VD_UNITY_BUILD}: one of OFF, libraries, tests, all")
  endif()
  set(alone)
  foreach(src IN LISTS VD_UNITY_ALONE)
    list(APPEND alone ${PROJECT_SOURCE_DIR}/${src})
  endforeach()
  vd_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(batched 0)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    # The test programs, and the libraries they share, are those of tests/.
    get_target_property(source_dir ${t} SOURCE_DIR)
    string(FIND "${source_dir}/" "${PROJECT_SOURCE_DIR}/tests/" at)
    set(kind libraries)
    if(at EQUAL 0)
      set(kind tests)
    endif()
    if(NOT (VD_UNITY_BUILD STREQUAL "all" OR VD_UNITY_BUILD STREQUAL kind))
      continue()
    endif()
    set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VD_UNITY_BATCH_SIZE})
    # GCC takes a class of a source's anonymous namespace, used by a class of that source (a test
    # fixture and its tests), for one in a header once the source is included by the batch: the tree
    # that compiles the source on its own keeps the warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${t} PRIVATE -Wno-subobject-linkage)
    endif()
    math(EXPR batched "${batched} + 1")
    get_target_property(sources ${t} SOURCES)
    foreach(src IN LISTS sources)
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      if(path IN_LIST alone)
        set_source_files_properties(${path} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
  message(STATUS "Unity build of the ${VD_UNITY_BUILD}: ${batched} targets in batches of ${VD_UNITY_BATCH_SIZE}")
endfunction()
