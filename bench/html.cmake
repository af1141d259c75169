# Off-screen render of a typical HTML mail (30 KB, tables, styles, two inline images) against decoding its two
# images alone.
murvel_bench(html_bench ${CMAKE_CURRENT_SOURCE_DIR}/html_bench.cpp DEPS murvel_app)
target_compile_definitions(html_bench PRIVATE MURVEL_SAMPLE_MAIL="${PROJECT_SOURCE_DIR}/tests/app/viewers/fixtures/sample-mail.eml")
