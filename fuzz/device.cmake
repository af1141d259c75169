murvel_fuzz(vcardfile ${CMAKE_CURRENT_LIST_DIR}/vcardfile_fuzz.cpp DEPS murvel_device)
murvel_fuzz(icalendar ${CMAKE_CURRENT_LIST_DIR}/icalendar_fuzz.cpp DEPS murvel_device)
murvel_fuzz(gpx ${CMAKE_CURRENT_LIST_DIR}/gpx_fuzz.cpp DEPS murvel_device)
murvel_fuzz(exif ${CMAKE_CURRENT_LIST_DIR}/exif_fuzz.cpp DEPS murvel_device)
