// 7-Zip archives made here with 7za, loaded through the outside 7za: which
// member is taken, that member names stay names, the private directory,
// damaged archives, a missing 7za and a set-user-id run.
#include "vexl/files/sevenzip_loader.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/support/temp_dir.h"
#include "vexl/driver/global_state.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/load_rom.h"
#include "vexl/files/tests/sevenzip_rar_stand_ins.h"
#include "vexl/files/tests/test_images.h"

namespace {

using files_test::bytes;
using files_test::error_code;
using files_test::loaded;
using vexl_test::file_exists;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::write_file;

class SevenZip : public ::testing::Test {
 protected:
  void SetUp() override {
    real_7za_ = stand_ins::find_program("7za");
    ASSERT_FALSE(real_7za_.empty()) << "7za (p7zip-full) is needed";
    log_ = bin_.file("log");
    write_file(log_, {});
    chmod(log_.c_str(), 0666);
    stand_ins::logging_7za(bin_.path(), log_);
    path_ = std::make_unique<stand_ins::search_path>(bin_.path() + ":/usr/bin:/bin");
  }

  // Makes dir/name (directories included) with the given bytes.
  void put(const std::string& name, const bytes& data) {
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) files_test::sh("mkdir -p " + shell_quote(content_.file(name.substr(0, slash))));
    write_file(content_.file(name), data);
  }

  // A new archive of the named entries of the content directory, by the
  // real 7za with wildcards off; `switches` go before "--".
  std::string archive(const std::string& file, const std::vector<std::string>& names,
                      const std::string& switches = "") {
    std::remove(work_.file(file).c_str());
    std::string command = "cd " + shell_quote(content_.path()) + " && " + shell_quote(real_7za_) + " a -y -spd " +
                          switches + " -- " + shell_quote(work_.file(file));
    for (const std::string& n : names) command += " " + shell_quote(n);
    files_test::sh(command + " >/dev/null");
    return work_.file(file);
  }

  // The extraction calls 7za was given since the last look.
  std::vector<stand_ins::logged_call> extractions() {
    auto calls = stand_ins::read_log(log_);
    write_file(log_, {});
    return calls;
  }

  // Every extraction ran in a private directory of /tmp that is gone now.
  void expect_private_and_gone(const std::vector<stand_ins::logged_call>& calls) {
    for (const auto& c : calls) {
      EXPECT_EQ(c.dir.rfind("/tmp/vexl-", 0), 0u) << c.dir;
      EXPECT_EQ(c.mode, "700") << c.dir;
      EXPECT_FALSE(file_exists(c.dir)) << c.dir << " was left behind";
    }
  }

  // Members of an archive in the order 7za's technical listing gives them.
  std::vector<std::string> oracle_order(const std::string& archive_path) {
    vexl_test::temp_dir dir;
    files_test::sh(shell_quote(real_7za_) + " l -slt -- " + shell_quote(archive_path) + " >" + dir.file("l"));
    std::ifstream in(dir.file("l"));
    std::vector<std::string> names;
    bool members = false;
    for (std::string line; std::getline(in, line);) {
      if (line == "----------") members = true;
      if (members && line.rfind("Path = ", 0) == 0) names.push_back(line.substr(7));
    }
    return names;
  }

  files_test::loader_setup setup_;
  vexl_test::temp_dir bin_, work_, content_;
  std::string real_7za_, log_;
  std::unique_ptr<stand_ins::search_path> path_;
};

TEST_F(SevenZip, TheLargestAcceptedMemberLoadsWithItsBytes) {
  const bytes big = files_test::make_image(0x100000, 2);
  put("small.smc", files_test::make_image(0x40000, 1));
  put("sub dir/big one.sfc", big);
  put("-dash.smc", files_test::make_image(0x80000, 3));
  put("too big.bin", bytes(0x700000, 0));  // above the buffer: refused by the size check
  put("empty.smc", {});
  files_test::sh("mkdir " + shell_quote(content_.file("emptydir")));
  const std::string path = archive("set.7z", {"small.smc", "sub dir", "-dash.smc", "too big.bin", "empty.smc", "emptydir"});

  const rom_file rom = read_7z_member(path);
  EXPECT_EQ(rom.file_name, path);
  EXPECT_EQ(rom.inner_name, "sub dir/big one.sfc");
  EXPECT_EQ(rom.type, container_type::seven_zip);
  EXPECT_EQ(rom.data, load_buffer.data);
  EXPECT_EQ(loaded(rom), big);

  const auto calls = extractions();
  ASSERT_EQ(calls.size(), 1u);
  const std::vector<std::string> arguments = {"e", "-y", "-spd", "--", path, "sub dir/big one.sfc"};
  EXPECT_EQ(calls[0].arguments, arguments);
  EXPECT_EQ(calls[0].left, std::vector<std::string>{"big one.sfc"});
  expect_private_and_gone(calls);

  // The same through the dispatch, by extension in any case and by content.
  files_test::sh("cp " + shell_quote(path) + " " + shell_quote(work_.file("SET.7Z")) + " && cp " +
                 shell_quote(path) + " " + shell_quote(work_.file("set.smc")));
  EXPECT_EQ(loaded(load_rom_file(work_.file("SET.7Z"))), big);
  by_extension = 0;
  EXPECT_EQ(load_rom_file(work_.file("set.smc")).type, container_type::seven_zip);
  by_extension = 1;
  EXPECT_EQ(load_rom_file(work_.file("set.smc")).type, container_type::uncompressed);
}

TEST_F(SevenZip, OfEqualSizesTheFirstListedIsTaken) {
  std::vector<std::string> names = {"b.smc", "a.fig", "c.sfc", "d/e.smc"};
  for (std::size_t i = 0; i < names.size(); ++i) put(names[i], files_test::make_image(0x20000, 10 + unsigned(i)));
  const std::string path = archive("ties.7z", {"b.smc", "a.fig", "c.sfc", "d"});

  const std::vector<std::string> order = oracle_order(path);
  std::vector<std::string> listed;
  for (const auto& e : list_7za_archive(path)) listed.push_back(e.name);
  EXPECT_EQ(listed, order);
  std::string first;
  for (const std::string& n : order)
    if (n != "d" && first.empty()) first = n;
  EXPECT_EQ(read_7z_member(path).inner_name, first);
}

// Each name is the member to take, beside a member that any pattern would
// also match and one too big to take; only the named member may be
// extracted, and only under its own name.
TEST_F(SevenZip, MemberNamesAreNeverOptionsOrPatterns) {
  const char* const names[] = {"-rom.smc", "--", "-o.smc", "-y", "@list.smc", "*", "*.smc", "?.smc", "[ab].smc",
                               "name with spaces.smc", "quote'\"$(touch x)`id`.smc", "semi;colon|pipe&.smc",
                               "\xc3\xbc-\xc3\xb1\x61me.smc", "sub/-deep.smc"};
  unsigned seed = 20;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    vexl_test::run_shell("rm -rf " + shell_quote(content_.path()) + "/* " + shell_quote(content_.path()) + "/.[!.]*");
    const bytes image = files_test::make_image(0x30000, ++seed);
    put(name, image);
    put("x.smc", files_test::make_image(0x1000, 1));
    put("zeros.bin", bytes(0x700000, 0));
    std::string top = name;
    top = top.substr(0, top.find('/'));
    const std::string path = archive("odd.7z", {top, "x.smc", "zeros.bin"});

    const rom_file rom = read_7z_member(path);
    EXPECT_EQ(rom.inner_name, name);
    EXPECT_EQ(loaded(rom), image);
    const auto calls = extractions();
    ASSERT_EQ(calls.size(), 1u);
    const std::string base = std::string(name).substr(std::string(name).rfind('/') + 1);
    EXPECT_EQ(calls[0].left, std::vector<std::string>{base});
    expect_private_and_gone(calls);
  }
}

TEST_F(SevenZip, MembersStoredWithoutATimeAreTakenToo) {
  const bytes image = files_test::make_image(0x40000, 5);
  put("timeless.smc", image);
  const std::string path = archive("timeless.7z", {"timeless.smc"}, "-mtm=off");
  EXPECT_EQ(loaded(read_7z_member(path)), image);
}

TEST_F(SevenZip, WithoutAMemberToTakeTheLoadHasNoValidMember) {
  put("empty.smc", {});
  files_test::sh("mkdir " + shell_quote(content_.file("dir")));
  const std::string only_empty = archive("empty.7z", {"empty.smc", "dir"});
  put("readme.txt", bytes(100, 'x'));
  const std::string only_text = archive("text.7z", {"readme.txt"});
  write_file(work_.file("not.7z"), bytes(5000, 'n'));

  EXPECT_EQ(error_code([&] { read_7z_member(only_empty); }), file_errors::no_valid_member);
  EXPECT_EQ(error_code([&] { read_7z_member(work_.file("not.7z")); }), file_errors::no_valid_member);
  EXPECT_EQ(error_code([&] { read_7z_member(work_.file("missing.7z")); }), file_errors::no_valid_member);
  EXPECT_EQ(read_7z_member(only_text).size, 100u);
  size_check = files_test::plausible_size_check;
  EXPECT_EQ(error_code([&] { read_7z_member(only_text); }), file_errors::no_valid_member);
  EXPECT_TRUE(extractions().size() == 1u);  // only the text under the default check
}

TEST_F(SevenZip, WithoutSevenZaEveryArchiveHasNoValidMember) {
  put("a.smc", files_test::make_image(0x40000, 6));
  const std::string path = archive("a.7z", {"a.smc"});
  vexl_test::temp_dir nothing;
  stand_ins::search_path empty(nothing.path());
  EXPECT_EQ(error_code([&] { read_7z_member(path); }), file_errors::no_valid_member);
}

TEST_F(SevenZip, DamagedArchivesFailAndLeaveNoDirectory) {
  put("a.smc", files_test::random_bytes(0x80000, 7));
  const std::string path = archive("a.7z", {"a.smc"});
  const bytes good = read_file(path);

  bytes flipped = good;
  flipped[good.size() / 2] ^= 0x55;  // inside the packed data
  write_file(work_.file("flipped.7z"), flipped);
  EXPECT_EQ(error_code([&] { read_7z_member(work_.file("flipped.7z")); }), file_errors::extraction_failed);

  // The headers are at the end: cut, the archive cannot be listed.
  write_file(work_.file("cut.7z"), bytes(good.begin(), good.begin() + static_cast<long>(good.size() - 40)));
  EXPECT_EQ(error_code([&] { read_7z_member(work_.file("cut.7z")); }), file_errors::no_valid_member);

  // Damage in the header block: whatever 7za makes of it, it is a code.
  bytes header_damage = good;
  for (std::size_t i = good.size() - 30; i < good.size() - 10; ++i) header_damage[i] ^= 0xA5;
  write_file(work_.file("header.7z"), header_damage);
  const file_errors code = error_code([&] { read_7z_member(work_.file("header.7z")); });
  EXPECT_TRUE(code == file_errors::no_valid_member || code == file_errors::extraction_failed) << code;

  // Never a password prompt: 7za gets no terminal and gives up.
  const std::string locked = archive("locked.7z", {"a.smc"}, "-psecret");
  EXPECT_EQ(error_code([&] { read_7z_member(locked); }), file_errors::extraction_failed);
  const std::string hidden = archive("hidden.7z", {"a.smc"}, "-psecret -mhe=on");
  EXPECT_EQ(error_code([&] { read_7z_member(hidden); }), file_errors::no_valid_member);

  const auto calls = extractions();
  EXPECT_GE(calls.size(), 2u);
  expect_private_and_gone(calls);
}

TEST_F(SevenZip, ALinkInTheArchiveIsNeverFollowed) {
  // 7za leaves this one as a link (targets with ".." it refuses itself).
  files_test::sh("ln -s /etc/passwd " + shell_quote(content_.file("link.smc")));
  const std::string path = archive("link.7z", {"link.smc"}, "-snl");
  EXPECT_EQ(error_code([&] { read_7z_member(path); }), file_errors::cannot_open);
  const auto calls = extractions();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].left, std::vector<std::string>{"link.smc"});
  expect_private_and_gone(calls);
}

// A set-user-id vexl: the real user runs 7za, so the private directory has
// to be that user's for 7za to write into it.
TEST_F(SevenZip, ASetUserIdRunExtractsAsTheRealUser) {
  FILES_TEST_NEED_ROOT();
  const bytes image = files_test::make_image(0x40000, 8);
  put("a.smc", image);
  const std::string path = archive("a.7z", {"a.smc"});
  const int result = files_test::in_child(
      [&] {
        if (setgroups(0, nullptr) != 0 || setresgid(65533, 65533, 65533) != 0 || setresuid(65533, 65534, 65534) != 0)
          return 10;
        try {
          const rom_file rom = read_7z_member(path);
          if (loaded(rom) != image) return 11;
        } catch (file_errors e) {
          return 20 + files_test::exit_status_of(e);
        }
        uid_t r, e, s;
        getresuid(&r, &e, &s);
        return r == 65533 && e == 65534 && s == 65534 ? 0 : 12;
      },
      false);
  EXPECT_EQ(result, 0);
  expect_private_and_gone(extractions());
}

}  // namespace
