# The fit behind noisefit: a small static library on noisemod and its
# companion, included by this folder's CMakeLists.txt.
add_library(noisefit_core STATIC ${CMAKE_CURRENT_LIST_DIR}/fit.cpp)
target_include_directories(noisefit_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(noisefit_core PUBLIC noisemod_support timeconv timeconv_support)
toolbox_defaults(noisefit_core)

if(BUILD_TESTING)
  toolbox_gtest(noisefit_fit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fit_test.cpp LIBS noisefit_core)
endif()
