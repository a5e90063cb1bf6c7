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

# The toolbox version, the project version, handed to a program's sources as
# the string TOOLBOX_VERSION (printed by --version).
function(toolbox_version target)
  target_compile_definitions(${target} PRIVATE TOOLBOX_VERSION="${PROJECT_VERSION}")
endfunction()

# Installs manual pages kept as roff source beside the code, each into the
# section its file name ends in: kelvor.1 to share/man/man1, timeconv.3 to
# share/man/man3.
# Usage: toolbox_install_man(<page files...>)
function(toolbox_install_man)
  foreach(page ${ARGN})
    if(NOT IS_ABSOLUTE "${page}")
      set(page "${CMAKE_CURRENT_SOURCE_DIR}/${page}")
    endif()
    if(NOT page MATCHES "\\.([1-9])$")
      message(FATAL_ERROR "toolbox_install_man: ${page} does not end in a section number")
    endif()
    install(FILES "${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${CMAKE_MATCH_1}")
  endforeach()
endfunction()
