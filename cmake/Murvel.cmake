# One library per source folder (static, or shared with MURVEL_SHARED_LIBS): every .cpp in the folder is part of it.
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
  if(MURVEL_SHARED_LIBS)
    add_library(${target} SHARED ${sources})
  else()
    add_library(${target} STATIC ${sources})
  endif()
  if(ARG_INCLUDE)
    target_include_directories(${target} PUBLIC ${ARG_INCLUDE})
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# The code of the tests themselves (test programs, their fixtures, their main) compiles unoptimised in
# optimised builds, while what they test keeps the build's own flags: in the shipped configuration the test
# programs' expectations and fixtures cost a third of the build at -O3, and at -O0 they compile in 16% less
# processor time than at -O1 while the tests run as fast (their time goes to the code they test).
function(murvel_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O0>)
endfunction()

# One test program per test folder, every .cpp of it, registered with ctest a few test suites at a time.
# murvel_tests(<name> <folder> [TIMEOUT <seconds, 120 by default>] [SUITES_PER_TEST <n, 12 by default>]
#              [COST_PER_TEST <n, 1 by default>] [NAVIGATION writes|reads] DEPS <targets...>)
# COST_PER_TEST weighs the program's tests against the others' so that ctest starts the long ones first.
# NAVIGATION: the program's navigation tests write the run's record of the deep scenes they showed
# (tests/app/DeepScenes.h), or its walk reads it after them (see cmake/TestSuites.cmake).
function(murvel_tests name folder)
  cmake_parse_arguments(ARG "" "TIMEOUT;SUITES_PER_TEST;COST_PER_TEST;NAVIGATION" "DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(NOT ARG_SUITES_PER_TEST)
    set(ARG_SUITES_PER_TEST 12)
  endif()
  if(NOT ARG_COST_PER_TEST)
    set(ARG_COST_PER_TEST 1)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} murvel_test_support GTest::gmock murvel_test_main)
  murvel_test_code(${name})
  # Fixtures live in anonymous namespaces and TEST_F derives from them outside; in a unity batch GCC takes the
  # including file for a header and warns about that.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE $<$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>:-Wno-subobject-linkage>)
    # Optimised, GCC 12 takes a literal put before a temporary string ("a" + std::string(...)) for an overlapping
    # copy of 2^63 bytes (GCC bug 105329), a form the tests use throughout.
    if(CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12 AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${name} PRIVATE -Wno-restrict)
    endif()
  endif()
  # A few test suites per ctest test (cmake/TestSuites.cmake), listed when the program is linked; TIMEOUT is per
  # test of the suites.
  set(listed "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  add_custom_command(TARGET ${name} POST_BUILD BYPRODUCTS "${listed}"
    COMMAND ${CMAKE_COMMAND} -D "PROGRAM=$<TARGET_FILE:${name}>" -D "OUTPUT=${listed}"
      -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}" -D "TIMEOUT=${ARG_TIMEOUT}"
      -D "SOURCE_DIR=${PROJECT_SOURCE_DIR}" -D "SUITES_PER_TEST=${ARG_SUITES_PER_TEST}"
      -D "COST_PER_TEST=${ARG_COST_PER_TEST}" -D "NAVIGATION=${ARG_NAVIGATION}"
      -P "${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake"
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include_file}" "if(EXISTS \"${listed}\")\n  include(\"${listed}\")\nelse()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Links the allocator chosen at configure time (nothing in sanitizer builds). The library replaces malloc and
# free for the whole process; MimallocArena.cpp gives it the arena it serves large blocks from.
function(murvel_use_allocator target)
  if(MURVEL_ALLOCATOR_LIBRARY)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/MimallocArena.cpp)
    target_compile_definitions(${target} PRIVATE MURVEL_USES_MIMALLOC=1)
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

# Precompiled headers. A batch spends about half its time reading the same headers and instantiating the same
# templates, so each group of targets that compile with the same flags shares one precompiled header, made once
# by the group's own target murvel_pch_<group>. A compiler takes a precompiled header only from a compile like
# its own: clang refuses one made at another optimisation level, position independence or threads setting, and
# g++ passes over one made with a macro the compile does not define alike (at another optimisation level, g++
# 12 can even crash on it). So a group's target links only what every member links, and a source with flags of
# its own sets SKIP_PRECOMPILE_HEADERS.
# murvel_precompiled_group(<group> <header> [POSITION_INDEPENDENT] [TEST_CODE] [DEPS <targets...>]
#                          [USAGE_OF <targets...>])
# POSITION_INDEPENDENT for the libraries of a shared-library build, TEST_CODE for the tests' own code; USAGE_OF
# takes the include folders, definitions and options of targets that are members themselves, without a link.
function(murvel_precompiled_group group header)
  cmake_parse_arguments(ARG "POSITION_INDEPENDENT;TEST_CODE" "" "DEPS;USAGE_OF" ${ARGN})
  if(NOT MURVEL_PRECOMPILED_HEADERS)
    return()
  endif()
  set(owner murvel_pch_${group})
  add_library(${owner} OBJECT ${PROJECT_SOURCE_DIR}/cmake/precompiled/Empty.cpp)
  set(pic OFF)
  if(ARG_POSITION_INDEPENDENT AND MURVEL_SHARED_LIBS)
    set(pic ON)
  endif()
  set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE ${pic} UNITY_BUILD OFF)
  target_link_libraries(${owner} PRIVATE ${ARG_DEPS})
  foreach(member ${ARG_USAGE_OF})
    target_include_directories(${owner} PRIVATE $<TARGET_PROPERTY:${member},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${owner} PRIVATE $<TARGET_PROPERTY:${member},INTERFACE_COMPILE_DEFINITIONS>)
    target_compile_options(${owner} PRIVATE $<TARGET_PROPERTY:${member},INTERFACE_COMPILE_OPTIONS>)
  endforeach()
  target_precompile_headers(${owner} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/precompiled/${header})
  if(ARG_TEST_CODE)
    murvel_test_code(${owner})
  endif()
  # ccache caches the compiles that use it only when it has no time stamp (and the launcher is sloppy about
  # its defines and times, CMakeLists.txt).
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${owner} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# murvel_use_precompiled(<group> <targets...>): the targets compile with the group's precompiled header.
function(murvel_use_precompiled group)
  if(NOT MURVEL_PRECOMPILED_HEADERS)
    return()
  endif()
  foreach(target ${ARGN})
    if(TARGET ${target})
      target_precompile_headers(${target} REUSE_FROM murvel_pch_${group})
    endif()
  endforeach()
endfunction()
