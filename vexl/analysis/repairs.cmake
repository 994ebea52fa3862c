# The fix table behind -fix and -fixable, and the -genset test-file
# generator.
add_library(vexl_repairs STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/fix_table.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/test_set.cpp)
target_include_directories(vexl_repairs PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vexl_repairs PUBLIC vexl_database vexl_files vexl_digest)

vexl_add_test(repairs_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/fix_table_test.cpp
  LIBS vexl_repairs ZLIB::ZLIB)

# Runs the real vexl program, since -genset writes into its current directory.
vexl_add_test(test_set_program_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_set_test.cpp
  LIBS vexl_database ZLIB::ZLIB)
if(TARGET test_set_program_tests)
  target_compile_definitions(test_set_program_tests PRIVATE VEXL_PROGRAM="$<TARGET_FILE:vexl>")
  add_dependencies(test_set_program_tests vexl)
endif()
