// The RAR reader's process-wide working record, shared by the archive walk
// and the RAR 2.0 decoder. Internal to the reader; callers use rar_reader.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr std::uint32_t rar_window_size = 0x100000;
constexpr std::uint32_t rar_window_mask = rar_window_size - 1;
constexpr std::uint32_t rar_input_size = 8192;
// Zero bytes behind the input buffer: a bit peek never leaves the array,
// even while decoding runs over the end of damaged data.
constexpr std::uint32_t rar_input_slack = 16;
constexpr std::uint32_t rar_max_name = 259;

// File-header flag bits.
constexpr std::uint16_t rar_flag_solid_continue = 0x0010;
constexpr std::uint16_t rar_flag_data_follows = 0x8000;
// Main-header flag bit of a solid archive.
constexpr std::uint16_t rar_main_flag_solid = 0x0008;

struct rar_main_header {
  std::uint16_t crc;
  std::uint8_t type;
  std::uint16_t flags;
  std::uint16_t header_size;
};

// Fixed 32-byte part of a block header, decoded as a file header.
struct rar_file_header {
  std::uint16_t crc;
  std::uint8_t type;
  std::uint16_t flags;
  std::uint16_t header_size;
  std::uint32_t pack_size;
  std::uint32_t unp_size;
  std::uint8_t host_os;
  std::uint32_t file_crc;
  std::uint32_t file_time;
  std::uint8_t unp_ver;
  std::uint8_t method;
  std::uint16_t name_size;
  std::uint32_t attributes;
};

// Canonical Huffman table; symbol lists are sized for the largest table.
struct rar20_decode_table {
  std::uint32_t symbol_count;
  std::uint32_t limits[16];
  std::uint32_t starts[16];
  std::uint32_t symbols[298];
};

struct rar20_audio_channel {
  int k1, k2, k3, k4, k5;
  int d1, d2, d3, d4;
  int last_delta;
  std::uint32_t error_sums[11];
  std::uint32_t byte_count;
  unsigned last_byte;
};

struct rar20_decoder_state {
  std::uint32_t unpack_pos;
  std::uint32_t flushed_pos;
  // Bytes written into the window since it was last cleared (at most its
  // size): writes run on from position 0, so clearing needs no more.
  std::uint32_t window_used;
  unsigned char input_buffer[rar_input_size + rar_input_slack];
  std::uint32_t in_pos;
  std::uint32_t in_bit;
  std::uint32_t in_end;
  // Bytes of real packed data in input_buffer; in_end follows the
  // decoder's own rule and can be smaller. Used to stop decoding that runs
  // past the end of the data.
  std::uint32_t in_valid;
  bool input_ended;
  rar20_decode_table bit_length_table;
  rar20_decode_table literal_table;
  rar20_decode_table distance_table;
  rar20_decode_table repeat_length_table;
  rar20_decode_table audio_tables[4];
  unsigned char old_lengths[1028];
  std::uint32_t recent_distances[4];
  std::uint32_t recent_index;
  std::uint32_t last_distance;
  std::uint32_t last_length;
  bool audio_mode;
  std::uint32_t channel_count;
  std::uint32_t current_channel;
  int channel_delta;
  rar20_audio_channel channels[4];
};

struct rar_reader_state {
  std::FILE* archive_file;
  std::int64_t archive_size;
  unsigned char marker[7];
  rar_main_header main_header;
  rar_file_header file_header;
  char current_name[rar_max_name + 1];
  std::int64_t block_start;
  std::int64_t next_block;
  std::string wanted_name;
  std::int64_t wanted_index;   // the wanted member's place in the walk; -1: wanted by name
  std::string archive_path;
  unsigned char* window;
  unsigned char* out_buffer;
  std::uint32_t out_capacity;  // bytes allocated for out_buffer so far
  std::uint32_t* out_size;
  bool out_failed;             // out_buffer could not grow: the extraction fails
  std::uint32_t packed_left;
  std::int64_t unpacked_left;
  bool is_wanted;
  rar20_decoder_state decoder;
};

extern rar_reader_state rar_state;

// Reads up to n bytes of the current member's packed data, never more than
// packed_left, which it lowers by the bytes read.
std::uint32_t rar_read_packed(unsigned char* dest, std::uint32_t n);

// Makes room in out_buffer for `total` bytes (never above the member's
// unpacked size); false when memory runs out.
bool rar_reserve_output(std::uint32_t total);

// Decodes the current member (RAR 2.0 method) into the window, delivering
// its bytes into out_buffer when is_wanted is set.
void rar20_unpack(unsigned char* window);

// Clears the window, positions, match history and predictors for a member
// that does not continue a solid stream; the tables it reads next replace
// the old ones.
void rar20_reset_state(unsigned char* window);
