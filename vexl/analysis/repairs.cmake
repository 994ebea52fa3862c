# The fix table behind -fix and -fixable, and the -genset test-file
# generator.
add_library(vexl_repairs STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/fix_table.cpp)
target_include_directories(vexl_repairs PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vexl_repairs PUBLIC vexl_database vexl_files vexl_digest)

vexl_add_test(repairs_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/fix_table_test.cpp
  LIBS vexl_repairs ZLIB::ZLIB)
