// Archives cut short or with bytes flipped: every load ends either with the
// exact image or with a file_errors code, and never reads or writes outside
// the buffer (run under the sanitizer build as well).
#include <gtest/gtest.h>

#include <set>

#include "tests/support/temp_dir.h"
#include "vexl/driver/global_state.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/load_rom.h"
#include "vexl/files/tests/test_images.h"

using namespace files_test;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

struct damage_counts {
  int loaded = 0;
  int refused = 0;
};

// Loads the damaged bytes by name and by content.
void try_load(const temp_dir& dir, const std::string& name, const bytes& data, const bytes& image,
              damage_counts& counts, const std::string& what) {
  std::string path = dir.file(name);
  write_file(path, data);
  for (std::uint8_t mode : {1, 0}) {
    by_extension = mode;
    file_errors code = file_errors::none;
    rom_file rom;
    try {
      rom = load_rom_file(path);
    } catch (file_errors e) {
      code = e;
    }
    if (code != file_errors::none) {
      // A refusal of the load, never a code of the writing side.
      const bool load_refusal = code == file_errors::cannot_open || code == file_errors::implausible_size ||
                                code == file_errors::exceeds_buffer || code == file_errors::no_valid_member ||
                                code == file_errors::extraction_failed;
      EXPECT_TRUE(load_refusal) << what << " gave " << code;
      ++counts.refused;
    } else if (rom.type != container_type::uncompressed) {
      // A container that loads must give the image itself.
      EXPECT_EQ(rom.size, image.size()) << what;
      EXPECT_TRUE(loaded(rom) == image) << what << " loaded other bytes as the image";
      ++counts.loaded;
    }
  }
  by_extension = 1;
}

void damage_all_ways(const std::string& kind, const std::string& name, const bytes& archive, const bytes& image) {
  // Room for a little more than the image, so that an overrun would show.
  loader_setup setup(static_cast<std::uint32_t>(image.size() + 100));
  temp_dir dir;
  damage_counts counts;

  std::set<std::size_t> cuts;
  for (std::size_t i = 0; i < 64 && i < archive.size(); ++i) cuts.insert(i);
  for (std::size_t i = 0; i < archive.size(); i += archive.size() / 150 + 1) cuts.insert(i);
  for (std::size_t i = 1; i <= 64 && i <= archive.size(); ++i) cuts.insert(archive.size() - i);
  for (std::size_t n : cuts)
    try_load(dir, name, bytes(archive.begin(), archive.begin() + n), image, counts, kind + " cut at " + std::to_string(n));

  std::set<std::size_t> flips;
  for (std::size_t i = 0; i < 80 && i < archive.size(); ++i) flips.insert(i);
  for (std::size_t i = 0; i < archive.size(); i += archive.size() / 200 + 1) flips.insert(i);
  for (std::size_t i = 1; i <= 80 && i <= archive.size(); ++i) flips.insert(archive.size() - i);
  for (std::size_t at : flips) {
    for (unsigned char mask : {0x01, 0x80, 0xFF}) {
      bytes damaged = archive;
      damaged[at] ^= mask;
      try_load(dir, name, damaged, image, counts,
               kind + " flip " + std::to_string(mask) + " at " + std::to_string(at));
    }
  }
  EXPECT_GT(counts.refused, 0) << kind;
}

struct made {
  temp_dir dir;
  bytes image = make_image(24000, 42);
  made() { write_file(dir.file("g.smc"), image); }
  bytes run(const std::string& command, const std::string& out) {
    sh("cd " + shell_quote(dir.path()) + " && " + command);
    return read_file(dir.file(out));
  }
};

TEST(DamagedArchives, Zip) {
  made m;
  damage_all_ways("zip", "d.zip", m.run("zip -q -9 g.zip g.smc", "g.zip"), m.image);
}

TEST(DamagedArchives, StoredZip) {
  made m;
  damage_all_ways("stored zip", "d.zip", m.run("zip -q -0 g.zip g.smc", "g.zip"), m.image);
}

TEST(DamagedArchives, Gzip) {
  made m;
  damage_all_ways("gzip", "d.gz", m.run("gzip -9 -c g.smc > g.gz", "g.gz"), m.image);
}

TEST(DamagedArchives, Bzip2) {
  made m;
  damage_all_ways("bzip2", "d.bz2", m.run("bzip2 -9 -c g.smc > g.bz2", "g.bz2"), m.image);
}

}  // namespace
