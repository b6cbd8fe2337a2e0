# The sample workbook generator's sources and the default input workbook it writes at build time.
set(VORN_SAMPLE_SOURCES
  ${CMAKE_SOURCE_DIR}/tools/make_sample/cohort.cpp
  ${CMAKE_SOURCE_DIR}/tools/make_sample/faults.cpp
  ${CMAKE_SOURCE_DIR}/tools/make_sample/model.cpp
  ${CMAKE_SOURCE_DIR}/tools/make_sample/options.cpp
  ${CMAKE_SOURCE_DIR}/tools/make_sample/workbook.cpp)
add_library(vorn_sample STATIC ${VORN_SAMPLE_SOURCES})
target_include_directories(vorn_sample PUBLIC ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(vorn_sample PUBLIC vorn)

add_executable(make_sample ${CMAKE_SOURCE_DIR}/tools/make_sample.cpp)
target_link_libraries(make_sample PRIVATE vorn_sample)

# A cross build (Windows) makes the generator only; the workbook comes from the Linux build.
if(NOT CMAKE_CROSSCOMPILING)
  set(VORN_SAMPLE_WORKBOOK ${CMAKE_SOURCE_DIR}/testing/VORN_Template_AY2019-20_test_version_full.xlsx)
  add_custom_command(
    OUTPUT ${VORN_SAMPLE_WORKBOOK}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_SOURCE_DIR}/testing
    COMMAND make_sample --year 2019-20 --students 3000 --seed 20192020 --out ${VORN_SAMPLE_WORKBOOK}
    DEPENDS make_sample
    COMMENT "Writing the default sample workbook"
    VERBATIM)
  add_custom_target(sample_workbook ALL DEPENDS ${VORN_SAMPLE_WORKBOOK})
endif()
