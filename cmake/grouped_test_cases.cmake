# Run at build time after a test binary is linked (cmake -P): lists its GoogleTest cases and writes
# the CTest file that runs them a few to a process. A sanitized test program takes about half a
# second of processor time to start and end whatever it tests, which over a thousand cases was a
# third of the whole run; cases of one suite share a process, in their own order, up to GROUP of
# them, so each CTest entry still names what it runs (binary:suite#n).
#
# Expects: EXECUTABLE, WORKING_DIRECTORY, CTEST_FILE, GROUP, TIMEOUT, PROCESSORS, ENVIRONMENT (a
# list, ';' written as '|').

string(REPLACE "|" ";" environment "${ENVIRONMENT}")
# Entries are named binary:suite (and #n where a suite takes several), since two binaries may hold
# suites of one name.
get_filename_component(binary "${EXECUTABLE}" NAME)

execute_process(
  COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT 120
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${EXECUTABLE} failed (${result}):\n${listing}")
endif()

# Case names hold letters, digits, '_' and '/' only; what follows a '#' is a parameter's printout.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(script "")
set(suite "")
set(cases "")
set(count 0)
set(chunk 0)
set(chunks_of_suite 0)

# The cases of one suite, counted first so that a suite of one chunk keeps its plain name.
set(suite_sizes "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(current "${CMAKE_MATCH_1}")
    set(size_${current} 0)
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)")
    math(EXPR size_${current} "${size_${current}} + 1")
  endif()
endforeach()

macro(flush_chunk)
  if(count GREATER 0)
    math(EXPR chunk "${chunk} + 1")
    if(size_${suite} GREATER GROUP)
      set(name "${binary}:${suite}#${chunk}")
    else()
      set(name "${binary}:${suite}")
    endif()
    string(APPEND script "add_test([=[${name}]=] \"${EXECUTABLE}\" [=[--gtest_filter=${cases}]=] --gtest_also_run_disabled_tests)\n")
    set(props "WORKING_DIRECTORY [=[${WORKING_DIRECTORY}]=] TIMEOUT ${TIMEOUT} PROCESSORS ${PROCESSORS}")
    string(APPEND props " ENVIRONMENT [=[${environment}]=]")
    string(APPEND script "set_tests_properties([=[${name}]=] PROPERTIES ${props})\n")
    set(cases "")
    set(count 0)
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
    flush_chunk()
    set(suite "${CMAKE_MATCH_1}")
    set(chunk 0)
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)")
    if(count EQUAL GROUP)
      flush_chunk()
    endif()
    if(count GREATER 0)
      string(APPEND cases ":")
    endif()
    string(APPEND cases "${suite}.${CMAKE_MATCH_1}")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
flush_chunk()

file(WRITE "${CTEST_FILE}" "${script}")
