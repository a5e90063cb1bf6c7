# Tests of the input, estimation and fit-report stages.
toolbox_gtest(kelvor_fit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_input_readers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_fit_model.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_fit_dense.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_report_lines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reference_dense.cpp
  LIBS estimator testsupport)

# End-to-end runs of the built program.
toolbox_gtest(kelvor_cli_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_cli_kelvor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_cli_bad_input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_cli_sizes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reference_dense.cpp
  LIBS estimator testsupport)
add_dependencies(kelvor_cli_tests kelvor)
