# Frame pacing in the application's real window under Xvfb, driven through XTEST (the end-to-end test's
# driver). A program run by hand, not a Google Benchmark.
find_package(X11 QUIET)
if(X11_FOUND AND X11_Xtst_FOUND)
  set(window_driver ${PROJECT_SOURCE_DIR}/tests/app/window)
  murvel_bench(window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp ${window_driver}/WindowSession.cpp
               ${window_driver}/FrameLog.cpp ${window_driver}/XDisplay.cpp DEPS murvel_backend_lib X11::X11 X11::Xtst)
  target_include_directories(window_bench PRIVATE ${window_driver} ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(window_bench PROPERTIES UNITY_BUILD OFF)
  target_compile_definitions(window_bench PRIVATE MURVEL_APP_BINARY="$<TARGET_FILE:murvel>"
                                                  MURVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(window_bench murvel)
endif()
