# The ROM compare tool behind -fc, -fcc and -fcplain.
add_library(vexl_compare STATIC
  ${CMAKE_CURRENT_LIST_DIR}/rom_compare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rom_compare_image.cpp)
target_include_directories(vexl_compare PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vexl_compare PUBLIC vexl_analysis vexl_files)

vexl_add_test(compare_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/rom_compare_test.cpp
  LIBS vexl_compare ZLIB::ZLIB)

# The same cases as a user meets them: through the vexl program.
vexl_add_test(compare_program_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/rom_compare_program_test.cpp
  LIBS ZLIB::ZLIB)
if(TARGET compare_program_tests)
  target_compile_definitions(compare_program_tests PRIVATE VEXL_PROGRAM="$<TARGET_FILE:vexl>")
  add_dependencies(compare_program_tests vexl)
endif()
