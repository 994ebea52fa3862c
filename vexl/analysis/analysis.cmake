# Image analysis: copier header and own block, interleave repair, internal
# header, checksum and field texts, the report hooks, the report and the
# analysis road that ties them together.
add_library(vexl_analysis STATIC
  ${CMAKE_CURRENT_LIST_DIR}/analyze_rom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/analysis_results.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cartridge_type.cpp
  ${CMAKE_CURRENT_LIST_DIR}/copier_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/header_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interleave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/internal_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rom_checksum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rom_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vexl_header.cpp)
target_include_directories(vexl_analysis PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vexl_analysis PUBLIC vexl_database vexl_digest vexl_state vexl_files vexl_repairs)

vexl_add_test(analysis_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/analyze_rom_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/bad_input_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/copier_header_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/interleave_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/internal_header_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/report_format_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/road_golden_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/synthetic_table_test.cpp
  LIBS vexl_analysis ZLIB::ZLIB)
if(TARGET analysis_tests)
  target_compile_definitions(analysis_tests PRIVATE
    VEXL_ANALYSIS_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/golden")
endif()

vexl_add_benchmark(analysis_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/analysis_bench.cpp
  LIBS vexl_analysis vexl_test_support ZLIB::ZLIB)

vexl_add_fuzzer(analysis_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/analysis_fuzz.cpp
  LIBS vexl_analysis)

# The HTML, CSV and XML report presets.
target_sources(vexl_analysis PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/report_csv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_formats_capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_formats_escape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_html.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_xml.cpp)

vexl_add_test(report_formats_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/report_formats_escape_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/report_formats_golden_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/report_formats_hooks_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/report_formats_parser_test.cpp
  LIBS vexl_analysis)
if(TARGET report_formats_tests)
  target_compile_definitions(report_formats_tests PRIVATE
    VEXL_ANALYSIS_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/golden"
    VEXL_REPORT_ORACLE="${CMAKE_CURRENT_LIST_DIR}/tests/report_formats_oracle.py")
endif()

# Overdump detection, trimming and padding.
target_sources(vexl_analysis PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/overdump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rom_pad.cpp)

vexl_add_test(overdump_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/overdump_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/overdump_road_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/rom_pad_test.cpp
  LIBS vexl_analysis ZLIB::ZLIB)

vexl_add_fuzzer(overdump_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/overdump_fuzz.cpp
  LIBS vexl_analysis)

# -split of the three multi-part carts; their pieces are written by the
# split-part writers of the batch.
target_sources(vexl_analysis PRIVATE ${CMAKE_CURRENT_LIST_DIR}/multipart_cart.cpp)
target_link_libraries(vexl_analysis PUBLIC vexl_split_parts)

# -split as a user meets it: through the vexl program, read back with unzip.
vexl_add_test(multipart_cart_program_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/multipart_cart_program_test.cpp
  LIBS vexl_digest ZLIB::ZLIB)
if(TARGET multipart_cart_program_tests)
  target_compile_definitions(multipart_cart_program_tests PRIVATE VEXL_PROGRAM="$<TARGET_FILE:vexl>")
  add_dependencies(multipart_cart_program_tests vexl)
endif()

vexl_add_test(multipart_cart_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/multipart_cart_test.cpp
  LIBS vexl_analysis)

# Images at the edges of the analysis as a user meets them: through the
# vexl program, CRC-32 values checked with zlib.
vexl_add_test(analysis_program_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/analysis_edges_program_test.cpp
  LIBS ZLIB::ZLIB)
if(TARGET analysis_program_tests)
  target_compile_definitions(analysis_program_tests PRIVATE VEXL_PROGRAM="$<TARGET_FILE:vexl>")
  add_dependencies(analysis_program_tests vexl)
endif()

# The options that rewrite the image, -split among them, over the analysis road.
vexl_add_fuzzer(analysis_rewrite_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/analysis_rewrite_fuzz.cpp
  LIBS vexl_analysis)
