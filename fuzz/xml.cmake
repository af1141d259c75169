murvel_fuzz(xml ${CMAKE_CURRENT_LIST_DIR}/xml_fuzz.cpp DEPS murvel_base)
