// ZRK through the real vexl program: -savetype zrk with the renaming
// options writes an archive that reads back to the same image (checked by
// -fcplain and by the independent test reading), a ZRK file is loaded and
// rewritten in place, and an image from a 7-Zip archive that takes its
// database name becomes a ZRK archive first, so its ".ZRK" name matches
// what it holds.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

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
