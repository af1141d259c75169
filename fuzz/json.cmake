murvel_fuzz(json ${CMAKE_CURRENT_LIST_DIR}/json_fuzz.cpp DEPS murvel_base)
