# Shared build conventions of the toolbox's targets.
#
# Target names: a program as installed (kelvor, yrday, duosig); an installed
# library as its file without lib and .a (timeconv, timeconv_support,
# noisemod); an internal library, never installed, after its folder
# (textio, estimator, datetool, pairstats).

# Warnings and strict floating point for one target, the same for C and C++:
# no fused multiply-adds, so that results do not depend on the instruction
# set the compiler picks.
function(toolbox_defaults target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wpedantic -ffp-contract=off>)
endfunction()

# A static C library as installed: C99 without compiler extensions, its
# source folder on the include path in the build tree and the installed
# include folder after install, the toolbox's warnings, and the maths
# library linked by name (not by path), so that the exported target stays
# portable.
# Usage: toolbox_c_library(<target> [PUBLIC_HEADER <header>])
function(toolbox_c_library target)
  cmake_parse_arguments(ARG "" "PUBLIC_HEADER" "" ${ARGN})
  set_target_properties(${target} PROPERTIES
    C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  if(ARG_PUBLIC_HEADER)
    set_target_properties(${target} PROPERTIES PUBLIC_HEADER ${ARG_PUBLIC_HEADER})
  endif()
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  toolbox_defaults(${target})
  find_library(TOOLBOX_LIBM m)
  if(TOOLBOX_LIBM)
    target_link_libraries(${target} PUBLIC m)
  endif()
endfunction()

# pkg-config files made from templates <name>.pc.in and installed to
# lib/pkgconfig. They are relocatable: a template starts with
#   prefix=${pcfiledir}/@PC_TO_PREFIX@
# (the way from lib/pkgconfig up to the prefix), so the files stay right
# after `cmake --install --prefix <dir>`.
# Usage: toolbox_install_pkgconfig(<templates...> [COMPONENT <component>])
function(toolbox_install_pkgconfig)
  cmake_parse_arguments(ARG "" "COMPONENT" "" ${ARGN})
  file(RELATIVE_PATH PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" PC_TO_PREFIX "${PC_TO_PREFIX}")
  set(files "")
  foreach(template ${ARG_UNPARSED_ARGUMENTS})
    get_filename_component(name "${template}" NAME)
    string(REGEX REPLACE "\\.in$" "" name "${name}")
    configure_file(${template} ${CMAKE_CURRENT_BINARY_DIR}/${name} @ONLY)
    list(APPEND files ${CMAKE_CURRENT_BINARY_DIR}/${name})
  endforeach()
  set(component "")
  if(ARG_COMPONENT)
    set(component COMPONENT ${ARG_COMPONENT})
  endif()
  install(FILES ${files} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig ${component})
endfunction()

# A GoogleTest executable made of the given sources, registered with CTest.
# Usage: toolbox_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# LABELS are CTest labels of all its tests: "slow" marks tests that take
# tens of seconds on two cores, which `ctest -LE slow` leaves out.
function(toolbox_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  toolbox_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  set(labels)
  if(ARG_LABELS)
    set(labels LABELS "${ARG_LABELS}")
  endif()
  # The labels come first: the test discovery splits the environment list
  # into separate words, which must stay last.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ${labels}
               ENVIRONMENT "TOOLBOX_BIN_DIR=${PROJECT_BINARY_DIR}/bin;TOOLBOX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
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

# A test of what an install delivers: the bash script `script`, which
# sources testsupport/postinstall.sh, run with the arguments every such test
# takes: <build dir> <source dir> <toolbox version> <cmake> <libdir> <cc>
# <cc flags>; the flags put the sanitizer runtime on a sanitizer build's
# compile lines.
function(toolbox_postinstall_test name script)
  set(flags "")
  if(TOOLBOX_SANITIZE)
    set(flags "-fsanitize=address,undefined -fno-sanitize-recover=all")
  endif()
  add_test(NAME ${name}
    COMMAND bash ${script} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION}
            ${CMAKE_COMMAND} ${CMAKE_INSTALL_LIBDIR} ${CMAKE_C_COMPILER} "${flags}")
endfunction()
