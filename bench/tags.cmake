# The tags view: the placeholders of a 10,000-tag index and a page of 64 placed into them (data only), and
# one frame of the tags grid at 390 x 844 at scale 3 while scrolling.
murvel_bench(tags_bench ${CMAKE_CURRENT_SOURCE_DIR}/tags_bench.cpp DEPS murvel_app)
