murvel_fuzz(mail ${CMAKE_CURRENT_LIST_DIR}/mail_fuzz.cpp DEPS murvel_app)
murvel_fuzz(vcard ${CMAKE_CURRENT_LIST_DIR}/vcard_fuzz.cpp DEPS murvel_app)
