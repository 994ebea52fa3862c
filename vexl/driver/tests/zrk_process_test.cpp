// ZRK through the real vexl program: -savetype zrk with the renaming
// options writes an archive that reads back to the same image (checked by
// -fcplain and by the independent test reading), a ZRK file is loaded and
// rewritten in place, and an image from a 7-Zip archive that takes its
// database name becomes a ZRK archive first, so its ".ZRK" name matches
// what it holds.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"
#include "vexl/analysis/tests/known_images.h"
#include "vexl/driver/tests/program_run.h"

using program_test::err_with;
using program_test::run_vexl_in;
using program_test::text_of;
using vexl_test::bytes;
using vexl_test::file_exists;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

constexpr std::uint32_t pinball = 0x008463A0u;
const std::string pinball_name = "Super Pinball - Behind the Mask (U) (R1.1)";

bytes headed_image(std::uint32_t seed, std::uint32_t crc = 0) {
  vexl_test::synthetic_rom rom;
  rom.size = 0x40000;
  rom.seed = seed;
  bytes image = vexl_test::build_image(rom);
  if (crc != 0) road_test::forge_crc(image, crc);
  return vexl_test::with_copier_header(image, vexl_test::copier_kind::unknown);
}

void sh(const std::string& command) { ASSERT_EQ(vexl_test::run_shell(command), 0) << command; }

// The image the independent reading finds in an archive.
bytes member_of(const std::string& archive, int index = 0) {
  temp_dir io;
  sh(std::string(ZRK_ORACLE_TOOL) + " " + shell_quote(archive) + " " + std::to_string(index) + " > " +
     shell_quote(io.file("out")));
  return read_file(io.file("out"));
}

// vexl's own byte comparison of two files as loaded.
std::string fcplain(const std::string& dir, const std::string& a, const std::string& b) {
  return run_vexl_in(dir, "-fcplain " + shell_quote(a) + " " + shell_quote(b)).out;
}

TEST(ZrkProgram, SaveTypeZrkWithTheRenamingOptions) {
  temp_dir dir;
  const bytes file = headed_image(1);
  write_file(dir.file("ref.smc"), file);
  write_file(dir.file("x.smc"), file);
  auto r = run_vexl_in(dir.path(), "-savetype zrk -renext x.smc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err_with("Renamed x.smc to x.ZRK\n"));
  EXPECT_FALSE(file_exists(dir.file("x.smc")));
  EXPECT_EQ(member_of(dir.file("x.ZRK")), file);
  EXPECT_NE(fcplain(dir.path(), "x.ZRK", "ref.smc").find("No differences encountered"), std::string::npos);

  // A recognised image takes its database name, with ZRK's extension.
  const bytes known = headed_image(2, pinball);
  write_file(dir.file("mario.smc"), known);
  r = run_vexl_in(dir.path(), "-rename -lowext -savetype zrk mario.smc");
  EXPECT_EQ(r.err, err_with("Renamed mario.smc to " + pinball_name + ".zrk\n"));
  EXPECT_EQ(member_of(dir.file(pinball_name + ".zrk")), known);

  // Loaded again, the archive is the same image under its own name: no
  // change, nothing written, nothing renamed.
  const bytes archive = read_file(dir.file(pinball_name + ".zrk"));
  r = run_vexl_in(dir.path(), "-rename -lowext " + shell_quote(pinball_name + ".zrk"));
  EXPECT_EQ(r.err, err_with(""));
  EXPECT_NE(r.out.find("CRC32: "), std::string::npos);
  EXPECT_EQ(read_file(dir.file(pinball_name + ".zrk")), archive);
}

TEST(ZrkProgram, AChangedImageStaysInItsZrkFile) {
  temp_dir dir;
  const bytes file = headed_image(3);
  write_file(dir.file("game.smc"), file);
  sh("cd " + shell_quote(dir.path()) + " && " + ZRK_ORACLE_TOOL + " -c game.zrk game.smc && rm game.smc");
  auto r = run_vexl_in(dir.path(), "-remhead game.zrk");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err_with(""));
  EXPECT_EQ(member_of(dir.file("game.zrk")), bytes(file.begin() + 512, file.end()));

  // A damaged archive is refused and left as it is.
  bytes damaged = read_file(dir.file("game.zrk"));
  damaged[damaged.size() / 2] ^= 0x40;
  write_file(dir.file("game.zrk"), damaged);
  r = run_vexl_in(dir.path(), "-remhead game.zrk");
  EXPECT_EQ(r.err, err_with("Error in game.zrk\n"));
  EXPECT_EQ(read_file(dir.file("game.zrk")), damaged);
}

// A set of images in one archive, made by the independent writer: members
// of cheap filler around the image, so that the archive is quick to make.
struct set_member {
  std::string name;
  bytes data;
};

bytes filler(std::size_t n, unsigned char value) { return bytes(n, value); }

// An image of n bytes that no other member shares: random at the start.
bytes distinct_image(std::size_t n, std::uint32_t seed) {
  bytes image = vexl_test::random_bytes(0x10000, seed);
  image.resize(n, 0x5A);
  return image;
}

void make_set(const temp_dir& dir, const std::string& archive, const std::vector<set_member>& members) {
  std::string names;
  for (const set_member& m : members) {
    write_file(dir.file(m.name), m.data);
    names += " " + shell_quote(m.name);
  }
  sh("cd " + shell_quote(dir.path()) + " && " + ZRK_ORACLE_TOOL + " -c " + shell_quote(archive) + names + " && rm" +
     names);
}

std::string crc_line(const bytes& data) {
  char text[32];
  std::snprintf(text, sizeof text, "CRC32: %08lX\n",
                crc32(0, data.data(), static_cast<uInt>(data.size())));
  return text;
}

// A set whose members add up to more than any image loads its largest
// member: the members before it are decoded and let pass, those after it
// never decoded. Written back, a set of up to 16 MiB keeps every other
// member byte for byte; a larger one is left as it is, with the reason.
TEST(ZrkProgram, ASetLargerThanAnyImage) {
  temp_dir dir;
  const bytes image = distinct_image(0x400000, 21);
  const std::vector<set_member> about_9_mb = {{"readme.txt", filler(0x20000, 'r')},
                                              {"a.smc", filler(0x300000, 1)},
                                              {"game.smc", image},
                                              {"b.smc", filler(0x200000, 2)}};
  make_set(dir, "set.zrk", about_9_mb);
  std::vector<set_member> past_40_mb = {{"readme.txt", filler(0x20000, 'r')}};
  for (int i = 0; i < 12; ++i) past_40_mb.push_back({"f" + std::to_string(i) + ".smc", filler(0x300000, 10 + i)});
  past_40_mb.push_back({"game.smc", image});
  make_set(dir, "big.zrk", past_40_mb);
  ASSERT_GT(read_file(dir.file("big.zrk")).size(), 0u);

  for (const char* name : {"set.zrk", "big.zrk"}) {
    SCOPED_TRACE(name);
    const auto r = run_vexl_in(dir.path(), name);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err_with(""));
    EXPECT_NE(r.out.find(crc_line(image)), std::string::npos) << r.out;
  }

  auto r = run_vexl_in(dir.path(), "-addhead set.zrk");
  EXPECT_EQ(r.err, err_with(""));
  const bytes headed = member_of(dir.file("set.zrk"), 2);
  ASSERT_EQ(headed.size(), image.size() + 512);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), headed.begin() + 512));
  for (int i : {0, 1, 3}) EXPECT_EQ(member_of(dir.file("set.zrk"), i), about_9_mb[static_cast<std::size_t>(i)].data);

  const bytes before = read_file(dir.file("big.zrk"));
  r = run_vexl_in(dir.path(), "-addhead big.zrk");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err_with("big.zrk holds more than 16 MiB in all, too much to rewrite; left unchanged.\n"));
  EXPECT_EQ(read_file(dir.file("big.zrk")), before);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);  // the two sets, no temporary beside them
}

// A set of exactly 16 MiB can be rewritten as it is, but not once
// -addhead has made its image 512 bytes larger: it is left as it is, and
// the message says why.
TEST(ZrkProgram, ASetThatTheChangeWouldTakePast16MiB) {
  temp_dir dir;
  const bytes image = distinct_image(0x400000, 22);
  std::vector<set_member> exactly_16_mib = {{"readme.txt", filler(0x20000, 'r')}, {"game.smc", image}};
  for (int i = 0; i < 4; ++i) exactly_16_mib.push_back({"f" + std::to_string(i) + ".smc", filler(0x2F8000, 30 + i)});
  std::size_t total = 0;
  for (const set_member& m : exactly_16_mib) total += m.data.size();
  ASSERT_EQ(total, 0x1000000u);
  make_set(dir, "full.zrk", exactly_16_mib);

  const bytes before = read_file(dir.file("full.zrk"));
  const auto r = run_vexl_in(dir.path(), "-addhead full.zrk");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err_with("full.zrk would hold more than 16 MiB in all, too much to rewrite; left unchanged.\n"));
  EXPECT_EQ(read_file(dir.file("full.zrk")), before);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary beside it
}

// The 7-Zip loader comes with its own change; until it is in this build a
// .7z file is read as a plain file, not as the image inside it, and the
// cases below cannot run.
bool seven_zip_loads(const std::string& dir, const std::string& name) {
  return run_vexl_in(dir, shell_quote(name)).out.find("CRC32: 008463A0") != std::string::npos;
}

TEST(ZrkProgram, AnImageFrom7ZipThatTakesItsNameBecomesZrkFirst) {
  temp_dir dir;
  const bytes known = headed_image(4, pinball);
  write_file(dir.file("mario.smc"), known);
  sh("cd " + shell_quote(dir.path()) + " && 7za a -bd -y game.7z mario.smc > /dev/null && rm mario.smc");
  if (!seven_zip_loads(dir.path(), "game.7z")) GTEST_SKIP() << "no 7-Zip loader in this build";
  const bytes seven = read_file(dir.file("game.7z"));

  // Read-only: it cannot become ZRK, so it keeps the name of what it holds.
  if (geteuid() == 0) {
    chmod(dir.path().c_str(), 0777);
    chmod(dir.file("game.7z").c_str(), 0444);  // root's: nobody cannot add a write bit
    auto r = run_vexl_in(dir.path(), "-rename game.7z", "setpriv --reuid=65534 --regid=65534 --clear-groups");
    EXPECT_EQ(r.err, err_with("game.7z is read-only, can't update ROM.\n"));
    EXPECT_EQ(read_file(dir.file("game.7z")), seven);
    chmod(dir.file("game.7z").c_str(), 0644);
  }

  auto r = run_vexl_in(dir.path(), "-rename game.7z");
  EXPECT_EQ(r.status, 0);
  // Written once, under its final name.
  EXPECT_EQ(r.err, err_with("Renamed game.7z to " + pinball_name + ".ZRK\n"));
  EXPECT_FALSE(file_exists(dir.file("game.7z")));
  EXPECT_EQ(member_of(dir.file(pinball_name + ".ZRK")), known);

  // A changed image, no renaming asked: written as ZRK, and the extension
  // follows the content.
  write_file(dir.file("other.smc"), headed_image(5));
  sh("cd " + shell_quote(dir.path()) + " && 7za a -bd -y other.7z other.smc > /dev/null");
  r = run_vexl_in(dir.path(), "-remhead other.7z");
  EXPECT_EQ(r.err, err_with("Renamed other.7z to other.ZRK\n"));
  const bytes changed = headed_image(5);
  EXPECT_EQ(member_of(dir.file("other.ZRK")), bytes(changed.begin() + 512, changed.end()));
}

}  // namespace
