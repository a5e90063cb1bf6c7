# Shared build conventions of the toolbox's targets.

# Warnings and strict floating point for one target: no fused multiply-adds,
# so that results do not depend on the instruction set the compiler picks.
function(toolbox_defaults target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -ffp-contract=off>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -ffp-contract=off>)
endfunction()

# A GoogleTest executable made of the given sources, registered with CTest.
# Usage: toolbox_gtest(<name> SOURCES <files...> LIBS <targets...>)
function(toolbox_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  toolbox_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TOOLBOX_BIN_DIR=${PROJECT_BINARY_DIR}/bin;TOOLBOX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
