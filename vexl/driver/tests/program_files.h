// Files for the tests that go through the whole program: images the
// database knows (or not), and what a folder holds afterwards, read back by
// independent tools (unzip, gzip, bzip2, the ZRK oracle). ZRK_ORACLE_TOOL
// must be defined for the test target.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"
#include "vexl/analysis/tests/known_images.h"
#include "vexl/driver/tests/program_run.h"

namespace program_test {

using vexl_test::bytes;

// A verified USA record, revision 1.1.
constexpr std::uint32_t pinball = 0x008463A0u;
const std::string pinball_name = "Super Pinball - Behind the Mask (U) (R1.1)";

const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

inline bool is_root() { return geteuid() == 0; }

// A 2 Mbit LoROM image with a copier header of no known kind (format code
// 1, "SMC"); its CRC-32 is forged to the record's key.
inline bytes known_file(std::uint32_t crc, std::uint32_t seed = 3) {
  vexl_test::synthetic_rom rom;
  rom.size = 0x40000;
  rom.seed = seed;
  bytes image = vexl_test::build_image(rom);
  road_test::forge_crc(image, crc);
  return vexl_test::with_copier_header(image, vexl_test::copier_kind::unknown);
}

inline bytes unknown_file(std::uint32_t seed) {
  vexl_test::synthetic_rom rom;
  rom.size = 0x40000;
  rom.seed = seed;
  return vexl_test::with_copier_header(vexl_test::build_image(rom), vexl_test::copier_kind::unknown);
}

inline bytes text_bytes(const std::string& text) { return bytes(text.begin(), text.end()); }

inline void sh(const std::string& command) { ASSERT_EQ(vexl_test::run_shell(command), 0) << command; }

// Whether a path's file name is that of an unfinished write: ".vexl-", ten
// letters or digits, ".tmp".
inline bool is_temporary(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  return name.size() == 20 && name.rfind(".vexl-", 0) == 0 && name.compare(16, 4, ".tmp") == 0;
}

// Every file under root, as paths relative to it.
inline std::set<std::string> files_under(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (!entry.is_directory()) files.insert(std::filesystem::relative(entry.path(), root).string());
  return files;
}

// Every file under root with its bytes, links as "-> target".
inline std::map<std::string, bytes> tree_of(const std::string& root) {
  std::map<std::string, bytes> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    if (entry.is_symlink())
      tree[name] = text_bytes("-> " + std::filesystem::read_symlink(entry.path()).string());
    else if (!entry.is_directory())
      tree[name] = vexl_test::read_file(entry.path().string());
  }
  return tree;
}

// The member names of a zip in dir, one a line, as unzip lists them.
inline std::string zip_members(const std::string& dir, const std::string& zip) {
  vexl_test::temp_dir io;
  sh("cd " + vexl_test::shell_quote(dir) + " && unzip -Z1 " + vexl_test::shell_quote(zip) + " > " + io.file("list"));
  return text_of(io.file("list"));
}

// The image a file holds, read back by the independent tools: unzip (after
// testing the archive), gzip, bzip2, the ZRK oracle, or the bytes as they are.
inline bytes image_in(const std::string& path) {
  using vexl_test::shell_quote;
  vexl_test::temp_dir io;
  const std::string p = shell_quote(path), out = shell_quote(io.file("out"));
  const std::string ext = path.substr(path.rfind('.') + 1);
  if (ext == "ZIP" || ext == "zip") {
    sh("unzip -tqq " + p + " && unzip -p " + p + " > " + out);
  } else if (ext == "gz") {
    sh("gzip -dc " + p + " > " + out);
  } else if (ext == "bz2") {
    sh("bzip2 -dc " + p + " > " + out);
  } else if (ext == "ZRK" || ext == "zrk") {
    sh(std::string(ZRK_ORACLE_TOOL) + " " + p + " 0 > " + out);
  } else {
    return vexl_test::read_file(path);
  }
  return vexl_test::read_file(io.file("out"));
}

// The image a file holds, read back by a tool that is not vexl (unzip for a
// zip of one member, gzip, 7za, the ZRK oracle) or the bytes as they are;
// empty when the tool cannot read it.
inline bytes image_read_by_others(const std::string& path) {
  vexl_test::temp_dir io;
  const std::string p = vexl_test::shell_quote(path), out = vexl_test::shell_quote(io.file("out"));
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::string command;
  if (ext == ".zip")
    command = "unzip -tqq " + p + " && [ \"$(unzip -Z1 " + p + " | wc -l)\" = 1 ] && unzip -p " + p + " > " + out;
  else if (ext == ".gz")
    command = "gzip -dc " + p + " > " + out;
  else if (ext == ".zrk")
    command = std::string(ZRK_ORACLE_TOOL) + " " + p + " 0 > " + out;
  else if (ext == ".7z")
    command = "7za x -so -bd " + p + " 2>/dev/null > " + out;
  else
    return vexl_test::read_file(path);
  if (vexl_test::run_shell("(" + command + ") 2>/dev/null") != 0) return {};
  return vexl_test::read_file(io.file("out"));
}

}  // namespace program_test
