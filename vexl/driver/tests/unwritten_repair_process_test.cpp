// A -fix repair exists only in memory until it is written. A file whose
// repair was not written (read-only, its new name taken) still holds the bad
// dump: it is named, kept and compared as that, never as the good dump, so
// the good dump is never deleted as its duplicate and the bad dump never
// takes the good dump's name. Through the real vexl program, over the
// repair pair, every option set that renames, sorts or deletes duplicates,
// the situations that stop the write, and both orders.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"
#include "vexl/analysis/tests/known_images.h"
#include "vexl/driver/tests/program_files.h"
#include "vexl/driver/tests/program_run.h"

using program_test::as_nobody;
using program_test::image_read_by_others;
using program_test::is_root;
using program_test::is_temporary;
using program_test::run_vexl_in;
using program_test::sh;
using program_test::text_bytes;
using vexl_test::bytes;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

// Star Fox 2 with an inaccurate header (CRC-32 1FB1CF76), which -fix
// repairs into the good dump (79F3433D), each behind a copier header of no
// known kind.
struct repair_pair_files {
  bytes bad, good;
  repair_pair_files() {
    vexl_test::synthetic_rom rom;
    rom.size = 0x40000;
    rom.seed = 3;
    const road_test::repair_pair images =
        road_test::repairable_image(vexl_test::build_image(rom), 0x1FB1CF76u, 0x79F3433Du, 0x7FDC);
    bad = vexl_test::with_copier_header(images.bad, vexl_test::copier_kind::unknown);
    good = vexl_test::with_copier_header(images.repaired, vexl_test::copier_kind::unknown);
  }
};

const std::string good_name = "Star Fox 2 (Beta) (J)";

enum class situation {
  writable,    // both dumps can be written
  read_only,   // the bad dump is root's, mode 0444, and the run is nobody's
  name_taken,  // every name the repaired bad dump could take holds other bytes
};

// Every name the bad dump could take when its repair is written, in any of
// the option sets: the good dump's name with each extension, and its own
// stem with each new container's.
const char* const new_names[] = {"Star Fox 2 (Beta) (J).SMC", "Star Fox 2 (Beta) (J).ZIP", "Star Fox 2 (Beta) (J).gz",
                                 "bad.ZIP", "bad.gz", "bad.ZRK"};

struct option_set {
  const char* options;
  bool taken_name_stops_repair;  // the repair is written only under a new name
};

// Each deletes duplicates, by itself or through what it implies.
const option_set option_sets[] = {
    {"-fix -deldup", false},
    {"-fix -rename", false},  // written in place, then renamed
    {"-fix -rename -savetype zip", true},
    {"-fix -rename -savetype gzip", true},
    {"-fix -savetype zip -renext -deldup", true},
    {"-fix -savetype zrk -renext -deldup", true},
    {"-fix -sort region -sortdir out", false},  // every run makes a tree of its own
};

struct holders {
  std::set<std::string> good, bad, temporaries;  // relative to the test's folder
};

// Which files hold which dump, read back by tools other than vexl.
holders survey(const temp_dir& dir, const repair_pair_files& pair) {
  holders h;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const std::string name = std::filesystem::relative(entry.path(), dir.path()).string();
    if (is_temporary(path)) {
      h.temporaries.insert(name);
      continue;
    }
    const bytes image = image_read_by_others(path);
    if (image == pair.good) h.good.insert(name);
    if (image == pair.bad) h.bad.insert(name);
  }
  return h;
}

std::string after(const char* what, const holders& h) {
  std::string text = std::string(what) + ":";
  for (const std::string& n : h.good) text += " good=" + n;
  for (const std::string& n : h.bad) text += " bad=" + n;
  return text;
}

void PrintTo(situation s, std::ostream* out) { *out << static_cast<int>(s); }

class UnwrittenRepair : public ::testing::TestWithParam<situation> {};

TEST_P(UnwrittenRepair, NeverPassesTheBadDumpOffAsTheGoodOne) {
  const situation s = GetParam();
  if (s == situation::read_only && !is_root()) GTEST_SKIP() << "needs root to make a file nobody can write";
  const repair_pair_files pair;
  for (const option_set& set : option_sets) {
    for (const bool bad_first : {true, false}) {
      const std::string files = bad_first ? "c/bad.smc c/good.smc" : "c/good.smc c/bad.smc";
      SCOPED_TRACE(std::string("vexl ") + set.options + " " + files);
      temp_dir dir;
      const std::string c = dir.file("c");
      sh("mkdir " + shell_quote(c));
      write_file(c + "/bad.smc", pair.bad);
      write_file(c + "/good.smc", pair.good);
      if (s == situation::name_taken)
        for (const char* name : new_names) write_file(c + "/" + name, text_bytes("unrelated"));
      std::string prefix;
      if (s == situation::read_only) {
        // Folders nobody may write in, holding root's dumps: only the bad
        // one cannot be written.
        chmod(dir.path().c_str(), 0777);
        chmod(c.c_str(), 0777);
        chmod((c + "/bad.smc").c_str(), 0444);
        chmod((c + "/good.smc").c_str(), 0666);
        prefix = as_nobody;
      }
      // Sort trees go beside the collection.
      const auto r = run_vexl_in(dir.path(), std::string(set.options) + " " + files, prefix);
      EXPECT_EQ(r.status, 0) << r.err;
      const holders h = survey(dir, pair);
      const std::string seen = after("left", h) + "\n" + r.out + r.err;

      // The good dump is never lost, and is kept once.
      EXPECT_EQ(h.good.size(), 1u) << seen;
      EXPECT_EQ(h.temporaries, std::set<std::string>{}) << seen;
      const bool repair_written =
          s == situation::writable || (s == situation::name_taken && !set.taken_name_stops_repair);
      if (repair_written) {
        EXPECT_EQ(h.bad, std::set<std::string>{}) << seen;
      } else {
        // The bad dump is still there, under its own name, never under the
        // good dump's.
        EXPECT_EQ(h.bad.size(), 1u) << seen;
        for (const std::string& name : h.bad) {
          EXPECT_EQ(std::filesystem::path(name).filename(), "bad.smc") << seen;
          EXPECT_EQ(name.find(good_name), std::string::npos) << seen;
        }
      }
      if (s == situation::name_taken) {
        for (const char* name : new_names) EXPECT_EQ(read_file(c + "/" + name), text_bytes("unrelated")) << name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Situations, UnwrittenRepair,
                         ::testing::Values(situation::writable, situation::read_only, situation::name_taken),
                         [](const ::testing::TestParamInfo<situation>& info) {
                           switch (info.param) {
                             case situation::writable:
                               return "BothWritable";
                             case situation::read_only:
                               return "BadDumpReadOnly";
                             case situation::name_taken:
                               return "NewNameTaken";
                           }
                           return "";
                         });

}  // namespace
