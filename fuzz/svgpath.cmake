murvel_fuzz(svgpath ${CMAKE_CURRENT_LIST_DIR}/svgpath_fuzz.cpp DEPS murvel_app)
