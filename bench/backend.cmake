# "query" answers per second from the local backend, over TLS with keep-alive on loopback.
pkg_check_modules(BENCH_CURL REQUIRED IMPORTED_TARGET libcurl)
murvel_bench(backend_bench ${CMAKE_CURRENT_LIST_DIR}/backend_bench.cpp DEPS murvel_backend_lib PkgConfig::BENCH_CURL)
