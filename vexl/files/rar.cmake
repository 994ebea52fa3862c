# The in-process RAR 2.x reader and the runner of outside programs, with
# their tests, benchmark and fuzz target. Included from this directory's
# CMakeLists.txt.
add_library(vexl_rar STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/rar_reader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/rar_unpack20.cpp)
target_include_directories(vexl_rar PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vexl_rar PUBLIC vexl_posix_io)

add_library(vexl_outside STATIC ${CMAKE_CURRENT_SOURCE_DIR}/outside_program.cpp)
target_include_directories(vexl_outside PUBLIC ${PROJECT_SOURCE_DIR})

vexl_add_test(rar_reader_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/rar_reader_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/rar_unpack20_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/rar_damage_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/rar_test_archive.cpp
  LIBS vexl_rar ZLIB::ZLIB)

if(VEXL_TESTS)
  # Reports its descriptors, ids and working directory for the runner's tests.
  add_executable(outside_probe ${CMAKE_CURRENT_SOURCE_DIR}/tests/outside_probe.cpp)
endif()
vexl_add_test(outside_program_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/outside_program_test.cpp
  LIBS vexl_outside)
if(TARGET outside_program_test)
  target_compile_definitions(outside_program_test PRIVATE OUTSIDE_PROBE_BIN="$<TARGET_FILE:outside_probe>")
  add_dependencies(outside_program_test outside_probe)
endif()

vexl_add_benchmark(rar_unpack20_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/rar_unpack20_bench.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/rar_test_archive.cpp
  LIBS vexl_rar ZLIB::ZLIB)
if(TARGET rar_unpack20_bench)
  target_compile_definitions(rar_unpack20_bench PRIVATE VEXL_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")
endif()

vexl_add_fuzzer(rar_reader_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/rar_reader_fuzz.cpp
  LIBS vexl_rar)
