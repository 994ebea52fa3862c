// -split through the vexl program: the three multi-part carts become a zip
// archive of their fixed part and one per further part the database knows,
// inside the split directory; the zips are read back with unzip and the
// forged CRC-32 values checked with zlib.
#include <dirent.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"
#include "vexl/analysis/tests/multipart_cart_images.h"

namespace {

using split_test::bytes;
using split_test::cart;
using split_test::cart_image;
using split_test::forged_range;
using split_test::slice;
using vexl_test::read_file;
using vexl_test::run_shell;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

const char* const banner = "VEXL v3.4 - Quarn's SNES ROM Tools\n\n";

// Database records used as further parts, with the names -split gives them.
struct known_part {
  std::uint32_t crc;
  const char* name;  // full name, country and revision
};
const known_part poi_poi{0x32B2B3DDu, "Poi Poi Ninja World (J)"};
const known_part donjara{0x4296500Du, "Gegege no Kitarou - Youkai Donjara (J)"};
const known_part seven{0x43AD5A45u, "SD Ultra Battle - Seven Densetsu (J)"};
const known_part tenma{0xE51FB6F8u, "Gegege no Kitarou - Fukkatsu! Tenma Daiou (J)"};
const known_part map_data{0x2E2EF6C4u, "SD Gundam G Next - Map Data (3-16) (Data Pack) (J)"};
const known_part user_same{0x751CF97Du, "User Same Game (3-10) (Data Pack) (J)"};
const known_part derby{0x003764E5u, "Derby Stallion II (J) (R1.1)"};

struct run_result {
  int status;
  std::string out, err;
};

run_result run_vexl(const temp_dir& dir, const std::string& arguments, const std::string& limits = "") {
  temp_dir capture;
  const int status =
      run_shell("cd " + shell_quote(dir.path()) + " && " + limits + " exec " + shell_quote(VEXL_PROGRAM) + " " +
                arguments + " >" + capture.file("out") + " 2>" + capture.file("err") + " </dev/null");
  const auto out = read_file(capture.file("out")), err = read_file(capture.file("err"));
  return {status, std::string(out.begin(), out.end()), std::string(err.begin(), err.end())};
}

std::vector<std::string> entries(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The one "Split <time stamp>" directory the run made, or "".
std::string split_dir_of(const temp_dir& dir) {
  std::string found;
  for (const std::string& name : entries(dir.path()))
    if (name.rfind("Split ", 0) == 0) {
      EXPECT_TRUE(found.empty()) << "two split directories";
      found = dir.file(name);
    }
  return found;
}

std::uint32_t zlib_crc(const bytes& data) {
  return static_cast<std::uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

// The member names of a zip archive, as unzip lists them.
std::string members_of(const std::string& zip) {
  temp_dir capture;
  EXPECT_EQ(run_shell("unzip -Z1 " + shell_quote(zip) + " >" + capture.file("list")), 0) << zip;
  const auto list = read_file(capture.file("list"));
  return std::string(list.begin(), list.end());
}

bytes contents_of(const std::string& zip) {
  temp_dir capture;
  EXPECT_EQ(run_shell("unzip -p " + shell_quote(zip) + " >" + capture.file("data")), 0) << zip;
  return read_file(capture.file("data"));
}

// The split directory must hold exactly these zips: name -> (member, bytes).
void expect_zips(const std::string& split_dir, const std::map<std::string, std::pair<std::string, bytes>>& wanted) {
  std::vector<std::string> names;
  for (const auto& w : wanted) names.push_back(w.first);
  EXPECT_EQ(entries(split_dir), names);
  for (const auto& w : wanted) {
    const std::string zip = split_dir + "/" + w.first;
    EXPECT_EQ(members_of(zip), w.second.first + "\n") << w.first;
    EXPECT_TRUE(contents_of(zip) == w.second.second) << w.first;
  }
}

std::pair<std::string, std::pair<std::string, bytes>> part_zip(const known_part& part, const char* suffix,
                                                               const bytes& data) {
  return {std::string(part.name) + ".ZIP", {std::string(part.name) + suffix, data}};
}

TEST(SplitProgram, ForgedImagesCarryTheirKeys) {
  const bytes image = cart_image(cart::base_cassette, 0x300000, {{0x100000, 0x80000, poi_poi.crc}});
  EXPECT_EQ(zlib_crc(slice(image, 0, 0x40000)), 0x9B4CA911u);
  EXPECT_EQ(zlib_crc(slice(image, 0, 0x100000)), 0x92A3D4F2u);
  EXPECT_EQ(zlib_crc(slice(image, 0x100000, 0x80000)), poi_poi.crc);
}

TEST(SplitProgram, BaseCassetteWritesItsBiosAndEachKnownSlotGame) {
  temp_dir dir;
  const bytes image = cart_image(cart::base_cassette, 0x300000,
                                 {{0x100000, 0x80000, poi_poi.crc},
                                  {0x180000, 0x80000, donjara.crc},
                                  {0x200000, 0x80000, seven.crc}});
  // The parts lie at image offsets: a copier header in front moves nothing.
  write_file(dir.file("base.smc"), vexl_test::with_copier_header(image, vexl_test::copier_kind::swc));
  const run_result r = run_vexl(dir, "-split -info base.smc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "") << "a split cart is not reported";
  EXPECT_EQ(r.err.rfind(std::string(banner) + "\n Ran for ", 0), 0u) << r.err;

  expect_zips(split_dir_of(dir), {{"STBIOS.ZIP", {"STBIOS.BIN", slice(image, 0, 0x40000)}},
                                  part_zip(poi_poi, ".ST", slice(image, 0x100000, 0x80000)),
                                  part_zip(donjara, ".ST", slice(image, 0x180000, 0x80000)),
                                  part_zip(seven, ".ST", slice(image, 0x200000, 0x80000))});
  // The cart file itself is left as it was.
  EXPECT_TRUE(read_file(dir.file("base.smc")) == vexl_test::with_copier_header(image, vexl_test::copier_kind::swc));
}

TEST(SplitProgram, BaseCassetteWithOneLargeSlotGame) {
  temp_dir dir;
  // A 1 MB game over both first slots; the halves are unknown.
  const bytes image = cart_image(cart::base_cassette, 0x200000, {{0x100000, 0x100000, tenma.crc}});
  write_file(dir.file("base.sfc"), image);
  const run_result r = run_vexl(dir, "-split base.sfc");
  EXPECT_EQ(r.status, 0);
  expect_zips(split_dir_of(dir), {{"STBIOS.ZIP", {"STBIOS.BIN", slice(image, 0, 0x40000)}},
                                  part_zip(tenma, ".ST", slice(image, 0x100000, 0x100000))});
}

TEST(SplitProgram, PartsBeyondAShortImageAreSkipped) {
  temp_dir dir;
  // 12 Mbit: only the slot at 1 MB of 512 KB lies inside the image.
  const bytes base = cart_image(cart::base_cassette, 0x180000, {{0x100000, 0x80000, poi_poi.crc}});
  write_file(dir.file("base.sfc"), base);
  run_result r = run_vexl(dir, "-split base.sfc");
  EXPECT_EQ(r.status, 0);
  expect_zips(split_dir_of(dir), {{"STBIOS.ZIP", {"STBIOS.BIN", slice(base, 0, 0x40000)}},
                                  part_zip(poi_poi, ".ST", slice(base, 0x100000, 0x80000))});

  // 16 Mbit G-Next: its pack would start at 4 MB.
  temp_dir gdir;
  const bytes g_next = cart_image(cart::g_next, 0x200000, {});
  write_file(gdir.file("gnext.sfc"), g_next);
  r = run_vexl(gdir, "-split gnext.sfc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.rfind(std::string(banner) + "\n Ran for ", 0), 0u) << r.err;
  expect_zips(split_dir_of(gdir), {{"G-NEXT.ZIP", {"G-NEXT.SFC", slice(g_next, 0, 0x180000)}}});
}

TEST(SplitProgram, GNextPackIsTakenAtFourMegabytes) {
  temp_dir dir;
  const bytes image = cart_image(cart::g_next, 0x480000, {{0x400000, 0x80000, map_data.crc}});
  write_file(dir.file("gnext.sfc"), image);
  const run_result r = run_vexl(dir, "-split gnext.sfc");
  EXPECT_EQ(r.status, 0);
  expect_zips(split_dir_of(dir), {{"G-NEXT.ZIP", {"G-NEXT.SFC", slice(image, 0, 0x180000)}},
                                  part_zip(map_data, ".BS", slice(image, 0x400000, 0x80000))});
}

TEST(SplitProgram, SameGameWritesItsPacksWithCountryAndRevision) {
  temp_dir dir;
  const bytes image = cart_image(cart::same_game, 0x300000,
                                 {{0x100000, 0x80000, user_same.crc}, {0x200000, 0x80000, derby.crc}});
  write_file(dir.file("same.sfc"), image);
  const run_result r = run_vexl(dir, "-split -nospaces -ren83 -lowext same.sfc");
  EXPECT_EQ(r.status, 0);
  // The naming options of the renaming do not change the parts' names.
  expect_zips(split_dir_of(dir), {{"SAMEGAME.ZIP", {"SAMEGAME.SFC", slice(image, 0, 0x100000)}},
                                  part_zip(user_same, ".BS", slice(image, 0x100000, 0x80000)),
                                  part_zip(derby, ".BS", slice(image, 0x200000, 0x80000))});
}

TEST(SplitProgram, UnknownPartsLeaveNoFileAndNoMessage) {
  temp_dir dir;
  const bytes image = cart_image(cart::same_game, 0x280000, {});
  write_file(dir.file("same.sfc"), image);
  const run_result r = run_vexl(dir, "-split same.sfc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind(std::string(banner) + "\n Ran for ", 0), 0u) << r.err;
  expect_zips(split_dir_of(dir), {{"SAMEGAME.ZIP", {"SAMEGAME.SFC", slice(image, 0, 0x100000)}}});
}

// Files that are no multi-part cart to the split, or not asked to be split,
// go through the analysis like any other image.
TEST(SplitProgram, OtherFilesAreAnalysedAsUsual) {
  struct case_ {
    const char* what;
    bytes image;
    const char* options;
  };
  bytes wrong_crc = cart_image(cart::base_cassette, 0x300000, {});
  wrong_crc[0x50000] ^= 1;  // inside the checked first megabyte
  bytes wrong_name = cart_image(cart::same_game, 0x300000, {});
  wrong_name[0xFFC0 + 19] = 'E';  // the last letter; the CRC-32 still matches
  split_test::forge_range(wrong_name, 0, 0x100000, 0x133E1C5Bu);
  const case_ cases[] = {
      {"no -split", cart_image(cart::g_next, 0x480000, {{0x400000, 0x80000, map_data.crc}}), "-info"},
      {"checked CRC-32 differs", wrong_crc, "-split -info"},
      {"internal name differs", wrong_name, "-split -info"},
      // 8 Mbit is below the gate even though the name and CRC-32 match.
      {"below the size gate", cart_image(cart::same_game, 0x100000, {}), "-split -info"},
  };
  for (const case_& c : cases) {
    temp_dir dir;
    write_file(dir.file("cart.sfc"), c.image);
    const run_result r = run_vexl(dir, std::string(c.options) + " cart.sfc");
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_NE(r.out.find("cart.sfc"), std::string::npos) << c.what << ": the file is reported\n" << r.out;
    const std::string split = split_dir_of(dir);
    if (!split.empty()) {
      EXPECT_TRUE(entries(split).empty()) << c.what;
    }
  }
}

// With a file size limit the larger parts cannot be written: each says so,
// and nothing half-written is left in the split directory.
TEST(SplitProgram, PartsThatCannotBeWrittenLeaveNothingBehind) {
  temp_dir dir;
  const bytes image = cart_image(cart::base_cassette, 0x200000, {{0x100000, 0x100000, tenma.crc}});
  write_file(dir.file("base.sfc"), image);
  // Random bytes do not compress: the BIOS zip is a little over 256 KB, the
  // 1 MB game's over 1 MB.
  const run_result r = run_vexl(dir, "-split base.sfc", "ulimit -f 600 && trap '' XFSZ &&");
  EXPECT_EQ(r.status, 0);
  const std::string split = split_dir_of(dir);
  ASSERT_FALSE(split.empty());
  EXPECT_NE(r.err.find("Error in creating " + split + "/" + tenma.name + ".ZIP\n"), std::string::npos) << r.err;
  expect_zips(split, {{"STBIOS.ZIP", {"STBIOS.BIN", slice(image, 0, 0x40000)}}});
}

// Two copies of one cart in a run: the second finds its pieces' names taken
// and leaves the first copy's files as they are.
TEST(SplitProgram, ASecondCopyNeverReplacesTheFirstCopysParts) {
  temp_dir dir;
  const bytes image = cart_image(cart::g_next, 0x480000, {{0x400000, 0x80000, map_data.crc}});
  write_file(dir.file("a.sfc"), image);
  write_file(dir.file("b.sfc"), image);
  const run_result r = run_vexl(dir, "-split a.sfc b.sfc");
  EXPECT_EQ(r.status, 0);
  const std::string split = split_dir_of(dir);
  EXPECT_NE(r.err.find("Error in creating " + split + "/G-NEXT.ZIP\nError in creating " + split + "/" +
                       map_data.name + ".ZIP\n"),
            std::string::npos)
      << r.err;
  expect_zips(split, {{"G-NEXT.ZIP", {"G-NEXT.SFC", slice(image, 0, 0x180000)}},
                      part_zip(map_data, ".BS", slice(image, 0x400000, 0x80000))});
}

}  // namespace

// A part whose file cannot be written is no copy of its game: the game's
// own file met afterwards is no duplicate and stays, and the failure is
// reported. Written, the part does make that file a duplicate.
TEST(SplitProgram, APartNotWrittenNeverMakesAnotherFileADuplicate) {
  const bytes image = cart_image(cart::base_cassette, 0x180000, {{0x100000, 0x80000, poi_poi.crc}});
  const bytes game = slice(image, 0x100000, 0x80000);

  temp_dir full;
  write_file(full.file("base.sfc"), image);
  write_file(full.file("poi.sfc"), game);
  // Room for the messages, none for a part.
  run_result r = run_vexl(full, "-split -deldup base.sfc poi.sfc", "ulimit -f 16 && trap '' XFSZ &&");
  EXPECT_EQ(r.status, 0);
  const std::string split = split_dir_of(full);
  ASSERT_FALSE(split.empty());
  EXPECT_EQ(entries(split), std::vector<std::string>{}) << "no part written, no part left behind";
  EXPECT_NE(r.err.find("Error in creating " + split + "/STBIOS.ZIP\nError in creating " + split + "/" +
                       poi_poi.name + ".ZIP\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("Deleted duplicate ROM in poi.sfc"), std::string::npos) << r.out;
  EXPECT_TRUE(read_file(full.file("poi.sfc")) == game);
  EXPECT_TRUE(read_file(full.file("base.sfc")) == image);

  temp_dir room;
  write_file(room.file("base.sfc"), image);
  write_file(room.file("poi.sfc"), game);
  r = run_vexl(room, "-split -deldup base.sfc poi.sfc");
  EXPECT_EQ(r.status, 0);
  expect_zips(split_dir_of(room), {{"STBIOS.ZIP", {"STBIOS.BIN", slice(image, 0, 0x40000)}},
                                   part_zip(poi_poi, ".ST", game)});
  EXPECT_NE(r.out.find("Deleted duplicate ROM in poi.sfc\n"), std::string::npos) << r.out;
  EXPECT_FALSE(vexl_test::file_exists(room.file("poi.sfc")));
}
