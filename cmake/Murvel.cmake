# One static library per source folder: every .cpp in the folder is part of it.
# murvel_library(<target> <folder> [RECURSE] [DEPS <targets...>] [INCLUDE <dir>] [EXCLUDE <regex>])
# RECURSE takes the .cpp files of the sub-folders too; EXCLUDE leaves out the files whose path matches. A
# folder without sources makes no target (callers test with if(TARGET ...)).
function(murvel_library target folder)
  cmake_parse_arguments(ARG "RECURSE" "INCLUDE;EXCLUDE" "DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  endif()
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  if(ARG_INCLUDE)
    target_include_directories(${target} PUBLIC ${ARG_INCLUDE})
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# One test program per test folder, every .cpp of it, each test registered with ctest.
# murvel_tests(<name> <folder> [TIMEOUT <seconds, 120 by default>] DEPS <targets...>)
function(murvel_tests name folder)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} murvel_test_support GTest::gmock GTest::gtest_main)
  # Fixtures live in anonymous namespaces and TEST_F derives from them outside; in a unity batch GCC takes the
  # including file for a header and warns about that.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE $<$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>:-Wno-subobject-linkage>)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "MURVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};MURVEL_KEYCHAIN=files")
endfunction()

# Links the allocator chosen at configure time (nothing in sanitizer builds). The library replaces malloc and
# free for the whole process; MimallocArena.cpp gives it the arena it serves large blocks from.
function(murvel_use_allocator target)
  if(MURVEL_ALLOCATOR_LIBRARY)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/MimallocArena.cpp)
    target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed ${MURVEL_ALLOCATOR_LIBRARY} -Wl,--pop-state)
  endif()
endfunction()

# murvel_bench(<name> <sources...> DEPS <targets...>)
function(murvel_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  murvel_use_allocator(${name})
endfunction()
