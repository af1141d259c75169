# The mail card: its first appearance (the backend's answer parsed into the prepared body, cleaned, rendered
# off screen for a feed 390 points wide at scale 3) against its reappearance (the picture kept in the card).
murvel_bench(mail_bench ${CMAKE_CURRENT_SOURCE_DIR}/mail_bench.cpp DEPS murvel_app murvel_backend_lib)
target_compile_definitions(mail_bench PRIVATE MURVEL_SAMPLE_MAIL="${PROJECT_SOURCE_DIR}/tests/app/viewers/fixtures/sample-mail.eml")
