# Extra links and registrations of the test binary.
# The golden tests read the gzipped expected aggregation files.
find_package(ZLIB REQUIRED)
target_link_libraries(vorn_tests PRIVATE ZLIB::ZLIB)
