# HTTPS requests per second over keep-alive on loopback, one session and eight at once, against the TLS test
# server of tests/support. Its two sources are built into the benchmark: the release preset builds no tests,
# so there is no murvel_test_support library to link.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)
find_program(OPENSSL_PROGRAM openssl REQUIRED)
murvel_bench(http_bench ${CMAKE_CURRENT_SOURCE_DIR}/http_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/TlsTestServer.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/TestCertificates.cpp
  DEPS murvel_net PkgConfig::HTTPLIB OpenSSL::SSL)
target_include_directories(http_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(http_bench PRIVATE MURVEL_OPENSSL="${OPENSSL_PROGRAM}")
