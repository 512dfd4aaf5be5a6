# Helpers shared by every folder's CMakeLists.txt.

# Warnings for our own code: zero warnings expected.
function(quorvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

# Our own libraries (qv_*) are named through $<TARGET_NAME_IF_EXISTS:...>, so
# a layer whose first code has not arrived yet is simply left out.
function(_quorvane_wrap_libs out)
  set(result)
  foreach(lib IN LISTS ARGN)
    if(lib MATCHES "^qv_")
      list(APPEND result "$<TARGET_NAME_IF_EXISTS:${lib}>")
    else()
      list(APPEND result ${lib})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# A shared library names every library it calls into: an undefined symbol
# is a link error of the library itself, not a failure when a test first
# calls the function.
function(_quorvane_shared_library target)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

# quorvane_layer(<name> SOURCES ... [DEPS ...] [PUBLIC_LIBS ...])
# One library per layer, named qv_<name>: static for the program, shared
# when QUORVANE_SHARED_LIBS is on (the test builds).  Include paths are
# rooted at src/, so code includes "core/errors.hpp",
# "model/structural_model.hpp", ...
#
# Shared libraries may not call each other in a cycle, so the members of
# QUORVANE_ANALYSIS_GROUP, which do, are one shared library between them
# (qv_analysis_group, made by quorvane_analysis_group); each member's name
# stays a target that links it.
function(quorvane_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  if(NOT L_SOURCES)
    return()  # a folder whose first code has not arrived yet
  endif()
  if(QUORVANE_SHARED_LIBS AND "qv_${name}" IN_LIST QUORVANE_ANALYSIS_GROUP)
    add_library(qv_${name} INTERFACE)
    target_link_libraries(qv_${name} INTERFACE qv_analysis_group)
    set_property(GLOBAL APPEND PROPERTY QUORVANE_ANALYSIS_GROUP_SOURCES ${L_SOURCES})
    set_property(GLOBAL APPEND PROPERTY QUORVANE_ANALYSIS_GROUP_LIBS ${L_DEPS} ${L_LIBS})
    return()
  endif()
  if(QUORVANE_SHARED_LIBS)
    add_library(qv_${name} SHARED ${L_SOURCES})
    _quorvane_shared_library(qv_${name})
  else()
    add_library(qv_${name} STATIC ${L_SOURCES})
  endif()
  target_include_directories(qv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  _quorvane_wrap_libs(libs ${L_DEPS} ${L_LIBS})
  target_link_libraries(qv_${name} PUBLIC ${libs})
  quorvane_warnings(qv_${name})
endfunction()

# Ties the members of QUORVANE_ANALYSIS_GROUP together, once every folder is
# added: static libraries that list each other (the linker goes round the
# group), or, with shared libraries, the one library that holds them all.
function(quorvane_analysis_group)
  if(NOT QUORVANE_SHARED_LIBS)
    foreach(a IN LISTS QUORVANE_ANALYSIS_GROUP)
      if(TARGET ${a})
        foreach(b IN LISTS QUORVANE_ANALYSIS_GROUP)
          if(NOT a STREQUAL b AND TARGET ${b})
            target_link_libraries(${a} PUBLIC ${b})
          endif()
        endforeach()
        set_property(TARGET ${a} PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
      endif()
    endforeach()
    return()
  endif()
  get_property(sources GLOBAL PROPERTY QUORVANE_ANALYSIS_GROUP_SOURCES)
  get_property(deps GLOBAL PROPERTY QUORVANE_ANALYSIS_GROUP_LIBS)
  if(NOT sources)
    return()
  endif()
  list(REMOVE_DUPLICATES deps)
  list(REMOVE_ITEM deps ${QUORVANE_ANALYSIS_GROUP})
  add_library(qv_analysis_group SHARED ${sources})
  _quorvane_shared_library(qv_analysis_group)
  target_include_directories(qv_analysis_group PUBLIC ${PROJECT_SOURCE_DIR}/src)
  _quorvane_wrap_libs(libs ${deps})
  target_link_libraries(qv_analysis_group PUBLIC ${libs})
  quorvane_warnings(qv_analysis_group)
endfunction()

# quorvane_test(<name> SOURCES ... LIBS ... [GUI] [SCREEN <WxHxD>])
# One GoogleTest executable; its cases are discovered when the tests run.
# GUI tests carry the label "gui" and need a display (the test command runs
# the whole suite under xvfb-run when none is set); SCREEN gives their X
# server another screen size than the usual 1600x1000x24.
function(quorvane_test name)
  cmake_parse_arguments(T "GUI" "SCREEN;SUFFIX" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/sanitizer_defaults.cpp)
  _quorvane_wrap_libs(libs ${T_LIBS})
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  quorvane_warnings(${name})
  if(T_GUI)
    set(labels gui)
    # Tk keeps allocations for the life of the process; leak reports there are noise.
    set(env "ASAN_OPTIONS=detect_leaks=0")
    # Focus and pointer belong to an X server, so each display test runs on
    # a server of its own and they can run side by side.
    if(T_SCREEN)
      set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
                   env QUORVANE_TEST_SCREEN=${T_SCREEN} ${PROJECT_SOURCE_DIR}/tests/support/own_display.sh)
    else()
      set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
                   ${PROJECT_SOURCE_DIR}/tests/support/own_display.sh)
    endif()
  else()
    set(labels unit)
    set(env "")
  endif()
  # A case that runs longer than this has hung: 300 s, three times that in a
  # sanitized tree, which runs several times slower.  The properties are a
  # list of name/value pairs, so an empty ENVIRONMENT is left out rather
  # than passed as an empty value (which would shift every pair after it).
  if(QUORVANE_SANITIZE)
    set(timeout 900)
  else()
    set(timeout 300)
  endif()
  set(props LABELS "${labels}" TIMEOUT ${timeout})
  if(env)
    list(APPEND props ENVIRONMENT "${env}")
  endif()
  # Listing a sanitized executable's tests can take several seconds on a
  # loaded machine; the default limit of 5 s would fail the whole run.
  # SUFFIX tells apart the tests of a second executable built from the
  # same sources (on another screen).
  set(suffix)
  if(T_SUFFIX)
    set(suffix TEST_SUFFIX ${T_SUFFIX})
  endif()
  gtest_discover_tests(${name}
    ${suffix}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${props})
endfunction()
