# The files that name the toolbox version outside the build name the project
# version: CITATION.cff (its version field) and CHANGELOG.md (a section for
# it). Run with cmake -DSOURCE_DIR=<source dir> -DVERSION=<project version> -P.
file(STRINGS "${SOURCE_DIR}/CITATION.cff" cff_version REGEX "^version:")
string(REGEX REPLACE "^version:[ \t]*\"?([^\" \t]*)\"?[ \t]*$" "\\1" cff_version "${cff_version}")
if(NOT cff_version STREQUAL VERSION)
  message(FATAL_ERROR "CITATION.cff names version \"${cff_version}\", the project version is ${VERSION}")
endif()

file(STRINGS "${SOURCE_DIR}/CHANGELOG.md" changelog_sections REGEX "^## ")
string(REPLACE "." "\\." version_re "${VERSION}")
if(NOT changelog_sections MATCHES "(^|;)## ${version_re}( |$|;)")
  message(FATAL_ERROR "CHANGELOG.md has no section \"## ${VERSION}\"")
endif()
message(STATUS "CITATION.cff and CHANGELOG.md name version ${VERSION}")
