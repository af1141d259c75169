# Run after a test program is linked (cmake -P): lists its tests and registers them with ctest, a few test suites
# per ctest test, run as one process with --gtest_filter=A.*:B.*. Starting a sanitized test program, and ending
# it (the leak check scans the libraries' large tables of sanitizer data), costs about a second of processor
# time, more than most suites take: a process per suite spent more than half of the test phase on that.
# A ctest test is named after its suites, joined by "+", so `ctest -R Suite` still finds a suite's test.
# Variables: PROGRAM, OUTPUT (the file ctest includes), WORKING_DIRECTORY, TIMEOUT (per test), SOURCE_DIR,
# SUITES_PER_TEST (at most this many suites in one ctest test: 1 where each test runs for seconds),
# COST_PER_TEST (how long a test of the program takes, against the others: 1 for milliseconds), NAVIGATION
# ("writes": the tests of the suites that tests/app/DeepScenes.h names write the run's record of navigation,
# which a test of ctest's clears before them; "reads": the program's tests run after those and read it).
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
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
# The record of navigation lies where the application's test programs run (tests/app in the build).
set(navigation_suites "")
if(NAVIGATION)
  # (ENVIRONMENT takes one value, its variables apart by ";".)
  string(REPLACE "]==] [==[MURVEL_KEYCHAIN"
    ";MURVEL_NAVIGATION_RECORD=${WORKING_DIRECTORY}/navigation-record]==] [==[MURVEL_KEYCHAIN"
    environment "${environment}")
  if(NAVIGATION STREQUAL "writes")
    # The table's tests are "Suite.name" (a scene has no dot, a way has spaces).
    file(READ "${SOURCE_DIR}/tests/app/DeepScenes.h" table)
    string(REGEX MATCHALL "\"[A-Za-z0-9_/]+\\.[A-Za-z0-9_/]+\"" named "${table}")
    foreach(test IN LISTS named)
      string(REGEX REPLACE "^\"([A-Za-z0-9_/]+)\\..*" "\\1" named_suite "${test}")
      list(APPEND navigation_suites "${named_suite}")
    endforeach()
    list(REMOVE_DUPLICATES navigation_suites)
  endif()
endif()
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
  set(fixtures "")
  if(NAVIGATION STREQUAL "reads")
    set(fixtures " FIXTURES_REQUIRED navigation_record")
  elseif(NAVIGATION STREQUAL "writes")
    string(REPLACE "+" ";" group_suites "${name}")
    foreach(suite IN LISTS group_suites)
      if(suite IN_LIST navigation_suites)
        set(fixtures " FIXTURES_REQUIRED navigation_record_cleared FIXTURES_SETUP navigation_record")
      endif()
    endforeach()
  endif()
  string(APPEND content
    "add_test([=[${name}]=] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] "
    "TIMEOUT ${limit} COST ${cost}${fixtures} ENVIRONMENT${environment})\n")
endforeach()
file(WRITE "${OUTPUT}" "${content}")
