# The content store's decryption of a stored object against a bare OpenSSL EVP decrypt of the same bytes.
find_package(OpenSSL REQUIRED)
murvel_bench(content_bench ${CMAKE_CURRENT_SOURCE_DIR}/content_bench.cpp DEPS murvel_app OpenSSL::Crypto)
