// The program frame in-process: the last-resort handlers, the interrupt
// guard, and the road from the arguments to the batch. Each case that ends
// the process runs in a forked child.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "vexl/driver/entry_point.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/help_text.h"
#include "vexl/driver/interrupt_guard.h"
#include "vexl/driver/program_main.h"
#include "vexl/driver/tests/child_process.h"

namespace {

using driver_test::child_outcome;
using driver_test::run_in_child;

std::vector<char*> argv_of(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (auto& w : words) pointers.push_back(&w[0]);
  pointers.push_back(nullptr);
  return pointers;
}

// Runs body through the entry point with the given arguments, in a child.
child_outcome run_entry(program_body body, std::vector<std::string> words = {"vexl"}) {
  return run_in_child([&] {
    auto argv = argv_of(words);
    run_entry_point(body, static_cast<int>(words.size()), argv.data());
  });
}

TEST(EntryPoint, AllocationFailureEndsWithOutOfRamAndStatusOne) {
  const auto outcome = run_entry([](int, char**) {
    rom_buffer = new unsigned char[1024];  // released on the way out
    throw std::bad_alloc();
  });
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.err, "Out of RAM.  :-(");  // no line end
  EXPECT_EQ(outcome.out, "");
}

TEST(EntryPoint, AnyOtherExceptionEndsWithStatusFive) {
  const program_body bodies[] = {
      [](int, char**) { throw std::runtime_error("x"); },
      [](int, char**) { throw 7; },  // the file layer throws plain codes
      [](int, char**) { std::vector<int>().at(3); },
  };
  for (auto body : bodies) {
    const auto outcome = run_entry(body);
    EXPECT_EQ(outcome.exit_status, 5);
    EXPECT_EQ(outcome.err, "Unknown problem has occured");
    EXPECT_EQ(outcome.out, "");
  }
}

TEST(EntryPoint, PlannedExitKeepsItsStatus) {
  const auto outcome = run_entry([](int, char**) {
    std::cout << "done";
    exit_program(2);
  });
  EXPECT_EQ(outcome.exit_status, 2);
  EXPECT_EQ(outcome.out, "done");  // flushed on the way out
  EXPECT_EQ(outcome.err, "");
}

// exit_program releases what was allocated, each buffer once, whatever was
// released before: a second release of one buffer aborts the process
// (the allocator's double-free check, or the sanitizer's).
TEST(GlobalBuffers, ExitReleasesEachAllocatedBufferOnce) {
  const std::function<void()> bodies[] = {
      [] { exit_program(2); },
      [] {
        rom_buffer = new unsigned char[max_rom_size + 512];
        new_name_buffer = new char[65536];
        start_dir = new char[8];
        walk_dir = new char[8];
        sort_dir = new char[8];
        split_dir = new char[8];
        exit_program(2);
      },
      [] {
        rom_buffer = new unsigned char[max_rom_size + 512];
        start_dir = new char[8];
        sort_dir = new char[8];
        release_global_buffers();  // what it released must not be released again
        new_name_buffer = new char[65536];
        exit_program(2);
      },
  };
  for (const auto& body : bodies) {
    const auto outcome = run_in_child(body);
    EXPECT_EQ(outcome.signal, 0) << outcome.err;
    EXPECT_EQ(outcome.exit_status, 2) << outcome.err;
  }
}

TEST(InterruptGuard, SignalsAreRecordedNotActedOn) {
  const auto outcome = run_in_child([] {
    interrupt_guard guard;
    std::raise(SIGINT);
    std::raise(SIGINT);  // a repeated signal is recorded again
    std::cout << "alive " << interrupted() << " " << interrupted_signal << "\n";
    std::raise(SIGTERM);  // the last one wins
    std::cout << "alive " << interrupted() << " " << interrupted_signal << "\n";
    exit_program(0);  // a planned exit: no re-raise
  });
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.out, "alive 1 2\nalive 1 15\n");
}

TEST(InterruptGuard, NothingRecordedBeforeArming) {
  EXPECT_FALSE(interrupted());
  const auto outcome = run_in_child([] { std::raise(SIGINT); });
  EXPECT_EQ(outcome.signal, SIGINT);
}

TEST(InterruptGuard, DisarmingRestoresDefaultsAndReraisesTheRecordedSignal) {
  // No signal recorded: the exception reaches the handlers of main as usual.
  auto outcome = run_entry([](int, char**) {
    interrupt_guard guard;
    throw std::runtime_error("x");
  });
  EXPECT_EQ(outcome.exit_status, 5);
  EXPECT_EQ(outcome.err, "Unknown problem has occured");

  // After disarming, SIGINT has its default action again.
  outcome = run_in_child([] {
    try {
      interrupt_guard guard;
      throw 1;
    } catch (int) {
    }
    std::raise(SIGINT);
  });
  EXPECT_EQ(outcome.signal, SIGINT);

  // A recorded SIGTERM, then an allocation failure: the process ends by
  // SIGTERM and the out-of-memory text is not written.
  outcome = run_entry([](int, char**) {
    interrupt_guard guard;
    std::raise(SIGTERM);
    throw std::bad_alloc();
  });
  EXPECT_EQ(outcome.signal, SIGTERM);
  EXPECT_EQ(outcome.err, "");
}

// A batch that shows what it was handed and ends the run.
void reporting_batch(int argc, char** argv, int first_path) {
  std::cout << "batch from " << first_path << " of " << argc << ":";
  for (int i = first_path; i < argc; ++i) std::cout << " " << argv[i];
  std::cout << " recurse=" << int(options.recurse) << " guarded=";
  std::raise(SIGINT);  // kills the child unless the guard is armed
  std::cout << interrupted() << "\n";
  exit_program(0);
}

std::string banner() {
  std::ostringstream out;
  write_banner(out);
  return out.str();
}

TEST(ProgramMain, NoArgumentsShowsHelpWithoutReachingTheBatch) {
  const auto outcome = run_entry([](int argc, char** argv) { program_main(argc, argv, reporting_batch); });
  std::ostringstream help;
  write_help(help);
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.out, help.str());  // the batch set-up, which allocates the buffers, never ran
  EXPECT_EQ(outcome.err, banner());
}

TEST(ProgramMain, OptionsThenTheBatchUnderTheGuard) {
  const auto outcome = run_entry([](int argc, char** argv) { program_main(argc, argv, reporting_batch); },
                                 {"vexl", "-r", "a.smc", "-rename"});
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.out, "batch from 2 of 4: a.smc -rename recurse=1 guarded=1\n");
  EXPECT_EQ(outcome.err, banner());
}

TEST(ProgramMain, OptionErrorsAndOneShotModesNeverReachTheBatch) {
  const struct {
    std::vector<std::string> words;
    int status;
    const char* out_start;
  } cases[] = {
      {{"vexl", "-sortdir"}, 4, "You need to specify a directory after -sortdir.\n"},
      {{"vexl", "-sort", "bogus"}, 4, "'bogus' is not a valid sort parameter.\n"},
      {{"vexl", "-savetype"}, 0, "After -savetype specify one of the following:\n"},
      {{"vexl", "-credits"}, 0, "\n\nQuarn's SNES ROM Tools v3.4\n"},
      {{"vexl", "-fixable", "x"}, 0, "Roms fixable by this version of VEXL:\n"},
  };
  for (const auto& c : cases) {
    const auto outcome =
        run_entry([](int argc, char** argv) { program_main(argc, argv, reporting_batch); }, c.words);
    EXPECT_EQ(outcome.exit_status, c.status) << c.words[1];
    EXPECT_EQ(outcome.out.rfind(c.out_start, 0), 0u) << c.words[1] << ": " << outcome.out;
    EXPECT_EQ(outcome.out.find("batch"), std::string::npos) << c.words[1];
    EXPECT_EQ(outcome.err, banner()) << c.words[1];
  }
}

TEST(ProgramMain, EscapingExceptionFromTheBatchReraisesARecordedSignal) {
  const auto outcome = run_entry(
      [](int argc, char** argv) {
        program_main(argc, argv, [](int, char**, int) {
          std::raise(SIGTERM);
          throw std::bad_alloc();
        });
      },
      {"vexl", "a.smc"});
  EXPECT_EQ(outcome.signal, SIGTERM);
  EXPECT_EQ(outcome.err, banner());
}

}  // namespace
