# The built-in dump database (tables made by tools/make_rom_database.py),
# its lookups and text helpers, and the listings and self-checks over it.
add_library(vexl_database STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/rom_database.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/database_tables.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/database_view.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/database_listings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/database_checks.cpp)
target_include_directories(vexl_database PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vexl_database PUBLIC vexl_digest)

vexl_add_test(database_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/rom_database_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/database_listings_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/database_checks_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/database_names_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/database_generator_test.cpp
  LIBS vexl_database)
