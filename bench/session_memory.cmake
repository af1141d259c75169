# The application's resident memory over a long session: the six primary views, the feed scrolled through 2,000
# cards and back with 50 viewers opened and closed, and the tag and place editors, twice, against a local backend
# (a child process) with ten times the sample archive. A program run by hand (minutes), not a Google Benchmark.
murvel_bench(session_memory ${CMAKE_CURRENT_SOURCE_DIR}/session_memory.cpp DEPS murvel_app murvel_backend_lib)
