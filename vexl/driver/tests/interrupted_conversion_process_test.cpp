// A change of container killed after the new file has its final name but
// before the old one is removed: the next run finds its own conversion
// under that name, removes the old file and says so, and a run after that
// changes nothing. Anything else under the final name stays as it is; an
// old name that cannot be removed is reported as such. Through the real
// vexl program; archives are checked with unzip.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"
#include "vexl/driver/tests/program_files.h"
#include "vexl/driver/tests/program_run.h"
#include "vexl/driver/tests/strace_kill.h"

using program_test::as_nobody;
using program_test::err_with;
using program_test::files_under;
using program_test::image_in;
using program_test::is_root;
using program_test::is_temporary;
using program_test::known_file;
using program_test::pinball;
using program_test::pinball_name;
using program_test::run_vexl_in;
using program_test::sh;
using program_test::text_bytes;
using program_test::text_of;
using program_test::tree_of;
using program_test::unknown_file;
using program_test::zip_members;
using vexl_test::bytes;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

const std::string database_zip = pinball_name + ".ZIP";

// Where a conversion of roms/p.smc takes its final name, beside it.
struct flavour {
  const char* what;
  std::string options;
  std::string final_name;  // in roms/
  std::string member;      // the one member it holds
  std::string script;      // saveren.bat afterwards
};

const flavour flavours[] = {
    {"the new extension", "-savetype zip -renext", "p.ZIP", "p.smc", ""},
    // As a run that is not cut short writes it: a line for the member and
    // one for the archive.
    {"the database name", "-saveren -savetype zip", database_zip, pinball_name + ".SMC",
     "#/bin/sh\n(cd \"roms\" && stemswap \"p.\" \"" + pinball_name + ".\")\n(cd \"roms\" && stemswap \"p.\" \"" +
         pinball_name + ".\")\n"},
};

// A zip made by the zip tool in folder, holding the given files.
void zip_of(const std::string& folder, const std::string& zip, const std::string& files) {
  sh("cd " + shell_quote(folder) + " && zip -q " + shell_quote(zip) + " " + files);
}

TEST(InterruptedConversion, TheNextRunRemovesTheOldFileAndThenNothingChanges) {
  if (!program_test::have_strace()) GTEST_SKIP() << "strace is not installed (build.sh installs it)";
  const bytes image = known_file(pinball);
  for (const flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    temp_dir dir;
    const std::string roms = dir.file("roms"), final_path = roms + "/" + f.final_name;
    std::filesystem::create_directory(roms);
    write_file(roms + "/p.smc", image);

    // Killed at its first removal of a file: the old name's.
    auto r = run_vexl_in(dir.path(), f.options + " roms/p.smc", program_test::killed_at("unlink,unlinkat", 1));
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(files_under(roms), (std::set<std::string>{"p.smc", f.final_name}));
    EXPECT_EQ(read_file(roms + "/p.smc"), image);
    EXPECT_EQ(image_in(final_path), image);

    r = run_vexl_in(dir.path(), f.options + " roms/p.smc");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err_with("Removed roms/p.smc, its image is already in roms/" + f.final_name + "\n"));
    EXPECT_EQ(files_under(roms), std::set<std::string>{f.final_name});
    EXPECT_EQ(image_in(final_path), image);  // unzip -t passes, and the one member is the image
    EXPECT_EQ(zip_members(roms, f.final_name), f.member + "\n");
    if (!f.script.empty()) {
      EXPECT_EQ(text_of(dir.file("saveren.bat")), f.script);
    }

    const auto before = tree_of(roms);
    r = run_vexl_in(dir.path(), "-r " + f.options + " roms");
    EXPECT_EQ(r.err, err_with(""));
    EXPECT_EQ(tree_of(roms), before);

    // The finished file named after the old one in the same run is this
    // run's own result, no duplicate of the image to delete.
    write_file(roms + "/p.smc", image);
    r = run_vexl_in(dir.path(), f.options + " roms/p.smc " + shell_quote("roms/" + f.final_name));
    EXPECT_EQ(r.err, err_with("Removed roms/p.smc, its image is already in roms/" + f.final_name + "\n"));
    EXPECT_EQ(tree_of(roms), before);
  }
}

// Killed at each write into the folder in turn: the old file is whole,
// the final name holds nothing or the whole conversion, and one temporary
// file at most is left. The conversion is written once, into that one.
TEST(InterruptedConversion, AKillWhileWritingLeavesTheOldFileAndOneTemporaryAtMost) {
  if (!program_test::have_strace()) GTEST_SKIP() << "strace is not installed (build.sh installs it)";
  const bytes image = known_file(pinball);
  for (const flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    temp_dir dir;
    const std::string roms = dir.file("roms");
    std::filesystem::create_directory(roms);
    write_file(roms + "/p.smc", image);
    // A first run, traced, finds the moments; what it made is put aside.
    const std::string log = dir.file("trace.log");
    run_vexl_in(dir.path(), f.options + " roms/p.smc", program_test::traced_into(log, "write,pwrite64"));
    const auto calls = program_test::calls_into(log, std::filesystem::canonical(roms).string());
    ASSERT_GE(calls.size(), 5u) << text_of(log);

    for (const auto& call : calls) {
      SCOPED_TRACE(call.name + " " + std::to_string(call.number));
      std::filesystem::remove_all(roms);
      std::filesystem::create_directory(roms);
      write_file(roms + "/p.smc", image);
      const auto r = run_vexl_in(dir.path(), f.options + " roms/p.smc", program_test::killed_at(call.name, call.number));
      EXPECT_NE(r.status, 0);
      EXPECT_EQ(read_file(roms + "/p.smc"), image);
      std::size_t temporaries = 0;
      for (const std::string& name : files_under(roms)) {
        if (is_temporary(name)) {
          ++temporaries;
        } else if (name != "p.smc") {
          EXPECT_EQ(name, f.final_name);
          EXPECT_EQ(image_in(roms + "/" + name), image);
        }
      }
      EXPECT_LE(temporaries, 1u);
    }
  }
}

// Only the very image in the very container, alone, counts as done; any
// other file under the final name is left as it is, as it always was.
TEST(InterruptedConversion, OnlyTheSameImageAloneInTheSameContainerCounts) {
  const bytes image = known_file(pinball);
  struct {
    const char* what;
    const flavour& f;
    const char* content;  // what the final name holds: "zip", "other zip", "plain", "gzip", "zip and readme"
    std::string message;
  } cases[] = {
      {"a zip made by zip, of the image alone", flavours[0], "zip",
       "Removed roms/p.smc, its image is already in roms/p.ZIP\n"},
      {"a zip of other bytes", flavours[0], "other zip", "Error renaming roms/p.smc to roms/p.ZIP\n"},
      {"the image as it is", flavours[0], "plain", "Error renaming roms/p.smc to roms/p.ZIP\n"},
      {"a gzip of the image", flavours[0], "gzip", "Error renaming roms/p.smc to roms/p.ZIP\n"},
      {"a zip of the image and a readme", flavours[0], "zip and readme", "Error renaming roms/p.smc to roms/p.ZIP\n"},
      {"a zip of the image and a readme, under the database name", flavours[1], "zip and readme",
       "Error renaming roms/p.smc to roms/" + database_zip + "\nRenamed p.smc to " + pinball_name + ".SMC\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir, make;
    const std::string roms = dir.file("roms"), final_path = roms + "/" + c.f.final_name;
    std::filesystem::create_directory(roms);
    write_file(roms + "/p.smc", image);
    const std::string content = c.content;
    write_file(make.file("p.smc"), content == "other zip" ? unknown_file(9) : image);
    write_file(make.file("readme.txt"), text_bytes("keep me\n"));
    if (content == "plain") {
      write_file(final_path, image);
    } else if (content == "gzip") {
      sh("gzip -c " + shell_quote(make.file("p.smc")) + " > " + shell_quote(final_path));
    } else {
      zip_of(make.path(), final_path, content == "zip and readme" ? "p.smc readme.txt" : "p.smc");
    }
    const bool settles = content == "zip";
    const auto before = tree_of(roms);

    const auto r = run_vexl_in(dir.path(), c.f.options + " roms/p.smc");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err_with(c.message));
    EXPECT_EQ(read_file(final_path), before.at(c.f.final_name));
    if (settles) {
      EXPECT_EQ(files_under(roms), std::set<std::string>{c.f.final_name});
    } else if (c.f.final_name == "p.ZIP") {
      EXPECT_EQ(tree_of(roms), before);
    } else {
      EXPECT_EQ(files_under(roms), (std::set<std::string>{c.f.final_name, pinball_name + ".SMC"}));
      EXPECT_EQ(read_file(roms + "/" + pinball_name + ".SMC"), image);
    }
  }
}

// The old name cannot be removed (root's file in a sticky folder, the run
// by another user): the line says so for a conversion finished now and for
// one found finished, wherever it took its final name; both files stay
// whole and no temporary is left.
TEST(InterruptedConversion, AnOldNameThatCannotBeRemovedIsReported) {
  if (!is_root()) GTEST_SKIP() << "needs root to run the program as another user";
  const bytes image = known_file(pinball);
  struct {
    const char* what;
    std::string options;
    std::string final_name;  // in the sticky folder
    bool finished_before;    // the final name holds the conversion already
  } cases[] = {
      {"the new extension", "-savetype zip -renext", "p.ZIP", false},
      {"the database name", "-rename -savetype zip", database_zip, false},
      {"the sort tree", "-sort region -sortdir out -savetype zip", "out/USA/" + database_zip, false},
      {"the new extension, found finished", "-savetype zip -renext", "p.ZIP", true},
      {"the database name, found finished", "-rename -savetype zip", database_zip, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir, make;
    const std::string sticky = dir.file("sticky");
    std::filesystem::create_directory(sticky);
    chmod(sticky.c_str(), 01777);
    write_file(sticky + "/p.smc", image);
    chmod((sticky + "/p.smc").c_str(), 0666);
    if (c.finished_before) {
      write_file(make.file("p.smc"), image);
      zip_of(make.path(), sticky + "/" + c.final_name, "p.smc");
    }
    const auto r = run_vexl_in(sticky, c.options + " p.smc", as_nobody);
    EXPECT_EQ(r.status, 0);
    // The sort tree's path is the absolute one it was made with.
    const std::string final_path = c.final_name.rfind("out/", 0) == 0 ? sticky + "/" + c.final_name : c.final_name;
    EXPECT_EQ(r.err, err_with("Error removing p.smc after the conversion to " + final_path + "\n"));
    EXPECT_EQ(files_under(sticky), (std::set<std::string>{"p.smc", c.final_name}));
    EXPECT_EQ(read_file(sticky + "/p.smc"), image);
    EXPECT_EQ(image_in(sticky + "/" + c.final_name), image);
  }
}

}  // namespace
