/*
 * Runs one whole batch. set_up_batch picks the report format and creates the outputs the options
 * ask for: the sort root, the split directory, the save-rename script, the list file and the log
 * file. It also points the loaders at one shared image buffer. Each path is then processed, read
 * either from standard input or from argv, followed by the directories queued by a recursive walk.
 * finish_batch writes the list and the report closing and ends the process. An interrupt stops the
 * path loop and the walk but still reaches finish_batch.
 */
#include "vexl/driver/batch.h"

#include <iostream>
#include <string>
#include <vector>

#include "vexl/analysis/database_listings.h"
#include "vexl/analysis/internal_header.h"
#include "vexl/analysis/report_csv.h"
#include "vexl/analysis/report_format.h"
#include "vexl/analysis/report_html.h"
#include "vexl/analysis/report_xml.h"
#include "vexl/digest/path_helpers.h"
#include "vexl/digest/time_text.h"
#include "vexl/driver/batch_output.h"
#include "vexl/driver/directory_walk.h"
#include "vexl/driver/exit_status.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/interrupt_guard.h"
#include "vexl/driver/path_lines.h"
#include "vexl/driver/pipeline.h"
#include "vexl/driver/rename_in_place.h"
#include "vexl/driver/sort_tree.h"
#include "vexl/driver/version.h"
#include "vexl/files/load_buffer.h"

namespace {

constexpr std::size_t name_buffer_size = 65536;

void set_up_batch() {
  switch (options.info_mode) {
    case info_field_lines:
      use_info2_format();
      break;
    case info_html:
      use_html_format();
      break;
    case info_xml:
      use_xml_format();
      break;
    case info_csv:
      use_csv_format();
      break;
    default:
      break;
  }

  // The buffer is zero-filled, so it starts as an empty text.
  if (options.rename) new_name_buffer = new char[name_buffer_size]();

  rename_hook = rename_in_place;
  if (options.sort_flags != 0) {
    make_sort_root();
    // Sorting replaces the in-place rename, so the sort root has to exist before the first file is
    // handled.
    rename_hook = sort_into_directories;
  }
  if (options.split) make_split_dir();
  if (options.save_renames) open_saveren_script();

  if (options.list) {
    open_list_file();
    std::cerr << "\n Started on " << current_time_text() << "\n Scanning ROMs, please wait..." << std::flush;
    if (options.info_mode == info_none) {
      // A list run without a report format is quiet.
      message_stream = &null_sink();
      show_report = 0;
    } else if (!options.log_info) {
      std::cerr << "\n" << std::endl;
    }
  }

  // This one buffer serves every file of the batch.
  rom_buffer = new unsigned char[max_rom_size + 512];
  load_buffer.data = rom_buffer;
  load_buffer.capacity = max_rom_size + 512;
  size_check = rom_size_plausible;

  // The log file takes over standard output, so from here on messages go to the null sink.
  if (options.log_info) {
    message_stream = &null_sink();
    open_log_file();
  }
  // The XML opening is written once, before any file, and finish_batch writes the matching close.
  if (options.info_mode == info_xml) write_xml_report_begin(*info_stream);
  // start_dir is where the walk returns after each queued directory.
  if (options.recurse) start_dir = current_dir();
}

void progress_done() {
  // With paths read from standard input, each handled path is followed by a progress line on
  // standard output.
  if (options.stdin_filenames) std::cout << "KP: value\n" << std::flush;
}

[[noreturn]] void finish_batch() {
  if (options.list) {
    std::cerr << "  Done.\n Generating list file, please wait...";
    write_found_list(list_file(), options.list_by_count != 0);
    close_list_file();
    std::cerr << "  Done.\n\n Finished at " << current_time_text() << std::endl;
  }
  if (options.info_mode == info_xml) write_xml_report_end(*info_stream);
  std::cout.flush();
  close_batch_outputs();
  run_time_report(start_time);
  // exit_program ends the process here, which is why run_batch never returns.
  exit_program(exit_ok);
}

}  // namespace

void run_batch(int argc, char* argv[], int first_path) {
  set_up_batch();

  if (options.stdin_filenames) {
    for (const std::string& path : read_path_lines()) {
      if (interrupted()) break;
      process_path(path);
      progress_done();
    }
  } else {
    for (int i = first_path; i < argc; ++i) {
      if (interrupted()) break;
      process_path(argv[i]);
    }
  }
  walk_queued_directories();

  finish_batch();
}
