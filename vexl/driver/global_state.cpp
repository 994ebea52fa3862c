#include "vexl/driver/global_state.h"

#include <cstdlib>
#include <iostream>

option_record options{};
std::uint32_t max_rom_size = default_max_rom_size;
std::uint8_t by_extension = 1;
std::ostream* info_stream = &std::cout;
std::ostream* message_stream = &std::cerr;
std::uint8_t show_report = 1;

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
void release(T*& buffer) {
  delete[] buffer;
  buffer = nullptr;
}
}  // namespace

void exit_program(int status) {
  release(rom_buffer);
  release(new_name_buffer);
  release(start_dir);
  release(walk_dir);
  release(sort_dir);
  release(split_dir);
  std::exit(status);
}
