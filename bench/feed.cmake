# The feed: 5,000 records (125 pages of 40 from memory) into cards and day sections with dedup, against the
# bare JSON parse of the same pages; and one frame of the feed at 390 x 844 at scale 3 while scrolling.
murvel_bench(feed_bench ${CMAKE_CURRENT_SOURCE_DIR}/feed_bench.cpp DEPS murvel_app)
