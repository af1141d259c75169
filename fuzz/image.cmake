murvel_fuzz(image ${CMAKE_CURRENT_LIST_DIR}/image_fuzz.cpp DEPS murvel_gfx)
