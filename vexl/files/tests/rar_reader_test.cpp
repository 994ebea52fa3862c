// The RAR reader on real archives (checked against 7-Zip's listing and
// extraction, and against the CRC-32s the archives carry) and on archives
// built here to show one header rule each.
#include "vexl/files/rar_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/shared_data.h"
#include "tests/support/temp_dir.h"
#include "vexl/files/tests/rar_test_archive.h"

namespace {

using rar_test::bytes;

// An empty name yields the fixture directory itself, which the VEXL_NEED_SHARED checks use.
std::string fixture(const std::string& name) { return vexl_test::shared_path("fixtures/rar/" + name); }

// CRC-32 through zlib started from 0, the same value the archives store per member, so results
// compare directly with the tables below and with the listed file_crc.
std::uint32_t zlib_crc(const bytes& b) {
  return static_cast<std::uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

// One member as 7-Zip lists it. The size is 64-bit because the Size line is parsed with stoull.
struct oracle_entry {
  std::string path;
  std::uint64_t size;
};

// 7-Zip's technical listing of an archive: path and size of every member.
std::vector<oracle_entry> oracle_listing(const std::string& archive) {
  // Output and errors go to a file that is parsed afterwards. The shell's status is not checked,
  // so a failing 7z shows up as an empty listing, which the caller asserts against.
  vexl_test::temp_dir dir;
  std::string out = dir.file("list.txt");
  vexl_test::run_shell("7z l -slt -- " + vexl_test::shell_quote(archive) + " >" + vexl_test::shell_quote(out) +
                       " 2>&1");
  std::ifstream in(out);
  std::string line;
  bool members = false;
  std::vector<oracle_entry> entries;
  while (std::getline(in, line)) {
    // Lines before the first dashed separator describe the archive itself, so its own Path and
    // Size lines never become an entry.
    if (line.rfind("----------", 0) == 0) members = true;
    if (!members) continue;
    // "Path = " and "Size = " are seven characters, so substr(7) keeps just the value. A Size line
    // before any Path is ignored.
    if (line.rfind("Path = ", 0) == 0) entries.push_back({line.substr(7), 0});
    if (line.rfind("Size = ", 0) == 0 && !entries.empty()) entries.back().size = std::stoull(line.substr(7));
  }
  return entries;
}

// The bytes 7-Zip extracts for a member (it writes what it can even when
// it reports an error, as for a member continued in a missing volume).
bytes oracle_extract(const std::string& archive, const std::string& member) {
  // The whole archive is extracted with -y into a fresh directory. The -o switch takes its
  // directory joined without a space, so the quoted path follows it directly.
  vexl_test::temp_dir dir;
  vexl_test::run_shell("7z x -y -o" + vexl_test::shell_quote(dir.path()) + " -- " + vexl_test::shell_quote(archive) +
                       " >/dev/null 2>&1");
  // Stored names use backslashes, which the extraction turns into directories here, so the member
  // is looked up with slashes.
  std::string path = member;
  for (char& c : path)
    if (c == '\\') c = '/';
  // A symbolic link member is stored as its target text.
  char target[4096];
  // readlink succeeds only on a symbolic link and returns the target without a terminating zero.
  // The target text is compared as the member's bytes, since that is how the link is stored.
  ssize_t n = readlink(dir.file(path).c_str(), target, sizeof target);
  if (n >= 0) return bytes(target, target + n);
  return vexl_test::read_file(dir.file(path));
}

// True when every byte is below 0x80. Names with any higher byte are checked by count and size
// only.
bool plain_ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Needs 7z on the search path. Members are compared in archive order: the count, each unpacked
// size, and the name where 7-Zip's name is plain ASCII.
TEST(RarFixtures, ListingMatchesSevenZip) {
  VEXL_NEED_SHARED(fixture(""));
  ASSERT_EQ(vexl_test::run_shell("command -v 7z >/dev/null"), 0) << "7z (p7zip-full) is needed as the oracle";
  const char* archives[] = {
      "junrar_BoatModernEnglish-audio-text-unpack20.rar", "junrar_BoatModernEnglish-audio-text-unpack30.rar",
      "junrar_BoatModernEnglish-regular-unpack15-win.rar", "junrar_BoatModernEnglish-regular-unpack20.rar",
      "koni_rar2_audio.rar", "koni_rar2_lz.rar", "koni_rar2_lz_repeat.rar", "koni_rar2_solid.rar",
      "libarchive_test_read_format_rar.rar", "libarchive_test_read_format_rar_invalid1.rar",
      "libarchive_test_read_format_rar_noeof.rar", "libarchive_test_read_format_rar_subblock.rar",
      "libarchive_test_read_format_rar_unicode.rar", "rarfile_rar15-comment.rar", "rarfile_rar2-unix-owner.rar",
      "rarfile_rar202-comment-nopsw.rar", "rarfile_rar3-old.rar", "rarfile_rar3-solid.rar", "rarfile_seektest.rar"};
  for (const char* name : archives) {
    SCOPED_TRACE(name);
    auto ours = rar_test::list_archive(fixture(name));
    auto theirs = oracle_listing(fixture(name));
    ASSERT_FALSE(theirs.empty());
    // Both the count field and the vector size are checked, so the reported count agrees with the
    // entries actually built.
    ASSERT_EQ(ours.count, static_cast<std::int32_t>(theirs.size()));
    ASSERT_EQ(ours.members.size(), theirs.size());
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      EXPECT_EQ(ours.members[i].unp_size, theirs[i].size) << i;
      std::string n = ours.members[i].name;
      for (char& c : n)
        if (c == '\\') c = '/';
      // Names with the Unicode flag carry an OEM name first; 7-Zip shows the Unicode one.
      if (plain_ascii(theirs[i].path)) {
        EXPECT_EQ(n, theirs[i].path) << i;
      }
    }
  }
}

// Every field is the one in the member's header, including the method byte and stored CRC, with
// nothing derived from decoding.
TEST(RarFixtures, ListedFieldsAreTheStoredOnes) {
  VEXL_NEED_SHARED(fixture(""));
  auto l = rar_test::list_archive(fixture("koni_rar2_solid.rar"));
  ASSERT_EQ(l.count, 2);
  EXPECT_EQ(l.members[0].name, "PROSE.TXT");
  EXPECT_EQ(l.members[0].pack_size, 6977u);
  EXPECT_EQ(l.members[0].unp_size, 37805u);
  EXPECT_EQ(l.members[0].unp_ver, 20);
  EXPECT_EQ(l.members[0].method, 0x33);
  EXPECT_EQ(l.members[0].file_crc, 0x5A8D1C1Cu);
  EXPECT_EQ(l.members[1].name, "REPEAT.TXT");
  EXPECT_EQ(l.members[1].pack_size, 505u);

  // Unicode-flagged names: the listed name stops at the first zero byte,
  // the name size stays the stored one.
  auto u = rar_test::list_archive(fixture("libarchive_test_read_format_rar_unicode.rar"));
  ASSERT_EQ(u.count, 6);
  bool shorter = false;
  for (const auto& m : u.members) {
    // name_size is the stored length, so a listed name cut at a zero byte can only be shorter. At
    // least one member in this archive must show that.
    EXPECT_LE(m.name.size(), m.name_size);
    if (m.name.size() < m.name_size) shorter = true;
  }
  EXPECT_TRUE(shorter);
  EXPECT_EQ(u.members[5].unp_ver, 29);
  // The sixth member is of version 29, and its name, cut at its first zero byte, is 32 bytes long.
  EXPECT_EQ(u.members[5].name.size(), 32u);
}

// One compressed member with the unpacked size and stored CRC-32 the decoded bytes must match.
struct compressed_case {
  const char* archive;
  const char* member;
  std::uint32_t size;
  std::uint32_t crc;
};

// Compressed RAR 2.0 members: 7-Zip here cannot unpack them, so the oracle
// is the CRC-32 each archive stores (computed with zlib), and for the WAV
// members also the original file beside them.
TEST(RarFixtures, CompressedVersion20MembersDecodeToTheirStoredCrc) {
  VEXL_NEED_SHARED(fixture(""));
  const compressed_case cases[] = {
      {"koni_rar2_lz.rar", "PROSE.TXT", 15361, 0x55F7C00E},
      {"koni_rar2_lz_repeat.rar", "REPEAT.TXT", 128200, 0x8B717527},
      {"koni_rar2_audio.rar", "AUDS.RAW", 3000, 0xA9D6FF49},
      {"koni_rar2_solid.rar", "PROSE.TXT", 37805, 0x5A8D1C1C},
      {"koni_rar2_solid.rar", "REPEAT.TXT", 128200, 0x8B717527},
      {"junrar_BoatModernEnglish-audio-text-unpack20.rar", "BoatModernEnglish.wav", 56464, 0x82D2ED89},
      {"junrar_BoatModernEnglish-regular-unpack20.rar", "BoatModernEnglish.wav", 56464, 0x82D2ED89},
      {"rarfile_rar2-unix-owner.rar", "file.txt", 4, 0x7E3265A8},
  };
  const bytes wav = vexl_test::read_file(fixture("junrar_BoatModernEnglish.wav"));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " " + c.member);
    auto x = rar_test::extract_member(fixture(c.archive), c.member);
    ASSERT_EQ(x.result, rar_result::extracted);
    ASSERT_EQ(x.size, c.size);
    EXPECT_EQ(zlib_crc(x.data), c.crc);
    // Only the two WAV cases have 56464 bytes, the reference file's size, so only they are also
    // compared byte for byte.
    if (c.size == wav.size()) {
      EXPECT_TRUE(x.data == wav);
    }
  }
}

// Stored members: byte for byte what 7-Zip extracts.
TEST(RarFixtures, StoredMembersMatchSevenZip) {
  // Covers a symbolic link, whose stored bytes are its target text, and a member inside a
  // directory named with a backslash.
  VEXL_NEED_SHARED(fixture(""));
  const std::pair<const char*, const char*> cases[] = {
      {"junrar_BoatModernEnglish-audio-text-unpack20.rar", "LICENSE.txt"},
      {"junrar_BoatModernEnglish-regular-unpack20.rar", "LICENSE.txt"},
      {"rarfile_rar202-comment-nopsw.rar", "FILE1.TXT"},
      {"rarfile_rar202-comment-nopsw.rar", "FILE2.TXT"},
      {"rarfile_rar15-comment.rar", "FILE2.TXT"},
      {"rarfile_seektest.rar", "stest2.txt"},
      {"libarchive_test_read_format_rar.rar", "test.txt"},
      {"libarchive_test_read_format_rar.rar", "testlink"},
      {"libarchive_test_read_format_rar.rar", "testdir\\test.txt"},
      {"libarchive_test_read_format_rar_subblock.rar", "test.txt"},
      {"libarchive_test_read_format_rar_noeof.rar", "test.txt"},
      // Continued in a volume that is not there: the bytes that are here.
      {"rarfile_rar3-old.rar", "vols\\bigfile.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second);
    auto x = rar_test::extract_member(fixture(c.first), c.second);
    ASSERT_EQ(x.result, rar_result::extracted);
    bytes expected = oracle_extract(fixture(c.first), c.second);
    // An empty reference would let an empty or failed result match, so each case must give 7-Zip
    // some content.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(x.size, expected.size());
    EXPECT_TRUE(x.data == expected);
  }
  // Asked with other letter case and the other slash kind, the same member is found. Its 102310
  // bytes and CRC are those the loader test expects for the part held in this volume.
  auto big = rar_test::extract_member(fixture("rarfile_rar3-old.rar"), "vols/BIGFILE.TXT");
  ASSERT_EQ(big.result, rar_result::extracted);
  EXPECT_EQ(big.size, 102310u);
  EXPECT_EQ(zlib_crc(big.data), 0x860D67D3u);
}

// Only version-20 members of non-zero size are compared, exactly two of the six. 7-Zip is asked by
// its Unicode path, the reader by its own listed name, and the result must also match the stored
// CRC.
TEST(RarFixtures, UnicodeFlaggedStoredMembersMatchSevenZip) {
  VEXL_NEED_SHARED(fixture(""));
  const std::string archive = fixture("libarchive_test_read_format_rar_unicode.rar");
  auto l = rar_test::list_archive(archive);
  auto theirs = oracle_listing(archive);
  ASSERT_EQ(l.members.size(), theirs.size());
  int compared = 0;
  for (std::size_t i = 0; i < l.members.size(); ++i) {
    const auto& m = l.members[i];
    if (m.unp_ver != 20 || m.unp_size == 0) continue;
    SCOPED_TRACE(theirs[i].path);
    auto x = rar_test::extract_member(archive, m.name);
    ASSERT_EQ(x.result, rar_result::extracted);
    EXPECT_TRUE(x.data == oracle_extract(archive, theirs[i].path));
    EXPECT_EQ(zlib_crc(x.data), m.file_crc);
    ++compared;
  }
  EXPECT_EQ(compared, 2);
}

// Each case gives unsupported_version with no data and size 0. The loader uses that result to hand
// the member to the outside program.
TEST(RarFixtures, LaterUnpackVersionsAreLeftToTheOutsideProgram) {
  VEXL_NEED_SHARED(fixture(""));
  const std::pair<const char*, const char*> cases[] = {
      {"junrar_BoatModernEnglish-audio-text-unpack30.rar", "BoatModernEnglish.wav"},
      {"junrar_BoatModernEnglish-audio-text-unpack30.rar", "LICENSE.txt"},
      {"rarfile_seektest.rar", "stest1.txt"},
      // Solid: the first member's version stops the way to the second.
      {"rarfile_rar3-solid.rar", "stest2.txt"},
      {"libarchive_test_read_format_rar_invalid1.rar", "test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second);
    auto x = rar_test::extract_member(fixture(c.first), c.second);
    EXPECT_EQ(x.result, rar_result::unsupported_version);
    EXPECT_TRUE(x.data_none);
    EXPECT_EQ(x.size, 0u);
  }
}

// A RAR 5 archive lists nothing, and extraction ends as failed rather than unsupported_version.
TEST(RarFixtures, RarFiveIsNotReadAsAnOlderArchive) {
  VEXL_NEED_SHARED(fixture(""));
  const std::string archive = fixture("rarfile_rar5-solid.rar");
  // A non-null starting value would show whether rar_list stored a head. Here only the returned
  // count is checked.
  rar_list_entry* head = reinterpret_cast<rar_list_entry*>(8);
  EXPECT_EQ(rar_list(archive.c_str(), &head), 0);
  auto x = rar_test::extract_member(archive, "stest1.txt");
  EXPECT_EQ(x.result, rar_result::failed);
  EXPECT_TRUE(x.data_none);
}

// Compressed version 15 members use the RAR 1.5 method: decoding them as
// RAR 2.0 would hand over wrong bytes as a success, so they go to the
// outside program like later versions. Stored version 15 members are copied
// (see StoredMembersMatchSevenZip).
TEST(RarFixtures, CompressedVersion15MembersAreLeftToTheOutsideProgram) {
  VEXL_NEED_SHARED(fixture(""));
  const std::pair<const char*, const char*> cases[] = {
      {"junrar_BoatModernEnglish-regular-unpack15-win.rar", "BoatModernEnglish.wav"},
      {"junrar_BoatModernEnglish-regular-unpack15-win.rar", "LICENSE.txt"},
      {"rarfile_rar15-comment.rar", "FILE1.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second);
    auto x = rar_test::extract_member(fixture(c.first), c.second);
    EXPECT_EQ(x.result, rar_result::unsupported_version);
    EXPECT_TRUE(x.data_none);
  }
}

// --- archives built here ---

class RarBuilt : public ::testing::Test {
 protected:
  // Writes into the fixture's temporary directory. The name lets one test keep two archives, as
  // plain.rar and solid.rar below.
  std::string write(const bytes& archive, const std::string& name = "a.rar") {
    std::string path = dir_.file(name);
    vexl_test::write_file(path, archive);
    return path;
  }
  vexl_test::temp_dir dir_;
};

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

// The builder writes the other marker when plaxor is set. Listing and extraction must give the
// same results with either marker.
TEST_F(RarBuilt, PlaxorMarkerReadsLikeTheRarMarker) {
  for (bool plaxor : {false, true}) {
    rar_test::archive_options o;
    o.plaxor = plaxor;
    auto path = write(
        rar_test::build({rar_test::stored("ONE.SMC", text("first")), rar_test::stored("TWO.SMC", text("second"))}, o));
    auto l = rar_test::list_archive(path);
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.members[1].name, "TWO.SMC");
    auto x = rar_test::extract_member(path, "TWO.SMC");
    ASSERT_EQ(x.result, rar_result::extracted);
    EXPECT_EQ(x.data, text("second"));
  }
}

// A main header of 60 bytes, longer than its fields, must be passed by its stored size to reach
// the first file block.
TEST_F(RarBuilt, LongMainHeaderIsSkippedWhole) {
  rar_test::archive_options o;
  o.main_header_size = 60;
  auto path = write(rar_test::build({rar_test::stored("GAME.SFC", text("data"))}, o));
  auto l = rar_test::list_archive(path);
  ASSERT_EQ(l.count, 1);
  EXPECT_EQ(l.members[0].name, "GAME.SFC");
  EXPECT_EQ(rar_test::extract_member(path, "GAME.SFC").data, text("data"));
}

// The walk moves by header size alone when flag 0x8000 is clear, and by header plus data when it
// is set. A 0x77 block stops it, so C.SMC after it is neither listed nor found.
TEST_F(RarBuilt, OtherBlocksAreSkippedAndBlock77EndsTheWalk) {
  rar_test::block comment;  // no data: skipped by its header size alone
  comment.type = 0x75;
  comment.flags = 0;
  comment.name = "comment text";
  rar_test::block with_data;  // data follows: skipped by header plus data
  with_data.type = 0x7A;
  with_data.flags = 0x8000;
  with_data.name = "CMT";
  with_data.data = bytes(100, 0x74);
  rar_test::block stop;
  stop.type = 0x77;
  stop.flags = 0x8000;
  stop.data = bytes(10, 0);
  auto path = write(rar_test::build({comment, rar_test::stored("A.SMC", text("aaa")), with_data,
                                     rar_test::stored("B.SMC", text("bbbb")), stop,
                                     rar_test::stored("C.SMC", text("ccccc"))}));
  auto l = rar_test::list_archive(path);
  ASSERT_EQ(l.count, 2);
  EXPECT_EQ(l.members[0].name, "A.SMC");
  EXPECT_EQ(l.members[1].name, "B.SMC");
  EXPECT_EQ(rar_test::extract_member(path, "B.SMC").data, text("bbbb"));
  auto c = rar_test::extract_member(path, "C.SMC");
  EXPECT_EQ(c.result, rar_result::failed);
}

// A 300-byte name is stored whole but listed cut to 259 characters, with name_size 259. The cut
// name still finds the member, and NEXT shows the walk continues after it.
TEST_F(RarBuilt, LongNameIsCutTo259AndDataStillFound) {
  std::string name(300, 'n');
  name[0] = 'L';
  rar_test::block b = rar_test::stored(name, text("payload"));
  // Header bytes after the name mean the data offset must come from the header size, not from the
  // name length.
  b.extra_header = 9;  // header bytes beyond the name
  auto path = write(rar_test::build({b, rar_test::stored("NEXT", text("next"))}));
  auto l = rar_test::list_archive(path);
  ASSERT_EQ(l.count, 2);
  EXPECT_EQ(l.members[0].name, name.substr(0, 259));
  EXPECT_EQ(l.members[0].name_size, 259);
  auto x = rar_test::extract_member(path, l.members[0].name);
  ASSERT_EQ(x.result, rar_result::extracted);
  EXPECT_EQ(x.data, text("payload"));
  EXPECT_EQ(rar_test::extract_member(path, "NEXT").data, text("next"));
}

// Slashes, backslashes and underscores compare equal, and letter case is ignored. So
// "Dir\Rom_a.smc", "DIR/ROM/A.SMC" and "dir_rom_a.SMC" all fold to the same name, and every asked
// form gets the first of the two alike members.
TEST_F(RarBuilt, NamesCompareWithoutCaseAndSlashKind) {
  auto path = write(rar_test::build({rar_test::stored("Dir\\Rom_a.smc", text("first")),
                                     rar_test::stored("DIR/ROM/A.SMC", text("second")),
                                     rar_test::stored("other.smc", text("third"))}));
  // The first member in archive order with an equal name wins.
  for (const char* asked : {"Dir\\Rom_a.smc", "DIR/ROM/A.SMC", "dir_rom_a.SMC", "DIR\\ROM\\A.SMC"}) {
    auto x = rar_test::extract_member(path, asked);
    ASSERT_EQ(x.result, rar_result::extracted) << asked;
    EXPECT_EQ(x.data, text("first")) << asked;
  }
  // One letter differs, so nothing matches. A failure carries no data and size 0.
  auto missing = rar_test::extract_member(path, "dir_rom_b.smc");
  EXPECT_EQ(missing.result, rar_result::failed);
  EXPECT_TRUE(missing.data_none);
  EXPECT_EQ(missing.size, 0u);
}

// By its place, each member is reached whatever names are alike.
TEST_F(RarBuilt, MembersAreExtractedByTheirPlace) {
  // Flags with 0xE0 set make the listing report a directory, as checked below, so it takes index 1
  // between the files.
  rar_test::block folder = rar_test::stored("dir", {});
  folder.flags = 0x80E0;
  const std::vector<rar_test::block> blocks = {rar_test::stored("GAME.SMC", text("first")), folder,
                                               rar_test::stored("game.smc", text("second")),
                                               rar_test::stored("Game.smc", text("third"))};
  // The same blocks without and with main flag 0x0008, which the other tests use for solid
  // archives. Index extraction must work either way.
  for (std::uint16_t main_flags : {0x0000, 0x0008}) {
    SCOPED_TRACE(main_flags);
    rar_test::archive_options o;
    o.main_flags = main_flags;
    auto path = write(rar_test::build(blocks, o));
    auto l = rar_test::list_archive(path);
    ASSERT_EQ(l.count, 4);
    EXPECT_EQ(l.members[1].flags & 0xE0, 0xE0);  // a directory
    EXPECT_EQ(l.members[2].flags & 0xE0, 0);
    // The directory counts as index 1, so indices 0, 2 and 3 reach the three alike-named files in
    // archive order. Index 4 is past the end and fails with no data.
    EXPECT_EQ(rar_test::extract_member_at(path, 0).data, text("first"));
    EXPECT_EQ(rar_test::extract_member_at(path, 2).data, text("second"));
    EXPECT_EQ(rar_test::extract_member_at(path, 3).data, text("third"));
    auto past = rar_test::extract_member_at(path, 4);
    EXPECT_EQ(past.result, rar_result::failed);
    EXPECT_TRUE(past.data_none);
  }
  // A version-29 member at index 1 is refused as unsupported, while the member before it at index
  // 0 still extracts.
  rar_test::block v29 = rar_test::stored("game.smc", text("later"));
  v29.unp_ver = 29;
  auto path = write(rar_test::build({rar_test::stored("GAME.SMC", text("first")), v29}));
  auto x = rar_test::extract_member_at(path, 1);
  EXPECT_EQ(x.result, rar_result::unsupported_version);
  EXPECT_EQ(rar_test::extract_member_at(path, 0).data, text("first"));
}

// In a plain archive only the wanted member's version matters. Versions 29 and 12, and packed
// versions 15 and 26, are refused, while stored version 15 and an ordinary member extract. In the
// solid archive, reaching OK.SMC means passing the refused members, so it is refused too.
TEST_F(RarBuilt, UnsupportedVersionMattersOnlyOnTheWayToTheMember) {
  rar_test::block v29 = rar_test::stored("NEW.SMC", text("new"));
  v29.unp_ver = 29;
  rar_test::block v12 = rar_test::stored("OLD.SMC", text("old"));
  v12.unp_ver = 12;
  rar_test::block v15 = rar_test::stored("V15.SMC", text("v15 stored"));
  v15.unp_ver = 15;
  rar_test::stream_writer w;
  w.default_lz_tables();
  w.literal('c');
  // Each packed member holds a stream of one literal after the default tables, declared with an
  // unpacked size of 1.
  rar_test::block v15packed = rar_test::packed("V15C.SMC", w.finish(), 1);
  v15packed.unp_ver = 15;
  rar_test::block v26 = rar_test::packed("V26.SMC", w.finish(), 1);
  v26.unp_ver = 26;
  std::vector<rar_test::block> blocks = {v29, v12, v15packed, v26, v15, rar_test::stored("OK.SMC", text("fine"))};

  auto plain = write(rar_test::build(blocks), "plain.rar");
  auto l = rar_test::list_archive(plain);
  ASSERT_EQ(l.count, 6);
  EXPECT_EQ(l.members[0].unp_ver, 29);
  for (const char* name : {"NEW.SMC", "OLD.SMC", "V15C.SMC", "V26.SMC"}) {
    auto x = rar_test::extract_member(plain, name);
    EXPECT_EQ(x.result, rar_result::unsupported_version) << name;
  }
  EXPECT_EQ(rar_test::extract_member(plain, "OK.SMC").data, text("fine"));
  EXPECT_EQ(rar_test::extract_member(plain, "V15.SMC").data, text("v15 stored"));
  // A failure right after an unsupported member gives its own reason.
  rar_test::extract_member(plain, "NEW.SMC");
  // The unsupported_version of the preceding NEW.SMC call must not carry over: a missing name
  // still reports failed.
  auto missing = rar_test::extract_member(plain, "NONE");
  EXPECT_EQ(missing.result, rar_result::failed);

  rar_test::archive_options solid;
  solid.main_flags = 0x0008;
  auto s = write(rar_test::build(blocks, solid), "solid.rar");
  auto x = rar_test::extract_member(s, "OK.SMC");
  EXPECT_EQ(x.result, rar_result::unsupported_version);
}

// With the solid main flag but only stored members, A.SMC is passed by its span and B.SMC extracts
// unchanged.
TEST_F(RarBuilt, SolidArchiveWalksOverStoredMembers) {
  // Stored members ahead of the wanted one are walked over by their span.
  rar_test::block first = rar_test::stored("A.SMC", bytes(64, 0x11));
  rar_test::block second = rar_test::stored("B.SMC", bytes(32, 0x22));
  rar_test::archive_options solid;
  solid.main_flags = 0x0008;
  auto path = write(rar_test::build({first, second}, solid));
  auto x = rar_test::extract_member(path, "B.SMC");
  ASSERT_EQ(x.result, rar_result::extracted);
  EXPECT_EQ(x.data, bytes(32, 0x22));
}

// Marker and main header only: the count is 0, head becomes nullptr from its non-null start, and
// no name extracts.
TEST_F(RarBuilt, EmptyArchiveListsNothing) {
  auto path = write(rar_test::build({}));
  rar_list_entry* head = reinterpret_cast<rar_list_entry*>(8);
  EXPECT_EQ(rar_list(path.c_str(), &head), 0);
  EXPECT_EQ(head, nullptr);
  EXPECT_NE(rar_test::extract_member(path, "X").result, rar_result::extracted);
}

// A missing file lists 0. The marker takes 7 bytes and the main header 13, so the prefixes of 0,
// 3, 7, 12 and 19 bytes end inside one of them, and each lists nothing and extracts nothing.
TEST_F(RarBuilt, MissingFileAndShortFilesFail) {
  rar_list_entry* head = nullptr;
  EXPECT_EQ(rar_list(dir_.file("none.rar").c_str(), &head), 0);
  auto full = rar_test::build({});
  for (std::size_t n : {0u, 3u, 7u, 12u, 19u}) {
    auto path = write(bytes(full.begin(), full.begin() + n), "short.rar");
    EXPECT_EQ(rar_list(path.c_str(), &head), 0) << n;
    EXPECT_NE(rar_test::extract_member(path, "X").result, rar_result::extracted) << n;
  }
}

TEST_F(RarBuilt, StoredMemberCutShortDeliversTheBytesThere) {
  bytes data(1000);
  // Each byte is i*7, wrapping at 256, so a shifted or misplaced byte shows in the comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
  auto whole = rar_test::build({rar_test::stored("CUT.SMC", data)});
  // Removing the last 400 bytes cuts into the data. The header still lists 1000 packed and
  // unpacked, but extraction returns only the 600 bytes present.
  auto path = write(bytes(whole.begin(), whole.end() - 400));
  auto l = rar_test::list_archive(path);
  ASSERT_EQ(l.count, 1);
  EXPECT_EQ(l.members[0].pack_size, 1000u);
  EXPECT_EQ(l.members[0].unp_size, 1000u);
  auto x = rar_test::extract_member(path, "CUT.SMC");
  ASSERT_EQ(x.result, rar_result::extracted);
  EXPECT_EQ(x.size, 600u);
  EXPECT_TRUE(x.data == bytes(data.begin(), data.begin() + 600));
}

// A stored copy takes the smaller of packed and unpacked size. A gives 10 packed and 4 unpacked,
// so "0123". B gives 3 packed and 0xFFFFFFF0 unpacked, so "abc".
TEST_F(RarBuilt, StoredCopyIsBoundedByPackedAndUnpackedSize) {
  // Unpacked size below the packed size: no more than the unpacked size.
  rar_test::block b = rar_test::stored("A", text("0123456789"));
  b.unp_size = 4;
  // Unpacked size above the packed size: no more than the packed data.
  rar_test::block c = rar_test::stored("B", text("abc"));
  c.unp_size = 0xFFFFFFF0u;
  rar_test::block empty = rar_test::stored("C", text("xyz"));
  empty.unp_size = 0;
  auto path = write(rar_test::build({b, c, empty, rar_test::stored("D", text("tail"))}));
  EXPECT_EQ(rar_test::extract_member(path, "A").data, text("0123"));
  auto x = rar_test::extract_member(path, "B");
  ASSERT_EQ(x.result, rar_result::extracted);
  EXPECT_EQ(x.data, text("abc"));
  // An unpacked size of 0 is a success with empty, non-null data, not a failure.
  auto e = rar_test::extract_member(path, "C");
  ASSERT_EQ(e.result, rar_result::extracted);
  EXPECT_FALSE(e.data_none);
  EXPECT_EQ(e.size, 0u);
}

// Flag 0x0004 marks the member enciphered, yet the reader copies its bytes as stored without
// deciphering them.
TEST_F(RarBuilt, EncryptedStoredMemberYieldsItsBytesAsStored) {
  rar_test::block b = rar_test::stored("SECRET.SMC", text("\x91\x22\x7f\x10"));
  b.flags |= 0x0004;
  auto path = write(rar_test::build({b}));
  auto x = rar_test::extract_member(path, "SECRET.SMC");
  ASSERT_EQ(x.result, rar_result::extracted);
  EXPECT_EQ(x.data, text("\x91\x22\x7f\x10"));
}

// Three nested directories of 120 characters each push the archive path beyond 256 bytes. Listing
// and extraction must still work there.
TEST_F(RarBuilt, LongArchivePathsAndNamesAreHandled) {
  std::string deep = dir_.path();
  for (int i = 0; i < 3; ++i) {
    deep += "/" + std::string(120, static_cast<char>('a' + i));
    ASSERT_EQ(vexl_test::run_shell("mkdir " + vexl_test::shell_quote(deep)), 0);
  }
  std::string path = deep + "/archive.rar";
  ASSERT_GT(path.size(), 256u);
  vexl_test::write_file(path, rar_test::build({rar_test::stored("A.SMC", text("deep"))}));
  EXPECT_EQ(rar_test::list_archive(path).count, 1);
  EXPECT_EQ(rar_test::extract_member(path, "A.SMC").data, text("deep"));
  // A 600-character name matches no member and ends as not extracted.
  EXPECT_NE(rar_test::extract_member(path, std::string(600, 'A')).result, rar_result::extracted);
}

}  // namespace
