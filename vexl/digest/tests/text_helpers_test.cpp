/*
 * Checks the small text helpers: int_to_text's shared static buffer, the run-time line, the
 * ctime-style and dotted time stamps, and split_string's tokenising. The stamp tests read the
 * clock, so they check shape and agreement rather than exact values.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "vexl/digest/number_text.h"
#include "vexl/digest/split_string.h"
#include "vexl/digest/time_text.h"

namespace {

TEST(IntToText, DecimalDigitsInOneStaticBuffer) {
  EXPECT_STREQ(int_to_text(0), "0");
  EXPECT_STREQ(int_to_text(7), "7");
  EXPECT_STREQ(int_to_text(1000), "1000");
  EXPECT_STREQ(int_to_text(2147483647), "2147483647");
  const char* first = int_to_text(12);
  int_to_text(34);
  EXPECT_STREQ(first, "34");  // the second call overwrote the first text
}

TEST(RunTime, HoursMinutesSecondsWithoutSingulars) {
  const struct {
    long long elapsed;
    const char* text;
  } cases[] = {{3725, "\n Ran for 1 hours 2 minutes 5 seconds.\n"},
               {59, "\n Ran for 0 hours 0 minutes 59 seconds.\n"},
               {0, "\n Ran for 0 hours 0 minutes 0 seconds.\n"},
               {90061, "\n Ran for 25 hours 1 minutes 1 seconds.\n"}};
  for (const auto& c : cases) {
    std::ostringstream out;
    // Only the difference between the two times is printed, so the start value of 1000 does not
    // matter.
    write_run_time(out, 1000, static_cast<std::time_t>(1000 + c.elapsed));
    EXPECT_EQ(out.str(), c.text);
  }
}

// "VEXL Www Mmm dd hh.mm.ss yyyy": a weekday, a capitalised month, the day
// with a space or 1..3 before its last digit, the time with dots.
bool has_stamp_shape(const std::string& stamp) {
  // Each shape character is a class: w is any character, A is upper case, a is lower case, and D
  // is a space or 1 to 3. The digits 2, 5, 6 and 9 each allow a digit from 0 up to that value, and
  // any other character must match itself.
  const std::string shape = "VEXL www Aaa D9 29.59.69 9999";
  if (stamp.size() != shape.size()) return false;
  const std::string weekday = stamp.substr(5, 3);
  // The weekday is matched whole against the seven names here, which is why its three shape places
  // accept anything.
  if (std::string(" Sun Mon Tue Wed Thu Fri Sat ").find(" " + weekday + " ") == std::string::npos) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = stamp[i];
    bool fits = false;
    switch (shape[i]) {
      case 'w': fits = true; break;
      case 'A': fits = c >= 'A' && c <= 'Z'; break;
      case 'a': fits = c >= 'a' && c <= 'z'; break;
      case 'D': fits = c == ' ' || (c >= '1' && c <= '3'); break;
      case '2': fits = c >= '0' && c <= '2'; break;
      case '5': fits = c >= '0' && c <= '5'; break;
      case '6': fits = c >= '0' && c <= '6'; break;
      case '9': fits = c >= '0' && c <= '9'; break;
      default: fits = c == shape[i];
    }
    if (!fits) return false;
  }
  return true;
}

TEST(TimeTexts, CtimeFormAndDottedStamp) {
  const std::string now = current_time_text();
  // This is the 24 ctime characters plus the trailing newline.
  ASSERT_EQ(now.size(), 25u);
  EXPECT_EQ(now.back(), '\n');

  char buffer[64] = "VEXL ";
  append_time_stamp(buffer);
  const std::string stamp = buffer;
  // The 5-character prefix is kept, and the 24 stamp characters are appended after it.
  ASSERT_EQ(stamp.size(), 5u + 24u);
  EXPECT_TRUE(has_stamp_shape(stamp)) << stamp;
  EXPECT_EQ(stamp.find(':'), std::string::npos);
  // Same weekday, month and day as the ctime text (unless midnight passed).
  EXPECT_EQ(stamp.substr(5, 10), std::string(current_time_text()).substr(0, 10));
}

TEST(SplitString, MaximalRunsAppendedBehindExistingTokens) {
  const struct {
    const char* text;
    const char* delimiters;
    std::vector<std::string> tokens;
  } cases[] = {
      {"region::size:", ":", {"region", "size"}},
      {"", ":", {}},
      {":::", ":", {}},
      {":type", ":", {"type"}},
      {"region:type:size", ":", {"region", "type", "size"}},
      {" a, b,,c ", ", ", {"a", "b", "c"}},
      {"single", ":", {"single"}},
  };
  for (const auto& c : cases) {
    // Starting with one token checks that split_string appends rather than clears.
    std::vector<std::string> tokens{"kept"};
    split_string(c.text, tokens, c.delimiters);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
    EXPECT_EQ(tokens, expected) << '"' << c.text << '"';
  }
}

}  // namespace
