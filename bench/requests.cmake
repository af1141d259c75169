# Records from query answers against the bare JSON parse; a filter's path form against its compact JSON.
murvel_bench(requests_bench ${CMAKE_CURRENT_SOURCE_DIR}/requests_bench.cpp DEPS murvel_app)
