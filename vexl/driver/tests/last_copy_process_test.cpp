// Nothing a run does deletes the last copy of an image: duplicate deletion
// removes a file only while another file holding the same image is kept.
// Through the real vexl program, over collections where copies meet under
// one final name (a conversion settling on a file that holds its image
// already), every option set that deletes duplicates, and every order the
// files can come in. What is left is read back by independent tools
// (unzip, gzip, 7za, the ZRK oracle) or compared with the files the test
// made.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "vexl/driver/tests/program_files.h"
#include "vexl/driver/tests/program_run.h"
#include "vexl/driver/tests/strace_kill.h"
#include "vexl/files/tests/rar_test_archive.h"

using program_test::image_read_by_others;
using program_test::is_temporary;
using program_test::known_file;
using program_test::pinball;
using program_test::pinball_name;
using program_test::run_vexl_in;
using program_test::sh;
using program_test::text_of;
using vexl_test::bytes;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

// The collection lives in c/ of the test's folder; sort trees go beside it.
struct collection {
  temp_dir dir;
  const bytes image = known_file(pinball);
  const bytes headerless = bytes(image.begin() + 512, image.end());  // after -remhead
  std::vector<bytes> made;  // every file as the test made it

  std::string c(const std::string& name) const { return dir.file("c/" + name); }
  void put(const std::string& name, const bytes& data) {
    std::filesystem::create_directories(std::filesystem::path(c(name)).parent_path());
    write_file(c(name), data);
    made.push_back(data);
  }
  // A zip of the image under member, made by the zip tool.
  void put_zip(const std::string& name, const std::string& member) {
    temp_dir make;
    write_file(make.file(member), image);
    sh("cd " + shell_quote(make.path()) + " && zip -q out.zip " + shell_quote(member));
    put(name, read_file(make.file("out.zip")));
  }
};

struct survey {
  std::set<std::string> copies;  // files holding the image, relative to the test's folder
  std::set<std::string> temporaries;
};

// Every file under the test's folder that holds the image: read back by
// another tool, or byte for byte a file the test made (the RAR archive).
survey copies_in(const collection& col) {
  survey s;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(col.dir.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const std::string name = std::filesystem::relative(entry.path(), col.dir.path()).string();
    if (is_temporary(path)) {
      s.temporaries.insert(name);
      continue;
    }
    const bytes data = read_file(path);
    bool holds = false;
    for (const bytes& m : col.made) holds = holds || data == m;
    const bytes read = image_read_by_others(path);
    holds = holds || read == col.image || read == col.headerless;
    if (holds) s.copies.insert(name);
  }
  return s;
}

// A starting state: the files it makes in c/, and the order they are
// named in on the command line.
struct start_state {
  const char* name;
  std::function<void(collection&)> make;
  std::vector<std::string> order;
  bool killed_conversion = false;  // made by a run of vexl stopped by strace
};

const std::string db = pinball_name;

const start_state states[] = {
    {"PlainAndZipUnderOneStem",
     [](collection& col) {
       col.put("game.smc", col.image);
       col.put_zip("game.zip", "game.smc");
     },
     {"game.smc", "game.zip"}},
    {"PlainAndGzip",
     [](collection& col) {
       col.put("game.smc", col.image);
       temp_dir make;
       write_file(make.file("game.smc"), col.image);
       sh("gzip -c " + shell_quote(make.file("game.smc")) + " > " + shell_quote(make.file("game.gz")));
       col.put("game.gz", read_file(make.file("game.gz")));
     },
     {"game.smc", "game.gz"}},
    {"TwoZipsUnderOneStem",
     [](collection& col) {
       col.put_zip("game.zip", "game.smc");
       col.put_zip("game.ZIP", "GAME.SMC");
     },
     {"game.zip", "game.ZIP"}},
    {"DatabaseNameAsSfcAndZip",
     [](collection& col) {
       col.put(db + ".SFC", col.image);
       col.put_zip(db + ".ZIP", db + ".SFC");
     },
     {db + ".SFC", db + ".ZIP"}},
    {"TwoPlainCopies",
     [](collection& col) {
       col.put("game.smc", col.image);
       col.put("game.sfc", col.image);
     },
     {"game.smc", "game.sfc"}},
    {"SevenZipAndRar",
     [](collection& col) {
       temp_dir make;
       write_file(make.file("game.smc"), col.image);
       sh("cd " + shell_quote(make.path()) + " && 7za a -bd -y a.7z game.smc > /dev/null");
       col.put("a.7z", read_file(make.file("a.7z")));
       col.put("a.rar", rar_test::build({rar_test::stored("GAME.SMC", col.image)}));
     },
     {"a.7z", "a.rar"}},
    {"ThreeCopiesAcrossASubfolder",
     [](collection& col) {
       col.put("g.smc", col.image);
       col.put("sub/g.smc", col.image);
       col.put_zip("sub/g.zip", "g.smc");
     },
     {"sub/g.zip", "sub/g.smc", "g.smc"}},
    // The new file has its final name, the old one is not removed yet.
    {"ConversionLeftHalfDoneByAKill",
     [](collection& col) {
       col.put("p.smc", col.image);
       run_vexl_in(col.dir.path(), "-rename -savetype zip -r c", program_test::killed_at("unlink,unlinkat", 1));
       ASSERT_EQ(image_read_by_others(col.c(db + ".ZIP")), col.image);
       ASSERT_EQ(read_file(col.c("p.smc")), col.image);
     },
     {"p.smc", db + ".ZIP"},
     true},
};

// Every one deletes duplicates, by itself or through what it implies.
const char* const option_sets[] = {
    "-deldup",
    "-remhead -deldup",  // a RAR or 7-Zip image is written back as ZRK
    "-rename",
    "-rename -savetype zip",
    "-rename -savetype zrk",
    "-savetype zip -renext -deldup",
    "-savetype zip -renext -lowext -deldup",
    "-savetype gzip -renext -deldup",
    "-savetype gzip -renext -lowext -deldup",
    "-savetype zrk -renext -deldup",
    "-sort region",
    "-sort region -savetype zip -rename",
};

enum class order { as_listed, reversed, walked };

std::string paths_for(const start_state& state, order o) {
  if (o == order::walked) return "-r c";
  std::vector<std::string> names = state.order;
  if (o == order::reversed) names.assign(state.order.rbegin(), state.order.rend());
  std::string text;
  for (const std::string& n : names) text += " " + shell_quote("c/" + n);
  return text;
}

std::string with_sort_root(const std::string& options, const std::string& root) {
  return options.find("-sort") == std::string::npos ? options : options + " -sortdir " + root;
}

void PrintTo(const start_state& state, std::ostream* out) { *out << state.name; }

class LastCopy : public ::testing::TestWithParam<start_state> {};

TEST_P(LastCopy, IsNeverDeletedAndASecondRunDeletesNothing) {
  const start_state& state = GetParam();
  if (state.killed_conversion && !program_test::have_strace())
    GTEST_SKIP() << "strace is not installed (build.sh installs it)";
  for (const char* options : option_sets) {
    for (const order o : {order::as_listed, order::reversed, order::walked}) {
      const std::string arguments = paths_for(state, o);
      SCOPED_TRACE(std::string("vexl ") + options + " " + arguments);
      collection col;
      state.make(col);

      auto r = run_vexl_in(col.dir.path(), with_sort_root(options, "out") + " " + arguments);
      EXPECT_EQ(r.status, 0) << r.err;
      const survey first = copies_in(col);
      // Every option set deletes duplicates: one copy is left, never none.
      EXPECT_EQ(first.copies.size(), 1u) << r.out << r.err;
      EXPECT_EQ(first.temporaries, std::set<std::string>{});

      r = run_vexl_in(col.dir.path(), with_sort_root(options, "out2") + " " + arguments);
      EXPECT_EQ(r.out.find("Deleted duplicate ROM"), std::string::npos) << r.out;
      EXPECT_EQ(r.err.find("Removed "), std::string::npos) << r.err;
      const survey second = copies_in(col);
      EXPECT_EQ(second.copies.size(), first.copies.size()) << r.out << r.err;
      EXPECT_EQ(second.temporaries, std::set<std::string>{});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Collections, LastCopy, ::testing::ValuesIn(states),
                         [](const ::testing::TestParamInfo<start_state>& info) { return info.param.name; });

}  // namespace
