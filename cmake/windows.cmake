# Windows specifics of the build (cross-compiled with cmake/mingw-w64-x86_64.cmake): the static
# third-party libraries, the application manifest of both programs, and the zip package.

# The libraries are static: their headers must not declare their functions as DLL imports.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
target_compile_definitions(vorn PUBLIC ZIP_STATIC XML_STATIC)
target_link_libraries(vorn PUBLIC ZLIB::ZLIB)
# Symbols are of no use in the shipped programs.
string(APPEND CMAKE_EXE_LINKER_FLAGS " -s")

set(VORN_MANIFEST_FILE ${CMAKE_SOURCE_DIR}/packaging/windows/run_vorn.manifest)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/manifest.rc.in
  ${CMAKE_BINARY_DIR}/manifest.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/manifest.rc PROPERTIES
  OBJECT_DEPENDS ${VORN_MANIFEST_FILE})
target_sources(run_vorn PRIVATE ${CMAKE_BINARY_DIR}/manifest.rc)

# The package version is the one the review report shows.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/constants/review_report/analysis.hpp _vorn_version_line
  REGEX "VORN_VERSION = \"")
string(REGEX REPLACE ".*VORN_VERSION = \"([^\"]+)\".*" "\\1" VORN_VERSION "${_vorn_version_line}")

# dist/run_vorn-<version>-win64.zip: one folder with both programs, the README, the quick start and
# the sample workbook at the path a run reads by default (testing\...), so that a double-clicked
# run_vorn.exe answered with Enter at every prompt runs on it. The workbook is the one the Linux
# build writes (make windows builds it first).
function(vorn_windows_package)
  target_sources(make_sample PRIVATE ${CMAKE_BINARY_DIR}/manifest.rc)
  set(name run_vorn-${VORN_VERSION}-win64)
  set(stage_root ${CMAKE_BINARY_DIR}/package)
  set(stage ${stage_root}/${name})
  set(zip ${CMAKE_SOURCE_DIR}/dist/${name}.zip)
  set(docs ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/windows/QUICKSTART.txt)
  set(sample ${CMAKE_SOURCE_DIR}/testing/VORN_Template_AY2019-20_test_version_full.xlsx)
  add_custom_command(
    OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage} ${CMAKE_SOURCE_DIR}/dist
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:run_vorn> $<TARGET_FILE:make_sample> ${docs} ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/testing
    COMMAND ${CMAKE_COMMAND} -E copy ${sample} ${stage}/testing
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage_root} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${name}
    DEPENDS run_vorn make_sample ${docs} ${sample}
    COMMENT "Packing ${name}.zip"
    VERBATIM)
  add_custom_target(windows_package ALL DEPENDS ${zip})
endfunction()
