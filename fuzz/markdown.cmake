murvel_fuzz(markdown ${CMAKE_CURRENT_LIST_DIR}/markdown_fuzz.cpp DEPS murvel_app)
