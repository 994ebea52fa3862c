// The name rules of the pipeline: which names are passed over, where a new
// extension goes, which extension each format code gives.
#include <gtest/gtest.h>

#include "vexl/driver/format_extension.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/pipeline.h"
#include "vexl/driver/skipped_names.h"

namespace {

TEST(SkippedNames, KnownNonRomExtensionsInAnyCase) {
  // Matching ignores case, and a directory part before the name does not stop a match, as
  // "dir/a.Txt" shows.
  for (const char* name : {"save.srm", "cheat.CHT", "game.000", "game.001", "x.zs1", "dir/a.Txt", "a.sp9", "a.zm0", "pic.PNG", "p.ips"})
    EXPECT_TRUE(skipped_by_name(name)) << name;
  // A known extension with nothing before its dot, one with a letter added ("a.srmx"), a bare
  // "srm" and "game.100" are all kept.
  for (const char* name : {".txt", "a.smc", "game.100", "x.z", "a.srmx", "srm", "a.s", "game.sfc"})
    EXPECT_FALSE(skipped_by_name(name)) << name;
}

TEST(WithExtension, TheCutStaysInsideTheFileName) {
  struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"game.smc", "game.SFC"},       {"dir/game.smc", "dir/game.SFC"}, {"v1.d/game", "v1.d/game.SFC"},
      {"game", "game.SFC"},           {"a.b/c.d/e.f", "a.b/c.d/e.SFC"},  {"/abs/x.tar.gz", "/abs/x.tar.SFC"},
      {"./game", "./game.SFC"},       {"game.", "game.SFC"},
  };
  // Only a dot inside the last path component counts: "v1.d/game" gets ".SFC" appended, "x.tar.gz"
  // loses only "gz", and a trailing dot is reused.
  for (const auto& c : cases) EXPECT_EQ(with_extension(c.path, "SFC"), c.expected) << c.path;
}

TEST(FormatExtension, CodesAndContainers) {
  const char* expected[] = {"MGD", "SMC", "SWC", "FIG", "GD3", "SFC", "UFO", "ST", "BS", "ZRK", "bz2", "gz", "ZIP", "SFC"};
  for (unsigned code = 0; code < 14; ++code) EXPECT_STREQ(format_extension(code), expected[code]) << code;
  // Code 13 and any code past the table, such as 200, fall back to "SFC".
  EXPECT_STREQ(format_extension(200), "SFC");
  // options is global state, so lower_ext is reset before the next check and for later tests.
  options.lower_ext = 1;
  EXPECT_EQ(output_extension(12), "zip");
  options.lower_ext = 0;
  EXPECT_EQ(output_extension(3), "FIG");
  // zip 12, gzip 11, bzip2 10, RAR/7-Zip/ZRK 9; plain keeps the image's code.
  const std::uint8_t by_container[] = {3, 3, 12, 11, 10, 9, 9, 9};
  // Indexes 0 and 1 both return the passed code 3, and indexes 5 to 7 all give 9.
  for (unsigned c = 0; c < 8; ++c) EXPECT_EQ(container_format_code(c, 3), by_container[c]) << c;
}

}  // namespace
