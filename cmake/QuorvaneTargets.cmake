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

# quorvane_layer(<name> SOURCES ... [DEPS ...] [PUBLIC_LIBS ...])
# One static library per layer, named qv_<name>.  Include paths are rooted
# at src/, so code includes "core/errors.hpp", "model/structural_model.hpp", ...
function(quorvane_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  if(NOT L_SOURCES)
    return()  # a folder whose first code has not arrived yet
  endif()
  add_library(qv_${name} STATIC ${L_SOURCES})
  target_include_directories(qv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  _quorvane_wrap_libs(libs ${L_DEPS} ${L_LIBS})
  target_link_libraries(qv_${name} PUBLIC ${libs})
  quorvane_warnings(qv_${name})
endfunction()

# quorvane_test(<name> SOURCES ... LIBS ... [GUI] [SCREEN <WxHxD>])
# One GoogleTest executable; its cases are discovered when the tests run.
# GUI tests carry the label "gui" and need a display (the test command runs
# the whole suite under xvfb-run when none is set); SCREEN gives their X
# server another screen size than the usual 1600x1000x24.
function(quorvane_test name)
  cmake_parse_arguments(T "GUI" "SCREEN" "SOURCES;LIBS" ${ARGN})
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
  # Listing a sanitized executable's tests can take several seconds on a
  # loaded machine; the default limit of 5 s would fail the whole run.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
