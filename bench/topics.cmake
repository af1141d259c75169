# The topics view: one force-layout step with magnification over 200 topics, and a frame of the canvas at
# 390 x 844 at scale 3 while 37 topics settle.
murvel_bench(topics_bench ${CMAKE_CURRENT_SOURCE_DIR}/topics_bench.cpp DEPS murvel_app)
