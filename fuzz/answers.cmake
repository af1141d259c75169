murvel_fuzz(answers ${CMAKE_CURRENT_LIST_DIR}/answers_fuzz.cpp DEPS murvel_app)
