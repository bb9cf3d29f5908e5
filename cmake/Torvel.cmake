# Project-wide build helpers: warnings for our own code, the sanitizer switch, and the test helper.

if(TORVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The tests' own code compiles unoptimised: the sanitizers check it the same at -O0, it runs for
  # a moment, and optimising its large test bodies took most of the build. What it tests (src/,
  # sim/) keeps the optimisation level of the build.
  set(TORVEL_TEST_COMPILE_OPTIONS -O0)
  # A sanitizer's report names each frame's function, file and line from the line tables alone;
  # the full debug information (types, variables) took about half of clang's build time.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-gline-tables-only)
  endif()
endif()

# lld links the large executables with sanitizers and debug information in a fraction of the
# default linker's time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TORVEL_HAVE_LLD)
if(TORVEL_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Warnings apply to targets made with these helpers only, so third-party headers stay quiet.
function(torvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()

# torvel_library(name SOURCES ... [LIBS ...])
function(torvel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  torvel_warnings(${name})
endfunction()

# How many cases of one suite share a test process (grouped_test_cases.cmake).
set(TORVEL_TEST_GROUP 8)
set(TORVEL_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# torvel_test(name [QT_MAIN] [PLATFORM platform] SOURCES ... [LIBS ...]): one GoogleTest binary;
# its cases become CTest entries of up to TORVEL_TEST_GROUP cases of one suite each, so `ctest -j`
# runs them in parallel. QT_MAIN gives the
# binary a main() that creates a QApplication (offscreen in the tests) before the tests run; either
# main() fails a test on Qt's warning of an object used from another thread (thread_faults.h);
# PLATFORM names the Qt platform with its options instead ("offscreen:configfile=..." for a screen
# of another size).
# CORES: how many of the test runner's parallel slots each test of the binary takes; the windows'
# tests that hold the event loop's longest stop to its bound take two, so that fewer tests compete
# with their GUI thread for the cores.
function(torvel_test name)
  cmake_parse_arguments(ARG "QT_MAIN" "PLATFORM;CORES" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_PLATFORM)
    set(ARG_PLATFORM offscreen)
  endif()
  if(NOT ARG_CORES)
    set(ARG_CORES 1)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # The test files of one binary compile a few to a unit, so each unit pays for what they share
  # once. A new test file goes in SOURCES like any other; one whose file-local helpers take the
  # names of another file's ("redefinition of" in a unity_N_cxx.cxx) is set apart with
  # set_source_files_properties(file.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON) after the call.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # Inside a unit the test files read as included files, so their file-local fixtures would each
  # be taken for a header's type with internal linkage.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(ARG_QT_MAIN)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} torvel_qt_test_main GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} torvel_test_main GTest::gtest)
  endif()
  torvel_warnings(${name})
  # The cases are listed once the binary is linked and run a few to a process
  # (grouped_test_cases.cmake); ctest reads the list through the directory's include file.
  set(env "QT_QPA_PLATFORM=${ARG_PLATFORM}|ASAN_OPTIONS=detect_leaks=1:abort_on_error=0|UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_cases.cmake)
  add_custom_command(OUTPUT ${list_file}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${CMAKE_COMMAND} -DEXECUTABLE=$<TARGET_FILE:${name}> -DWORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
            -DCTEST_FILE=${list_file} -DGROUP=${TORVEL_TEST_GROUP} -DTIMEOUT=900 -DPROCESSORS=${ARG_CORES}
            "-DENVIRONMENT=${env}" -P ${TORVEL_CMAKE_DIR}/grouped_test_cases.cmake
    DEPENDS ${name} ${TORVEL_CMAKE_DIR}/grouped_test_cases.cmake
    VERBATIM)
  add_custom_target(${name}_cases ALL DEPENDS ${list_file})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${list_file}\")\n  include(\"${list_file}\")\nelse()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# torvel_forbid_link(target library): stops the configuration when target reaches library through
# any chain of link dependencies known so far (the flasher programs must not carry the drive link).
function(torvel_forbid_link target library)
  set(pending ${target})
  set(seen "")
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(deps "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND deps ${direct})
      endif()
    endif()
    get_target_property(iface ${current} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND deps ${iface})
    endif()
    foreach(dep IN LISTS deps)
      if(dep STREQUAL library)
        message(FATAL_ERROR "${target} must not link ${library} (reached through ${current})")
      endif()
      list(APPEND pending ${dep})
    endforeach()
  endwhile()
endfunction()
