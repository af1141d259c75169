# The places map: a frame at 390 x 844 at scale 3 while panning with 200 cluster discs, and a region change
# with 500 clusters on the map and 500 new ones in the answer (the diff and the disc pictures).
murvel_bench(places_bench ${CMAKE_CURRENT_SOURCE_DIR}/places_bench.cpp DEPS murvel_app)
