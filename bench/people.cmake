# The people view: a page of 64 merged into a 5,000-person index of placeholders (data only), and one frame
# of the people grid at 390 x 844 at scale 3 while scrolling.
murvel_bench(people_bench ${CMAKE_CURRENT_SOURCE_DIR}/people_bench.cpp DEPS murvel_app)
