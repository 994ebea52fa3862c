// Runs analyze_rom on a file placed in the shared ROM buffer, with the
// report, the messages, the -modint prompt and its answer captured, and
// every global the road reads put back afterwards.
#pragma once

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "vexl/analysis/analyze_rom.h"
#include "vexl/analysis/report_format.h"
#include "vexl/driver/global_state.h"
#include "vexl/files/load_buffer.h"

namespace road_test {

using bytes = std::vector<unsigned char>;

struct outcome {
  analysis_result result = analysis_unchanged;
  rom_file file;         // as the road left it
  bytes data;            // file.size bytes from the buffer start
  std::string report;    // info_stream
  std::string messages;  // message_stream
  std::string prompt;    // standard output
};

// One shared buffer of max + 512 bytes, as the batch set-up allocates it.
class road {
 public:
  explicit road(std::uint32_t max = default_max_rom_size)
      : saved_options_(options), saved_max_(max_rom_size), saved_info_(info_stream),
        saved_messages_(message_stream), saved_show_(show_report), saved_format_(info_format),
        saved_buffer_(load_buffer), saved_rom_buffer_(rom_buffer) {
    options = option_record{};
    options.info_mode = info_text;
    max_rom_size = max;
    show_report = 1;
    rom_buffer = new unsigned char[max + 512];
    load_buffer = {rom_buffer, max + 512};
  }
  ~road() {
    delete[] rom_buffer;
    rom_buffer = saved_rom_buffer_;
    load_buffer = saved_buffer_;
    options = saved_options_;
    max_rom_size = saved_max_;
    info_stream = saved_info_;
    message_stream = saved_messages_;
    show_report = saved_show_;
    info_format = saved_format_;
  }
  road(const road&) = delete;
  road& operator=(const road&) = delete;

  // `typed` is what standard input holds; nullptr for an empty input.
  outcome run(const bytes& file, const std::string& name = "roms/test.smc", const char* typed = nullptr) {
    std::copy(file.begin(), file.end(), rom_buffer);
    outcome o;
    o.file.file_name = name;
    o.file.inner_name = name;
    o.file.size = static_cast<std::uint32_t>(file.size());
    o.file.type = container_type::uncompressed;
    o.file.data = rom_buffer;
    o.result = run_on(o.file, typed, o);
    o.data.assign(rom_buffer, rom_buffer + o.file.size);
    return o;
  }

  // The road on a rom_file as it is (data anywhere).
  static analysis_result run_on(rom_file& file, const char* typed, outcome& o) {
    std::ostringstream report, messages, prompt;
    std::istringstream input(typed ? typed : "");
    info_stream = &report;
    message_stream = &messages;
    std::streambuf* const cin_buffer = std::cin.rdbuf(input.rdbuf());
    std::streambuf* const cout_buffer = std::cout.rdbuf(prompt.rdbuf());
    const std::ios_base::iostate cin_state = std::cin.rdstate();
    std::cin.clear();
    const analysis_result result = analyze_rom(file);
    std::cin.rdbuf(cin_buffer);
    std::cin.clear(cin_state);
    std::cout.rdbuf(cout_buffer);
    o.report = report.str();
    o.messages = messages.str();
    o.prompt = prompt.str();
    return result;
  }

 private:
  option_record saved_options_;
  std::uint32_t saved_max_;
  std::ostream* saved_info_;
  std::ostream* saved_messages_;
  std::uint8_t saved_show_;
  info_format_table saved_format_;
  loader_buffer saved_buffer_;
  unsigned char* saved_rom_buffer_;
};

// The (label, value) lines of a one-field-per-line report, in order;
// section titles come as ("--", title).
inline std::vector<std::pair<std::string, std::string>> report_fields(const std::string& report) {
  std::vector<std::pair<std::string, std::string>> fields;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '-') {
      const auto first = line.find_first_not_of('-'), last = line.find_last_not_of('-');
      fields.emplace_back("--", first == std::string::npos ? "" : line.substr(first, last - first + 1));
      continue;
    }
    const auto colon = line.find(": ");
    if (colon == std::string::npos) {
      fields.emplace_back("", line.substr(line.find_first_not_of(' ')));  // an "Error" row
      continue;
    }
    const auto start = line.find_first_not_of(' ');
    fields.emplace_back(line.substr(start, colon - start), line.substr(colon + 2));
  }
  return fields;
}

// The first value under `label` after the section `section`, or "(none)".
inline std::string field(const std::string& report, const std::string& section, const std::string& label) {
  bool in_section = false;
  for (const auto& f : report_fields(report)) {
    if (f.first == "--") {
      in_section = f.second == section;
      continue;
    }
    if (in_section && f.first == label) return f.second;
  }
  return "(none)";
}

}  // namespace road_test
