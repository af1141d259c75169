# Cold start of the application's window run (headless renderer) to its first frame, against a bare process
# that links the same libraries and exits.
add_executable(murvel_bare ${CMAKE_CURRENT_LIST_DIR}/bare_main.cpp)
target_link_libraries(murvel_bare PRIVATE murvel_app)
target_include_directories(murvel_bare PRIVATE ${PROJECT_SOURCE_DIR}/app)
murvel_use_allocator(murvel_bare)
murvel_bench(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp DEPS murvel_backend_lib)
target_compile_definitions(startup_bench PRIVATE MURVEL_APP_PATH="$<TARGET_FILE:murvel>"
                                                 MURVEL_BARE_PATH="$<TARGET_FILE:murvel_bare>"
                                                 MURVEL_SETTINGS_PATH="${PROJECT_SOURCE_DIR}/resources/settings.json")
add_dependencies(startup_bench murvel murvel_bare)
