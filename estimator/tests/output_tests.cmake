# Tests of the output stage: site files, pole records, relative poles, and
# whole runs of the built program (round trips through the pole files).
toolbox_gtest(kelvor_output_tests
  SOURCES
    test_polecalc.cpp
    test_relpole.cpp
    test_output_sites.cpp
    test_output_errors.cpp
    test_roundtrip.cpp
  LIBS kelvor_core)
