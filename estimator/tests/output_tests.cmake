# Tests of the output stage: site files, pole records, relative poles, and
# whole runs of the built program (round trips through the pole files).
toolbox_gtest(kelvor_output_tests
  SOURCES
    test_polecalc.cpp
    test_relpole.cpp
    test_output_sites.cpp
    test_output_errors.cpp
    test_roundtrip.cpp
  LIBS estimator testsupport)
add_dependencies(kelvor_output_tests kelvor)

# Speed of the output stage at full capacity (not a test; run by hand).
if(TOOLBOX_BENCHMARKS AND benchmark_FOUND)
  add_executable(kelvor_output_bench test_output_bench.cpp)
  toolbox_defaults(kelvor_output_bench)
  target_link_libraries(kelvor_output_bench PRIVATE estimator testsupport benchmark::benchmark)
endif()
