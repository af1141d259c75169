# Run after a test program is linked (cmake -P): lists its tests and registers them with ctest, a few test suites
# per ctest test, run as one process with --gtest_filter=A.*:B.*. Starting a sanitized test program, and ending
# it (the leak check scans the libraries' large tables of sanitizer data), costs about a second of processor
# time, more than most suites take: a process per suite spent more than half of the test phase on that.
# A ctest test is named after its suites, joined by "+", so `ctest -R Suite` still finds a suite's test.
# Variables: PROGRAM, OUTPUT (the file ctest includes), WORKING_DIRECTORY, TIMEOUT (per test), SOURCE_DIR,
# SUITES_PER_TEST (at most this many suites in one ctest test: 1 where each test runs for seconds),
# COST_PER_TEST (how long a test of the program takes, against the others: 1 for milliseconds).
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
# Suites go together in the program's order, up to SUITES_PER_TEST suites and, past one suite, 120 tests.
# COST (COST_PER_TEST times the tests) puts the longest first when ctest has no times of its own yet.
set(groups "")
set(group "")
set(group_tests 0)
foreach(suite IN LISTS suites)
  if(suite MATCHES "^DISABLED_" OR count_${suite} EQUAL 0)
    continue()
  endif()
  list(LENGTH group group_suites)
  math(EXPR with "${group_tests} + ${count_${suite}}")
  if(group_suites GREATER 0 AND (group_suites GREATER_EQUAL SUITES_PER_TEST OR with GREATER 120))
    list(JOIN group "+" name)
    list(APPEND groups "${name}")
    set(tests_${name} ${group_tests})
    set(group "")
    set(with ${count_${suite}})
  endif()
  list(APPEND group "${suite}")
  set(group_tests ${with})
endforeach()
if(group)
  list(JOIN group "+" name)
  list(APPEND groups "${name}")
  set(tests_${name} ${group_tests})
endif()

set(content "")
foreach(name IN LISTS groups)
  string(REPLACE "+" ".*:" filter "${name}.*")
  math(EXPR limit "${TIMEOUT} * ${tests_${name}}")
  math(EXPR cost "${COST_PER_TEST} * ${tests_${name}}")
  string(APPEND content
    "add_test([=[${name}]=] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] "
    "TIMEOUT ${limit} COST ${cost} ENVIRONMENT${environment})\n")
endforeach()
file(WRITE "${OUTPUT}" "${content}")
