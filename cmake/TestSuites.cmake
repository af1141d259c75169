# Run after a test program is linked (cmake -P): lists its tests and registers one ctest test per test suite,
# run as one process with --gtest_filter=Suite.*. Starting a sanitized test program costs about a second of
# processor time, more than most tests; one process per suite keeps that to a few hundred starts.
# Variables: PROGRAM, OUTPUT (the file ctest includes), WORKING_DIRECTORY, TIMEOUT (per test), SOURCE_DIR.
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}" TIMEOUT 60
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(suite AND line MATCHES "^  ([^ #]+)")
    # Disabled tests are left out by the program itself; they count for nothing here either.
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endif()
endforeach()

set(environment " [==[MURVEL_SOURCE_DIR=${SOURCE_DIR}]==] [==[MURVEL_KEYCHAIN=files]==]")
set(content "")
foreach(suite IN LISTS suites)
  if(suite MATCHES "^DISABLED_" OR count_${suite} EQUAL 0)
    continue()
  endif()
  math(EXPR limit "${TIMEOUT} * ${count_${suite}}")
  string(APPEND content
    "add_test([=[${suite}]=] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([=[${suite}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] "
    "TIMEOUT ${limit} ENVIRONMENT${environment})\n")
endforeach()
file(WRITE "${OUTPUT}" "${content}")
