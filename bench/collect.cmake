# 500 contacts through the provider loop against the local backend, against bare HTTPS POSTs of the same bodies.
murvel_bench(collect_bench ${CMAKE_CURRENT_LIST_DIR}/collect_bench.cpp DEPS murvel_app murvel_backend_lib)
