murvel_fuzz(backend ${CMAKE_CURRENT_LIST_DIR}/backend_fuzz.cpp DEPS murvel_backend_lib)
if(MURVEL_FUZZ_LIBFUZZER)
  # RapidJSON 1.1's internal stack adds to its null pointer on the first push (harmless; clang's
  # pointer-overflow check reports it on every document).
  target_compile_options(murvel_backend_lib PRIVATE -fno-sanitize=pointer-overflow)
endif()
