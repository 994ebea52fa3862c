// A change of container in process: which files under the final name
// count as the very conversion finished by an earlier run (archives made
// by the zip tool), that the loaders' shared buffer is left as it was, how
// the new file takes its name, and the sort tree's use of it, which a
// second run of the program cannot reach because every run sorts into a
// new root.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/driver/container_change.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/pipeline.h"
#include "vexl/driver/sort_keys.h"
#include "vexl/driver/sort_tree.h"
#include "vexl/files/load_buffer.h"

using vexl_test::file_exists;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;
using bytes = std::vector<unsigned char>;

namespace {

constexpr std::uint32_t pinball_crc = 0x008463A0u;
const std::string pinball_zip = "Super Pinball - Behind the Mask (U) (R1.1).ZIP";

bytes some_bytes(std::size_t n, unsigned seed) {
  bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 131 + seed * 7 + (i >> 7)) & 0xFF);
  return b;
}

void sh(const std::string& command) { ASSERT_EQ(vexl_test::run_shell(command), 0) << command; }

// The one member of a zip, as unzip gives it.
bytes unzipped(const std::string& zip) {
  temp_dir io;
  sh("unzip -tqq " + shell_quote(zip) + " && unzip -p " + shell_quote(zip) + " > " + shell_quote(io.file("m")));
  return read_file(io.file("m"));
}

// Names in a folder, hidden ones included.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// current_rom holds an image to be written as a zip, in a shared buffer
// that the loaders' buffer points at, as in a run; all is put back after.
class container_change : public ::testing::Test {
 protected:
  const bytes image = some_bytes(40000, 1);
  std::vector<unsigned char> shared = std::vector<unsigned char>(0x10000);
  temp_dir dir, make;
  std::ostringstream messages, script;

  void SetUp() override {
    saved_buffer_ = load_buffer;
    load_buffer = {shared.data(), static_cast<std::uint32_t>(shared.size())};
    std::memcpy(shared.data(), image.data(), image.size());
    current_rom = rom_file{};
    current_rom.file_name = current_rom.inner_name = dir.file("p.smc");
    current_rom.size = static_cast<std::uint32_t>(image.size());
    current_rom.type = container_type::zip;
    current_rom.data = shared.data();
    message_stream = &messages;
    write_file(dir.file("p.smc"), image);
    write_file(make.file("p.smc"), image);
    write_file(make.file("other.smc"), some_bytes(40000, 2));
    write_file(make.file("readme.txt"), {'h', 'i'});
  }
  void TearDown() override {
    load_buffer = saved_buffer_;
    current_rom = rom_file{};
    message_stream = &std::cerr;
    saveren_stream = nullptr;
    options = option_record{};
    current_rom_index = 0;
  }
  // A zip of files in `make`, made by the zip tool.
  void zip_to(const std::string& zip, const std::string& files) {
    sh("cd " + shell_quote(make.path()) + " && zip -q " + shell_quote(zip) + " " + files);
  }

 private:
  loader_buffer saved_buffer_;
};

TEST_F(container_change, OnlyAnotherFileWithTheImageAloneInTheContainerCounts) {
  struct {
    const char* what;
    const char* old_name;
    bool holds;
  } cases[] = {
      {"zip of the image", "p.smc", true},
      {"zip of other bytes", "p.smc", false},  // also shows the shared buffer is not loaded into
      {"zip of the image and a readme", "p.smc", false},
      {"the image as it is", "p.smc", false},
      {"gzip of the image", "p.smc", false},
      {"the old file itself, by a second name", "p.zip", false},
      {"a link to a zip of the image", "p.smc", false},
      {"a folder", "p.smc", false},
      {"nothing", "p.smc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string what = c.what, final_path = dir.file("p.ZIP");
    std::filesystem::remove_all(final_path);
    std::filesystem::remove(dir.file("p.zip"));
    std::filesystem::remove(dir.file("elsewhere.zip"));
    if (what == "zip of the image") zip_to(final_path, "p.smc");
    if (what == "zip of other bytes") zip_to(final_path, "other.smc");
    if (what == "zip of the image and a readme") zip_to(final_path, "p.smc readme.txt");
    if (what == "the image as it is") write_file(final_path, image);
    if (what == "gzip of the image") sh("gzip -c " + shell_quote(make.file("p.smc")) + " > " + shell_quote(final_path));
    if (what == "the old file itself, by a second name") {
      zip_to(final_path, "p.smc");
      ASSERT_EQ(link(final_path.c_str(), dir.file("p.zip").c_str()), 0);
    }
    if (what == "a link to a zip of the image") {
      zip_to(dir.file("elsewhere.zip"), "p.smc");
      ASSERT_EQ(symlink("elsewhere.zip", final_path.c_str()), 0);
    }
    if (what == "a folder") std::filesystem::create_directory(final_path);

    EXPECT_EQ(holds_finished_conversion(dir.file(c.old_name), final_path), c.holds);
    EXPECT_EQ(load_buffer.data, shared.data());
    EXPECT_EQ(load_buffer.capacity, shared.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), shared.begin()));
  }
}

// The new file is written beside its final name and takes it only while
// nothing has it, with the old file's mode bits; the old file goes after
// it. A name taken by anything but this very conversion stays as it is,
// and so does the old file.
TEST_F(container_change, TheNewFileTakesOnlyAFreeNameAndTheOldModeBits) {
  const std::string old_path = dir.file("p.smc"), final_path = dir.file("p.ZIP");
  ASSERT_EQ(chmod(old_path.c_str(), 0640), 0);
  conversion_outcome done = convert_into(old_path, final_path);
  EXPECT_EQ(done.result, conversion_result::written);
  EXPECT_TRUE(done.old_removed);
  EXPECT_EQ(messages.str(), "");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"p.ZIP"});
  EXPECT_EQ(unzipped(final_path), image);
  struct stat status;
  ASSERT_EQ(stat(final_path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  // Taken by other bytes, or by a link to the very conversion: left alone.
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "other bytes");
    std::filesystem::remove(final_path);
    std::filesystem::remove(dir.file("elsewhere.zip"));
    write_file(old_path, image);
    if (link) {
      zip_to(dir.file("elsewhere.zip"), "p.smc");
      ASSERT_EQ(symlink("elsewhere.zip", final_path.c_str()), 0);
    } else {
      zip_to(final_path, "other.smc");
    }
    const auto before = names_in(dir.path());
    const bytes taken = read_file(final_path);
    done = convert_into(old_path, final_path);
    EXPECT_EQ(done.result, conversion_result::name_taken);
    EXPECT_FALSE(done.old_removed);
    EXPECT_EQ(names_in(dir.path()), before);
    EXPECT_EQ(read_file(final_path), taken);
    EXPECT_EQ(read_file(old_path), image);
  }
}

// The unnumbered place in the tree holding this very conversion: the old
// name goes, with the one line and the script's; a place holding anything
// else gets the conversion under a numbered name. Nothing is ever staged
// beside the old file.
TEST_F(container_change, TheSortTreeCompletesAConversionFoundFinished) {
  current_rom_index = db_find_crc(pinball_crc);
  ASSERT_NE(current_rom_index, 0u);
  options.sort_order = {sort_by_region};
  options.save_renames = 1;
  saveren_stream = &script;
  const std::string root = dir.file("root"), target = root + "/USA/" + pinball_zip;
  std::string root_text = root + "/";
  std::vector<char> root_buffer(root_text.begin(), root_text.end());
  root_buffer.push_back('\0');
  sort_dir = root_buffer.data();
  std::filesystem::create_directories(root + "/USA");

  zip_to(target, "p.smc");
  const bytes finished = read_file(target);
  renamed_file placed = sort_into_directories(dir.file("p.smc").c_str(), 12, true);
  EXPECT_EQ(placed.path, target);
  EXPECT_TRUE(placed.changed);
  EXPECT_EQ(messages.str(), "Removed " + dir.file("p.smc") + ", its image is already in " + target + "\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"root"});
  EXPECT_EQ(read_file(target), finished);
  EXPECT_NE(script.str().find("stemswap \"p.\""), std::string::npos) << script.str();

  // Other bytes at the place: numbered, as any taken name.
  messages.str("");
  std::filesystem::remove(target);
  zip_to(target, "other.smc");
  const bytes other = read_file(target);
  write_file(dir.file("p.smc"), image);
  placed = sort_into_directories(dir.file("p.smc").c_str(), 12, true);
  EXPECT_EQ(placed.path, target + "_00000");
  EXPECT_EQ(messages.str(), "");
  EXPECT_EQ(read_file(target), other);
  EXPECT_EQ(unzipped(target + "_00000"), image);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"root"});
  EXPECT_EQ(names_in(root + "/USA"), (std::vector<std::string>{pinball_zip, pinball_zip + "_00000"}));
  sort_dir = nullptr;
}

}  // namespace
