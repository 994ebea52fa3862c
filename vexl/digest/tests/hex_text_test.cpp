/*
 * Checks the fixed-width upper-case hex texts and the rings of buffers they are written into: an
 * eight-digit text stays intact for nine calls and a two-digit text for twenty-seven.
 */
#include "vexl/digest/hex_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HexText, FixedWidthUpperCase) {
  EXPECT_STREQ(hex_text_32(0x8F42CAE7u, 8), "8F42CAE7");
  EXPECT_STREQ(hex_text_32(0, 8), "00000000");
  EXPECT_STREQ(hex_text_16(0x00AB, 4), "00AB");
  EXPECT_STREQ(hex_text_8(0x0D, 2), "0D");
  EXPECT_STREQ(hex_text_8(0xFF, 2), "FF");
}

TEST(HexText, RingKeepsNineEightDigitTextsAndReusesForTheTenth) {
  const char* texts[10];
  // Nine texts in a row must all still read back intact, so none of them shares a buffer.
  for (unsigned i = 0; i < 9; ++i) texts[i] = hex_text_32(0xA0000000u + i, 8);
  for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(std::string(texts[i]), "A000000" + std::to_string(i));
  texts[9] = hex_text_32(0xB0000000u, 8);
  // The tenth call returns the first call's pointer and overwrites its text.
  EXPECT_EQ(texts[9], texts[0]);
  EXPECT_STREQ(texts[0], "B0000000");
}

TEST(HexText, TwoDigitRingHoldsTwentySevenTexts) {
  const char* texts[28];
  for (unsigned i = 0; i < 28; ++i) texts[i] = hex_text_8(static_cast<std::uint8_t>(i), 2);
  for (unsigned i = 1; i < 27; ++i) EXPECT_EQ(std::stoi(texts[i], nullptr, 16), static_cast<int>(i));
  // The 28th call reuses slot 0, so texts[0] is skipped in the value check above.
  EXPECT_EQ(texts[27], texts[0]);
}

}  // namespace
