# The timeline: one physics step over 2,000 discs, the rulers drawn during a cross-fade at 390 x 844 at
# scale 3, the pictures of an answer's 200 new discs, and a frame of the timeline during a pinch-zoom.
murvel_bench(timeline_bench ${CMAKE_CURRENT_SOURCE_DIR}/timeline_bench.cpp DEPS murvel_app)
