// Runs of the analysis road in the HTML, CSV and XML report formats: the
// report of several files as one document, framed as the batch frames it
// (the HTML log's heading, the XML root element), and the synthetic files
// the format tests use.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "vexl/analysis/report_csv.h"
#include "vexl/analysis/report_html.h"
#include "vexl/analysis/report_xml.h"
#include "vexl/analysis/tests/golden_images.h"
#include "vexl/analysis/tests/known_images.h"
#include "vexl/analysis/tests/road_fixture.h"

namespace format_test {

using vexl_test::bytes;

enum class format { html, csv, xml };

struct named_file {
  bytes data;
  std::string name;  // the name inside the container; the report shows its last part
};

// LoROM, 4 Mbit, whose internal name holds markup, quotes and a comma, and
// whose CRC-32 is the key of "Ren & Stimpy Show, The - Veediots!".
inline bytes markup_named_known(const std::string& internal_name = "&<Name>\"'</File>,") {
  vexl_test::synthetic_rom rom;
  rom.size = 0x80000;
  rom.seed = 14;
  rom.name = internal_name;
  bytes image = vexl_test::build_image(rom);
  road_test::forge_crc(image, 0x06DDBB0Du);
  return image;
}

// The files of one batch run, in order.
inline std::vector<named_file> golden_batch() {
  return {
      {golden_images::lorom_unknown(), "roms/lorom.smc"},
      {golden_images::hirom_known_with_block(), "/some/dir/hirom.swc"},
      {golden_images::bs_cart(), "bs/golden.bs"},
      {markup_named_known(), "dump/Ren & Stimpy <\"V\"> 'caf\xC3\xA9',1.sfc"},
  };
}

// Sets the options of a run; the road's defaults are in place before.
using option_setter = void (*)();
inline void no_more_options() {}
inline void every_digest() {
  options.hash_md5 = options.hash_ripemd = options.hash_sha1 = options.hash_sha256 = 1;
  options.hash_sha512 = options.hash_tiger = options.hash_whirlpool = 1;
}

// The report of the files in one run of the format: for HTML as the log
// file holds it (heading first), for XML inside the root element, for CSV
// with its header row.
inline std::string report_run(format f, const std::vector<named_file>& files, option_setter set = no_more_options) {
  road_test::road road;
  std::string document;
  switch (f) {
    case format::html:
      options.info_mode = info_html;
      use_html_format();
      {
        std::ostringstream heading;
        write_html_log_heading(heading);
        document = heading.str();
      }
      break;
    case format::xml:
      options.info_mode = info_xml;
      use_xml_format();
      {
        std::ostringstream root;
        write_xml_report_begin(root);
        document = root.str();
      }
      break;
    case format::csv:
      options.info_mode = info_csv;
      use_csv_format();
      break;
  }
  set();
  csv_header_pending = true;
  for (const auto& file : files) document += road.run(file.data, file.name).report;
  if (f == format::xml) {
    std::ostringstream root;
    write_xml_report_end(root);
    document += root.str();
  }
  csv_header_pending = true;
  return document;
}

}  // namespace format_test
