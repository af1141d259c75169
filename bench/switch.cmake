# Switching between two primary views of the root container in its window, animations run to the end and one
# frame rendered.
murvel_bench(switch_bench ${CMAKE_CURRENT_LIST_DIR}/switch_bench.cpp DEPS murvel_app)
