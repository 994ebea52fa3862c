// Archives that hold more than the image, through the real vexl program:
// a write-back never leaves a file without the other members (a ZRK
// archive rewritten as ZRK keeps them all; a change of container is
// refused), -deldup never deletes such an archive, a RAR member whose name
// differs only in case from another is the one loaded, a renamed zip
// member takes its base name alone, and a zip written back keeps every
// stored name and comment whole or is left as it was. Archives come from 7za
// and zip, from python3's zipfile, or from the RAR and ZRK test helpers;
// every member is checked afterwards.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_samples.h"
#include "vexl/analysis/tests/known_images.h"
#include "vexl/digest/crc32.h"
#include "vexl/driver/tests/program_run.h"
#include "vexl/files/tests/rar_test_archive.h"
#include "zrk/tests/zrk_oracle.h"

using program_test::err_with;
using program_test::run_vexl_in;
using program_test::text_of;
using vexl_test::bytes;
using vexl_test::file_exists;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;
using vexl_test::zip_listing;

namespace {

constexpr std::uint32_t pinball = 0x008463A0u;
const std::string pinball_name = "Super Pinball - Behind the Mask (U) (R1.1)";
const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
const std::string full_disk = "trap '' XFSZ; ulimit -f 16;";  // 8 KiB at most per file

// A small LoROM image with a copier header of no known kind; with a key,
// the database knows it.
bytes headed_image(std::uint32_t seed, std::uint32_t crc = 0) {
  vexl_test::synthetic_rom rom;
  rom.size = 0x8000;
  rom.seed = seed;
  bytes image = vexl_test::build_image(rom);
  if (crc != 0) road_test::forge_crc(image, crc);
  return vexl_test::with_copier_header(image, vexl_test::copier_kind::unknown);
}

bytes without_header(const bytes& file) { return bytes(file.begin() + 512, file.end()); }

bytes text_bytes(const std::string& text) { return bytes(text.begin(), text.end()); }

void sh(const std::string& command) { ASSERT_EQ(vexl_test::run_shell(command), 0) << command; }

std::string in_dir(const temp_dir& dir, const std::string& command) {
  return "cd " + shell_quote(dir.path()) + " && " + command;
}

// What the directory holds, one name per line, hidden files included.
std::string listing(const temp_dir& dir) {
  temp_dir io;
  sh(in_dir(dir, "ls -A > " + io.file("ls")));
  return text_of(io.file("ls"));
}

std::string zip_names(const std::string& zip) {
  temp_dir io;
  sh("unzip -Z1 " + shell_quote(zip) + " > " + io.file("names"));
  return text_of(io.file("names"));
}

bytes zip_member(const std::string& zip, const std::string& member) {
  temp_dir io;
  sh("unzip -p " + shell_quote(zip) + " " + shell_quote(member) + " > " + io.file("m"));
  return read_file(io.file("m"));
}

// 7za's own extraction of one member (by its stored path).
bytes seven_zip_member(const std::string& archive, const std::string& member) {
  temp_dir io;
  sh("7za x -y -bd -o" + shell_quote(io.path()) + " -- " + shell_quote(archive) + " " + shell_quote(member) +
     " > /dev/null");
  return read_file(io.file(member));
}

zrk_oracle::archive read_zrk(const std::string& path) {
  zrk_oracle::archive a;
  std::string error;
  EXPECT_TRUE(zrk_oracle::read_archive(read_file(path), a, error)) << path << ": " << error;
  return a;
}

zrk_oracle::member zrk_member(const std::string& name, const bytes& data, const std::string& comment,
                              std::uint16_t dos_date, std::uint16_t dos_time) {
  zrk_oracle::member m;
  m.name = name;
  m.data = data;
  m.comment = comment;
  m.dos_date = dos_date;
  m.dos_time = dos_time;
  return m;
}

// --- Write-back of an image from an archive with other members -------------

// A 7-Zip archive made by 7za: the image and a text in a folder.
void make_7z(const temp_dir& dir, const std::string& archive, const bytes& image) {
  sh(in_dir(dir, "mkdir -p src/docs"));
  write_file(dir.file("src/rom.smc"), image);
  write_file(dir.file("src/docs/readme.txt"), text_bytes("keep me\n"));
  sh(in_dir(dir, "cd src && 7za a -bd -y ../" + shell_quote(archive) + " rom.smc docs > /dev/null && cd .. && rm -r src"));
}

TEST(ArchiveMembers, SevenZipWithOtherFilesIsLeftUnchanged) {
  const bytes image = headed_image(1), known = headed_image(2, pinball);
  const struct {
    const char* options;
    const bytes& image;
  } cases[] = {
      {"-remhead", image},                        // written back as ZRK
      {"-savetype zip -renext", image},           // container asked for
      {"-rename", known},                         // ZRK before its database name
      {"-rename -savetype zip", known},           // zip before its database name
      {"-rename -savetype bzip2", known},         // bzip2 before its database name
      {"-remhead -savetype zrk -renext", image},    // ZRK asked for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    temp_dir dir;
    make_7z(dir, "g.7z", c.image);
    const bytes before = read_file(dir.file("g.7z"));
    const auto r = run_vexl_in(dir.path(), std::string(c.options) + " g.7z");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err_with("g.7z holds other files besides the ROM, can't change its container.\n"));
    EXPECT_EQ(listing(dir), "g.7z\n");
    EXPECT_EQ(read_file(dir.file("g.7z")), before);
    EXPECT_EQ(seven_zip_member(dir.file("g.7z"), "rom.smc"), c.image);
    EXPECT_EQ(seven_zip_member(dir.file("g.7z"), "docs/readme.txt"), text_bytes("keep me\n"));
  }

  // A folder entry is no other file: the image alone becomes ZRK.
  temp_dir dir;
  sh(in_dir(dir, "mkdir -p src/roms"));
  write_file(dir.file("src/roms/rom.smc"), image);
  sh(in_dir(dir, "cd src && 7za a -bd -y ../g.7z roms > /dev/null && cd .. && rm -r src"));
  const auto r = run_vexl_in(dir.path(), "-remhead g.7z");
  EXPECT_EQ(r.err, err_with("Renamed g.7z to g.ZRK\n"));
  EXPECT_EQ(listing(dir), "g.ZRK\n");
  const auto a = read_zrk(dir.file("g.ZRK"));
  ASSERT_EQ(a.members.size(), 1u);
  EXPECT_EQ(a.members[0].name, "rom.smc");
  EXPECT_EQ(a.members[0].data, without_header(image));
}

TEST(ArchiveMembers, RarWithOtherFilesIsLeftUnchanged) {
  const bytes image = headed_image(3), known = headed_image(4, pinball);
  const bytes readme = text_bytes("keep me too\n");
  for (const char* options :
       {"-remhead", "-savetype zip -renext", "-rename", "-rename -savetype zip", "-rename -savetype gzip"}) {
    SCOPED_TRACE(options);
    temp_dir dir;
    const bytes& content = std::string(options).find("-rename") == 0 ? known : image;
    const bytes rar = rar_test::build({rar_test::stored("README.TXT", readme), rar_test::stored("GAME.SMC", content)});
    write_file(dir.file("g.rar"), rar);
    const auto r = run_vexl_in(dir.path(), std::string(options) + " g.rar");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err_with("g.rar holds other files besides the ROM, can't change its container.\n"));
    EXPECT_EQ(listing(dir), "g.rar\n");
    EXPECT_EQ(read_file(dir.file("g.rar")), rar);  // both members, byte for byte
  }

  // A directory entry beside the image holds nothing.
  temp_dir dir;
  rar_test::block folder = rar_test::stored("ROMS", {});
  folder.flags = 0x80E0;
  write_file(dir.file("g.rar"), rar_test::build({folder, rar_test::stored("ROMS\\GAME.SMC", image)}));
  const auto r = run_vexl_in(dir.path(), "-remhead g.rar");
  EXPECT_EQ(r.err, err_with("Renamed g.rar to g.ZRK\n"));
  const auto a = read_zrk(dir.file("g.ZRK"));
  ASSERT_EQ(a.members.size(), 1u);
  EXPECT_EQ(a.members[0].data, without_header(image));
}

// The members around the image, with comments and dates of their own.
struct zrk_source {
  bytes image;
  bytes archive;
  std::vector<zrk_oracle::member> members;
  explicit zrk_source(const bytes& rom_image) : image(rom_image) {
    members = {zrk_member("readme.txt", text_bytes("first\n"), "a note", 0x3A21, 0x6B4D),
               zrk_member("game.smc", image, "the game", 0x2C63, 0x1000),
               zrk_member("empty.nfo", {}, "", 0x21, 0),
               zrk_member("saves.srm", bytes(0x2000, 0x5A), "", 0x5F9E, 0xBF7D)};
    archive = zrk_oracle::make_archive(members, {});
  }
};

TEST(ArchiveMembers, ZrkRewrittenAsZrkKeepsEveryMember) {
  for (const char* options : {"-remhead", "-remhead -savetype zrk -renext"}) {
    SCOPED_TRACE(options);
    temp_dir dir;
    const zrk_source source(headed_image(5));
    write_file(dir.file("g.zrk"), source.archive);
    const auto r = run_vexl_in(dir.path(), std::string(options) + " g.zrk");
    EXPECT_EQ(r.status, 0);
    const bool renamed = std::string(options).find("-renext") != std::string::npos;
    EXPECT_EQ(r.err, err_with(renamed ? "Renamed g.zrk to g.ZRK\n" : ""));
    EXPECT_EQ(listing(dir), renamed ? "g.ZRK\n" : "g.zrk\n");
    const auto a = read_zrk(dir.file(renamed ? "g.ZRK" : "g.zrk"));
    ASSERT_EQ(a.members.size(), source.members.size());
    for (std::size_t i = 0; i < a.members.size(); ++i) {
      SCOPED_TRACE(source.members[i].name);
      EXPECT_EQ(a.members[i].name, source.members[i].name);
      EXPECT_EQ(a.members[i].comment, source.members[i].comment);
      if (i == 1) {
        EXPECT_EQ(a.members[i].data, without_header(source.image));
      } else {
        EXPECT_EQ(a.members[i].data, source.members[i].data);
        EXPECT_EQ(a.members[i].dos_date, source.members[i].dos_date);
        EXPECT_EQ(a.members[i].dos_time, source.members[i].dos_time);
      }
    }
  }
}

TEST(ArchiveMembers, ZrkWithOtherFilesKeepsItsContainer) {
  for (const char* options : {"-remhead -savetype zip -renext", "-savetype gzip -renext"}) {
    SCOPED_TRACE(options);
    temp_dir dir;
    const zrk_source source(headed_image(6));
    write_file(dir.file("g.zrk"), source.archive);
    const auto r = run_vexl_in(dir.path(), std::string(options) + " g.zrk");
    EXPECT_EQ(r.err, err_with("g.zrk holds other files besides the ROM, can't change its container.\n"));
    EXPECT_EQ(listing(dir), "g.zrk\n");
    EXPECT_EQ(read_file(dir.file("g.zrk")), source.archive);
  }

  // Recognised, it still takes its database name, as the ZRK it is.
  for (const char* options : {"-rename -savetype zip", "-rename -savetype gzip"}) {
    SCOPED_TRACE(options);
    temp_dir dir;
    const zrk_source source(headed_image(12, pinball));
    write_file(dir.file("g.zrk"), source.archive);
    const auto r = run_vexl_in(dir.path(), std::string(options) + " g.zrk");
    EXPECT_EQ(r.err, err_with("g.zrk holds other files besides the ROM, can't change its container.\n"
                              "Renamed g.zrk to " + pinball_name + ".ZRK\n"));
    EXPECT_EQ(listing(dir), pinball_name + ".ZRK\n");
    EXPECT_EQ(read_file(dir.file(pinball_name + ".ZRK")), source.archive);
  }
}

TEST(ArchiveMembers, AFailedZrkRewriteKeepsTheArchive) {
  const zrk_source source(headed_image(7));
  {
    SCOPED_TRACE("full disk");
    temp_dir dir;
    write_file(dir.file("g.zrk"), source.archive);
    const auto r = run_vexl_in(dir.path(), "-remhead g.zrk", full_disk);
    EXPECT_EQ(r.err, err_with("Error in updating g.zrk\n"));
    EXPECT_EQ(listing(dir), "g.zrk\n");  // no temporary file left either
    EXPECT_EQ(read_file(dir.file("g.zrk")), source.archive);
  }
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  {
    SCOPED_TRACE("directory not writable");
    temp_dir dir;
    write_file(dir.file("g.zrk"), source.archive);
    sh("chmod 0755 " + shell_quote(dir.path()) + " && chmod 0666 " + shell_quote(dir.file("g.zrk")));
    const auto r = run_vexl_in(dir.path(), "-remhead g.zrk", as_nobody);
    EXPECT_EQ(r.err, err_with("Error in updating g.zrk\n"));
    EXPECT_EQ(listing(dir), "g.zrk\n");
    EXPECT_EQ(read_file(dir.file("g.zrk")), source.archive);
  }
  {
    // A refused container change writes nothing.
    SCOPED_TRACE("refused as another user");
    temp_dir dir;
    make_7z(dir, "g.7z", headed_image(8));
    const bytes before = read_file(dir.file("g.7z"));
    sh("chmod 0755 " + shell_quote(dir.path()) + " && chmod 0666 " + shell_quote(dir.file("g.7z")));
    const auto r = run_vexl_in(dir.path(), "-remhead g.7z", as_nobody);
    EXPECT_EQ(r.err, err_with("g.7z holds other files besides the ROM, can't change its container.\n"));
    EXPECT_EQ(read_file(dir.file("g.7z")), before);
  }
}

// --- Duplicate deletion -------------------------------------------------------

TEST(ArchiveMembers, DuplicateDeletionKeepsArchivesWithOtherFiles) {
  temp_dir dir;
  const bytes known = headed_image(9, pinball);
  const bytes readme = text_bytes("not a duplicate\n");
  write_file(dir.file("first.smc"), known);
  // zip and 7za archives of the duplicate beside a text; one of the
  // duplicate alone (in a folder, which holds nothing else).
  sh(in_dir(dir, "mkdir -p src/roms"));
  write_file(dir.file("src/roms/dup.smc"), known);
  write_file(dir.file("src/readme.txt"), readme);
  sh(in_dir(dir, "cd src && zip -q ../mixed.zip roms/dup.smc readme.txt && 7za a -bd -y ../mixed.7z roms readme.txt "
                 "> /dev/null && zip -q ../alone.zip roms/ roms/dup.smc && cd .. && rm -r src"));
  write_file(dir.file("mixed.rar"),
             rar_test::build({rar_test::stored("DUP.SMC", known), rar_test::stored("README.TXT", readme)}));
  write_file(dir.file("mixed.zrk"), zrk_oracle::make_archive({zrk_member("dup.smc", known, "", 0x21, 0),
                                                              zrk_member("readme.txt", readme, "", 0x21, 0)},
                                                             {}));
  write_file(dir.file("alone.zrk"), zrk_oracle::make_archive({zrk_member("dup.smc", known, "", 0x21, 0)}, {}));
  const std::vector<std::string> kept = {"mixed.zip", "mixed.7z", "mixed.rar", "mixed.zrk"};
  std::vector<bytes> before;
  for (const auto& name : kept) before.push_back(read_file(dir.file(name)));

  const auto r = run_vexl_in(dir.path(), "-deldup first.smc mixed.zip mixed.7z mixed.rar mixed.zrk alone.zip alone.zrk");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err_with("Not deleting duplicate ROM in mixed.zip, the archive holds other files\n"
                            "Not deleting duplicate ROM in mixed.7z, the archive holds other files\n"
                            "Not deleting duplicate ROM in mixed.rar, the archive holds other files\n"
                            "Not deleting duplicate ROM in mixed.zrk, the archive holds other files\n"));
  EXPECT_NE(r.out.find("Deleted duplicate ROM in alone.zip\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Deleted duplicate ROM in alone.zrk\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Deleted duplicate ROM in mixed"), std::string::npos) << r.out;
  EXPECT_EQ(listing(dir), "first.smc\nmixed.7z\nmixed.rar\nmixed.zip\nmixed.zrk\n");
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(read_file(dir.file(kept[i])), before[i]) << kept[i];
  EXPECT_EQ(zip_member(dir.file("mixed.zip"), "readme.txt"), readme);
  EXPECT_EQ(zip_member(dir.file("mixed.zip"), "roms/dup.smc"), known);
  EXPECT_EQ(seven_zip_member(dir.file("mixed.7z"), "readme.txt"), readme);
  EXPECT_EQ(seven_zip_member(dir.file("mixed.7z"), "roms/dup.smc"), known);
  const auto z = read_zrk(dir.file("mixed.zrk"));
  ASSERT_EQ(z.members.size(), 2u);
  EXPECT_EQ(z.members[0].data, known);
  EXPECT_EQ(z.members[1].data, readme);
  EXPECT_EQ(read_file(dir.file("first.smc")), known);

  // -sort implies -deldup: the archive stays where it is, and says why.
  temp_dir sorted;
  write_file(sorted.file("first.smc"), known);
  write_file(sorted.file("mixed.rar"), before[2]);
  const auto s = run_vexl_in(sorted.path(), "-sortdir tree -sort recog first.smc mixed.rar");
  EXPECT_EQ(s.err, err_with("Not deleting duplicate ROM in mixed.rar, the archive holds other files\n"));
  EXPECT_EQ(read_file(sorted.file("mixed.rar")), before[2]);

  // Nor when the run may not write: the refusal comes first.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  temp_dir locked;
  write_file(locked.file("first.smc"), known);
  write_file(locked.file("mixed.zrk"), before[3]);
  sh("chmod 0777 " + shell_quote(locked.path()));
  const auto n = run_vexl_in(locked.path(), "-deldup first.smc mixed.zrk", as_nobody);
  EXPECT_EQ(n.err, err_with("Not deleting duplicate ROM in mixed.zrk, the archive holds other files\n"));
  EXPECT_EQ(read_file(locked.file("mixed.zrk")), before[3]);
}

// --- RAR members whose names differ only in case ---------------------------

TEST(ArchiveMembers, OfRarMembersAlikeInNameTheChosenOneIsAnalysed) {
  temp_dir dir;
  const bytes image = headed_image(10);
  const bytes text = bytes(100, 't');
  const bytes rar = rar_test::build({rar_test::stored("GAME.SMC", text), rar_test::stored("game.smc", image)});
  write_file(dir.file("case.rar"), rar);

  auto r = run_vexl_in(dir.path(), "case.rar");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("       File: game.smc\n"), std::string::npos) << r.out;
  // The CRC-32 of the image without its copier header.
  const bytes rom = without_header(image);
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08X", crc32_of(rom.data(), static_cast<std::uint32_t>(rom.size())));
  EXPECT_NE(r.out.find(std::string("      CRC32: ") + crc + "\n"), std::string::npos) << r.out;

  // The write-back that once made a one-member archive of the text.
  r = run_vexl_in(dir.path(), "-remhead case.rar");
  EXPECT_EQ(r.err, err_with("case.rar holds other files besides the ROM, can't change its container.\n"));
  EXPECT_EQ(read_file(dir.file("case.rar")), rar);
}

// --- Renamed zip members --------------------------------------------------------

TEST(ArchiveMembers, ARenamedZipMemberTakesItsBaseName) {
  const bytes known = headed_image(11, pinball);
  const bytes notes = text_bytes("notes\n");
  // Made by zip with a folder "aa/" or "aaaa/", then patched in both
  // headers into what a hostile archive holds.
  const struct {
    const char* folder;
    const char* stored;
  } cases[] = {
      {"roms/", "roms/"},
      {"aa/", "../"},
      {"aaaa/", "/tmp/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    temp_dir dir;
    sh(in_dir(dir, std::string("mkdir -p src/") + c.folder));
    write_file(dir.file(std::string("src/") + c.folder + "game.smc"), known);
    write_file(dir.file("src/notes.txt"), notes);
    sh(in_dir(dir, std::string("cd src && zip -q ../g.zip notes.txt ") + c.folder + "game.smc && cd .. && rm -r src"));
    bytes zip = read_file(dir.file("g.zip"));
    const std::string from = std::string(c.folder) + "game.smc", to = std::string(c.stored) + "game.smc";
    for (std::size_t at = 0; at + from.size() <= zip.size(); ++at)
      if (std::equal(from.begin(), from.end(), zip.begin() + static_cast<long>(at)))
        std::copy(to.begin(), to.end(), zip.begin() + static_cast<long>(at));
    write_file(dir.file("g.zip"), zip);
    ASSERT_EQ(zip_names(dir.file("g.zip")), "notes.txt\n" + to + "\n");

    const auto r = run_vexl_in(dir.path(), "-rename g.zip");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err_with("Renamed g.zip to " + pinball_name + ".ZIP\n"));
    const std::string renamed = dir.file(pinball_name + ".ZIP");
    EXPECT_EQ(zip_names(renamed), "notes.txt\n" + pinball_name + ".SMC\n");
    EXPECT_EQ(zip_member(renamed, "notes.txt"), notes);
    EXPECT_EQ(zip_member(renamed, pinball_name + ".SMC"), known);
  }
}

// --- Stored names and comments of zip members --------------------------------

// A headerless image, which -addhead changes.
bytes plain_image() {
  vexl_test::synthetic_rom rom;
  rom.size = 0x40000;
  rom.seed = 13;
  return vexl_test::build_image(rom);
}

// The image member keeps its whole stored name (278 bytes, loaded under
// the first 255), every other member its name, extra fields, comment and
// stored bytes, the archive its comment: as unzip and a listing made
// without minizip both show.
TEST(ArchiveMembers, AZipWrittenBackKeepsEveryStoredNameAndComment) {
  const bytes image = plain_image();
  temp_dir samples;
  ASSERT_TRUE(vexl_test::make_zip_samples(samples.path(), image));
  const std::string long_name = "d00_" + std::string(131, 'x') + "/" + std::string(133, 'y') + "/game.smc";
  ASSERT_EQ(long_name.size(), 278u);
  const struct {
    const char* sample;
    std::string image_member;
    const char* other;  // a member beside it
  } cases[] = {
      {"long-name", long_name, "readme.txt"},
      {"odd-fields", "game.smc", "notes.nfo"},       // long non-ASCII comments, a UTF-8 name, a date of 0
      {"damaged-extra", "game.smc", "readme.txt"},  // an extra field with a 3-byte tail
      {"utf8-image-name", "Spiele/Pokémon – ポケモン.smc", "readme.txt"},  // read as UTF-8 still
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    temp_dir dir;
    const std::string zip = std::string(c.sample) + ".zip", path = dir.file(zip);
    write_file(path, read_file(samples.file(zip)));
    const auto before = zip_listing(path);
    const std::string names = zip_names(path);
    if (c.image_member == long_name) {
      ASSERT_EQ(names, long_name + "\nreadme.txt\n");
    }
    const bytes other = zip_member(path, c.other);

    const auto r = run_vexl_in(dir.path(), "-addhead " + zip);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err_with(""));
    EXPECT_EQ(listing(dir), zip + "\n");
    sh("unzip -tqq " + shell_quote(path));
    EXPECT_EQ(zip_names(path), names);
    EXPECT_EQ(zip_member(path, c.other), other);
    const bytes written = zip_member(path, c.image_member);
    EXPECT_TRUE(written.size() == image.size() + 512 && std::equal(image.begin(), image.end(), written.begin() + 512));

    EXPECT_EQ(vexl_test::lines_other_than_the_image_kept(before, zip_listing(path), c.image_member).size(), 1u);
  }
}

// minizip writes names and comments as C strings: one with a NUL inside
// would come back cut (a folder entry "\0di/" as an empty name, a file).
// Its reader finds a member comment after an extra field with a damaged
// tail or a zip64 block in the wrong place. Such an archive is not written:
// the program says so and leaves it as it was, with no temporary file
// beside it.
TEST(ArchiveMembers, AZipWhoseStoredValuesCannotBeCarriedIsLeftAsItWas) {
  temp_dir samples;
  ASSERT_TRUE(vexl_test::make_zip_samples(samples.path(), plain_image()));
  for (const char* sample : {"nul-folder", "nul-member-comment", "nul-archive-comment", "nul-image-name",
                             "damaged-extra-comment", "zip64-extra-comment"}) {
    SCOPED_TRACE(sample);
    temp_dir dir;
    const std::string zip = std::string(sample) + ".zip";
    const bytes original = read_file(samples.file(zip));
    write_file(dir.file(zip), original);
    const auto r = run_vexl_in(dir.path(), "-addhead " + zip);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err_with("Error in updating " + zip + "\n"));
    EXPECT_EQ(listing(dir), zip + "\n");
    EXPECT_EQ(read_file(dir.file(zip)), original);
  }
}

}  // namespace
