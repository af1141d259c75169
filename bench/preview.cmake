# The photo pager showing a 12-megapixel JPEG from disk, and a PDF page drawn for the document preview, both at
# 390 x 844 points and scale 3.
murvel_bench(preview_bench ${CMAKE_CURRENT_LIST_DIR}/preview_bench.cpp DEPS murvel_app)
