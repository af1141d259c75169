# 500 contacts through the provider loop against the local backend, against bare HTTPS POSTs of the same bodies.
if(TARGET murvel_app AND TARGET murvel_backend_lib)
  murvel_bench(collect_bench ${CMAKE_CURRENT_LIST_DIR}/collect_bench.cpp DEPS murvel_app murvel_backend_lib)
endif()
