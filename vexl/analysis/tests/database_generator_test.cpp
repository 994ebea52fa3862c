#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/shared_data.h"
#include "tests/support/temp_dir.h"

namespace {

std::string source_root() {
  const char* env = std::getenv("VEXL_SOURCE_DIR");
  return env != nullptr ? env : ".";
}

std::string generator_command(const std::string& sources, const std::string& output) {
  return "python3 " + vexl_test::shell_quote(source_root() + "/tools/make_rom_database.py") + " " +
         vexl_test::shell_quote(sources) + " " + vexl_test::shell_quote(output) + " 2>/dev/null";
}

TEST(DatabaseGenerator, ReproducesTheCommittedTablesByteForByte) {
  std::string sources = vexl_test::shared_path("data/rom-db");
  VEXL_NEED_SHARED(sources);
  vexl_test::temp_dir out;
  ASSERT_EQ(vexl_test::run_shell(generator_command(sources, out.path())), 0);
  for (const char* name : {"database_tables.cpp", "database_counts.h"}) {
    auto made = vexl_test::read_file(out.file(name));
    auto committed = vexl_test::read_file(source_root() + "/vexl/analysis/" + name);
    EXPECT_GT(made.size(), 100u) << name;
    EXPECT_TRUE(made == committed) << name << " differs from the generator's output";
  }
}

TEST(DatabaseGenerator, MissingSourcesFailWithoutOutput) {
  vexl_test::temp_dir out;
  EXPECT_NE(vexl_test::run_shell(generator_command(out.file("no-such-folder"), out.path())), 0);
  EXPECT_FALSE(vexl_test::file_exists(out.file("database_tables.cpp")));
  EXPECT_FALSE(vexl_test::file_exists(out.file("database_counts.h")));
}

}  // namespace
