/*
 * Defines the process-wide settings with their defaults: report to standard output, messages to
 * standard error, no rename hook. It also holds the buffers that exit_program frees before it ends
 * the process.
 */
#include "vexl/driver/global_state.h"

#include <cstdlib>
#include <iostream>

option_record options{};
std::uint32_t max_rom_size = default_max_rom_size;
std::uint8_t by_extension = 1;
std::ostream* info_stream = &std::cout;
std::ostream* message_stream = &std::cerr;
std::uint8_t show_report = 1;
rename_action rename_hook = nullptr;

unsigned char* rom_buffer = nullptr;
char* new_name_buffer = nullptr;
char* start_dir = nullptr;
char* walk_dir = nullptr;
char* sort_dir = nullptr;
char* split_dir = nullptr;
std::ostream* saveren_stream = nullptr;
std::deque<std::string> dir_queue;
std::time_t start_time = 0;

namespace {
template <typename T>
int release(T*& buffer) {
  if (buffer == nullptr) return 0;
  delete[] buffer;
  buffer = nullptr;
  return 1;
}
}  // namespace

int release_global_buffers() {
  int released = release(rom_buffer);
  released += release(new_name_buffer);
  released += release(start_dir);
  released += release(walk_dir);
  released += release(sort_dir);
  released += release(split_dir);
  return released;
}

void exit_program(int status) {
  release_global_buffers();
  std::exit(status);
}
