# Extra links and registrations of the test binary.
# The golden tests read the gzipped expected aggregation files.
find_package(ZLIB REQUIRED)
target_link_libraries(vorn_tests PRIVATE ZLIB::ZLIB)

# The Windows-path cases: run by .ci/run against the Windows build under Wine
# (tests/windows/run_vorn_wine.sh), not by ctest, since they need the Windows program.
file(GLOB VORN_WINDOWS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/*.cpp)
add_executable(vorn_windows_tests ${VORN_WINDOWS_TEST_SOURCES}
  ${CMAKE_SOURCE_DIR}/tests/driver/run_program.cpp ${CMAKE_SOURCE_DIR}/tests/support/reference_cases.cpp)
target_link_libraries(vorn_windows_tests PRIVATE vorn GTest::gtest GTest::gtest_main ZLIB::ZLIB)
target_compile_definitions(vorn_windows_tests PRIVATE
  VORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  VORN_BINARY_DIR="${CMAKE_BINARY_DIR}")
