murvel_fuzz(markup ${CMAKE_CURRENT_LIST_DIR}/markup_fuzz.cpp DEPS murvel_app)
