# The test program and every test registration: the GoogleTest suites under tests/ and the
# layering check over the sources.
find_package(GTest REQUIRED)
find_package(nlohmann_json REQUIRED)
# The golden tests read the gzipped expected aggregation files.
find_package(ZLIB REQUIRED)

file(GLOB_RECURSE VORN_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
# The Windows-path cases need the Windows program; they are built apart below.
list(FILTER VORN_TEST_SOURCES EXCLUDE REGEX "/tests/windows/")
add_executable(vorn_tests ${VORN_TEST_SOURCES})
target_link_libraries(vorn_tests PRIVATE
  vorn vorn_sample GTest::gtest GTest::gtest_main GTest::gmock nlohmann_json::nlohmann_json
  ZLIB::ZLIB)
target_compile_definitions(vorn_tests PRIVATE
  VORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  VORN_BINARY_DIR="${CMAKE_BINARY_DIR}")
# The tests run the built program and the sample generator, and read the default sample.
add_dependencies(vorn_tests run_vorn make_sample sample_workbook)

include(GoogleTest)
gtest_discover_tests(vorn_tests DISCOVERY_TIMEOUT 120)

# Layering: every include of the sources looks down (scripts/check_layers.sh holds the order), and
# the check catches a planted upward include and a planted include between two stages.
add_test(NAME layers.IncludesLookDown
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check_layers.sh ${CMAKE_SOURCE_DIR}/src)
add_test(NAME layers.PlantedUpwardIncludeFails
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check_layers.sh ${CMAKE_SOURCE_DIR}/tests/layers/upward)
set_tests_properties(layers.PlantedUpwardIncludeFails PROPERTIES
  PASS_REGULAR_EXPRESSION "core/upward.hpp:6: 'core' includes 'driver', a layer above it")
add_test(NAME layers.PlantedSidewaysIncludeFails
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check_layers.sh ${CMAKE_SOURCE_DIR}/tests/layers/sideways)
set_tests_properties(layers.PlantedSidewaysIncludeFails PROPERTIES
  PASS_REGULAR_EXPRESSION
  "aggregator/sideways.hpp:6: 'aggregator' includes 'post_processing', beside it on its layer")

# The Windows-path cases: run by .ci/run against the Windows build under Wine
# (tests/windows/run_vorn_wine.sh), not by ctest, since they need the Windows program.
file(GLOB VORN_WINDOWS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/*.cpp)
add_executable(vorn_windows_tests ${VORN_WINDOWS_TEST_SOURCES}
  ${CMAKE_SOURCE_DIR}/tests/driver/run_program.cpp ${CMAKE_SOURCE_DIR}/tests/support/reference_cases.cpp)
target_link_libraries(vorn_windows_tests PRIVATE vorn GTest::gtest GTest::gtest_main ZLIB::ZLIB)
target_compile_definitions(vorn_windows_tests PRIVATE
  VORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  VORN_BINARY_DIR="${CMAKE_BINARY_DIR}")
