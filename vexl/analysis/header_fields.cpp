/*
 * Turns the bytes of the internal header at header_offset into the texts and numbers the report
 * shows. Every read goes through image_byte or image_word, so a header lying past the end of a
 * short image reads as zeros instead of out of bounds. The caller's chip_text changes several
 * fields for the BS family: video is always NTSC, country Japan and SRAM 0, and the speed bit is
 * taken from another byte. The name, game code and revision texts live in static buffers that the
 * next call overwrites.
 */
#include "vexl/analysis/header_fields.h"

#include <cstring>

#include "vexl/analysis/image_bytes.h"
#include "vexl/analysis/internal_header.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/digest/hex_text.h"
#include "vexl/driver/global_state.h"

namespace {

bool is_bs_family(const char* chip_text) { return std::strncmp(chip_text, "BS", 2) == 0; }

}  // namespace

const char* internal_name_text(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                               const char* chip_text) {
  // Each of the 21 name bytes becomes at most three output bytes, so 63 bytes plus the terminator
  // fill the 64 exactly.
  static char text[64];
  // This uses an exact "BS" match, unlike is_bs_family's two-character prefix test. The -sjis
  // option wins over -utf8 when both are set.
  const bool japanese = image_byte(image, image_size, header_offset + internal_header::country) == 0 || std::strcmp(chip_text, "BS") == 0;
  const bool sjis = japanese && options.sjis;
  const bool utf8 = japanese && !sjis && options.utf8;
  std::size_t out = 0;
  for (std::uint32_t i = 0; i < internal_header::name_length; ++i) {
    const std::uint8_t b = image_byte(image, image_size, header_offset + internal_header::name + i);
    const bool kana = b >= 0xA1 && b <= 0xDF;
    if (b >= 0x20 && b <= 0x7E) {
      text[out++] = static_cast<char>(b);
    } else if (kana && sjis) {
      text[out++] = static_cast<char>(b);
    } else if (kana && utf8) {
      // For b = 0xA1 the code is 0xFF61, written as the three bytes 0xEF 0xBD 0xA1.
      const unsigned code = b + 0xFEC0u;  // U+FF61 to U+FF9F
      text[out++] = static_cast<char>(0xE0 | (code >> 12));
      text[out++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text[out++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text[out++] = '_';
    }
  }
  text[out] = '\0';
  return text;
}

std::string rom_size_text(std::uint32_t image_size, std::uint32_t mbit_count) {
  // A count of 0 means the image is under one megabit. The size in bytes is divided by 128 bytes
  // per kilobit, so 65536 bytes gives "512 Kb".
  if (mbit_count == 0) return std::to_string(image_size / 128) + " Kb";
  return std::to_string(mbit_count) + " Mb";
}

const char* bank_text(std::uint32_t header_offset) {
  if (header_offset == lorom_header) return "Lo";
  if (header_offset == hirom_header) return "Hi";
  // Any offset other than the two named ones gets this text, the ExHiROM header among them.
  return "Extended Hi";
}

const char* video_text(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                       const char* chip_text) {
  if (is_bs_family(chip_text)) return "NTSC";
  const std::uint8_t c = image_byte(image, image_size, header_offset + internal_header::country);
  // Country codes 2 to 12 give PAL. The codes 0, 1, 13 and above give NTSC.
  return c >= 2 && c <= 12 ? "PAL" : "NTSC";
}

const char* country_text(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                         const char* chip_text) {
  static const char* const names[14] = {"Japan",  "USA",           "Euro/Asia/Oceania", "Sweden",
                                        "Finland", "Denmark",      "France",            "The Netherlands",
                                        "Spain",  "Germ/Aust/Switz", "Italy",           "Honk Kong/China",
                                        "Indonesia", "South Korea"};
  if (is_bs_family(chip_text)) return "Japan";
  const std::uint8_t c = image_byte(image, image_size, header_offset + internal_header::country);
  // The names table has 14 entries, so any byte above 13 falls to "Unknown".
  return c <= 13 ? names[c] : "Unknown";
}

const char* rom_speed_text(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                           const char* chip_text) {
  // A BS cart keeps its speed bit in the SRAM size byte. A map byte of 0x30 has bit 4 set and
  // reads as FastROM.
  const std::uint32_t at = header_offset + (is_bs_family(chip_text) ? internal_header::sram_size : internal_header::map);
  return (image_byte(image, image_size, at) & 0x10) ? "120ns (FastROM)" : "200ns (SlowROM)";
}

const char* company_text(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset) {
  // The extended header's maker code lies 0x10 bytes before the header.
  unsigned char copy[0x30];
  // The 0x30 bytes from header_offset - 0x10 cover the extended header and the 32-byte header.
  // Copying them through image_byte gives zeros for any byte past the end.
  for (std::uint32_t i = 0; i < sizeof copy; ++i) copy[i] = image_byte(image, image_size, header_offset - 0x10 + i);
  return company_name(copy, 0x10);
}

std::uint32_t sram_kbit(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                        const char* chip_text) {
  if (is_bs_family(chip_text)) return 0;
  if (std::strncmp(chip_text, "Super FX", 8) == 0) {
    if (image_byte(image, image_size, header_offset + internal_header::licensee) != internal_header::extended_licensee) return 256;
    // With the extended header present, the byte 3 before the header gives the shift. A byte of 5
    // gives 8 << 5 = 256 kilobits, and % 32 keeps the shift below the width of the type.
    return 8u << (image_byte(image, image_size, header_offset - 0x03) % 32);
  }
  const std::uint8_t b = image_byte(image, image_size, header_offset + internal_header::sram_size);
  // A byte of 0 means no SRAM. A byte of 3 gives 8 << 3 = 64 kilobits.
  return b == 0 ? 0 : 8u << (b % 32);
}

const char* game_code_text(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset) {
  static char text[5];
  std::memset(text, 0, sizeof text);
  // The four bytes from header_offset - 0x0E are copied only when the licensee byte marks an
  // extended header and the bytes at -0x0A and -0x04 are zero. Otherwise the buffer stays zeroed
  // by the memset.
  if (image_byte(image, image_size, header_offset + internal_header::licensee) == internal_header::extended_licensee &&
      image_byte(image, image_size, header_offset - 0x0A) == 0 &&
      image_byte(image, image_size, header_offset - 0x04) == 0)
    for (std::uint32_t i = 0; i < 4; ++i)
      text[i] = static_cast<char>(image_byte(image, image_size, header_offset - 0x0E + i));
  return text;
}

const char* revision_text_of(std::uint8_t revision) {
  static char text[8];
  const unsigned major = (revision >> 4) + 1, minor = revision & 0x0F;
  // A revision of 0x12 gives "2.2" and 0x90 gives "10.0". 0xA0 or 0x1A have a nibble above 9 and
  // give "1.0".
  if (revision == 0 || (revision >> 4) > 9 || minor > 9) return "1.0";
  // A high nibble of 9 is revision 10, written with two digits.
  std::size_t out = 0;
  if (major >= 10) text[out++] = static_cast<char>('0' + major / 10);
  text[out++] = static_cast<char>('0' + major % 10);
  text[out++] = '.';
  text[out++] = static_cast<char>('0' + minor);
  text[out] = '\0';
  return text;
}

std::string checksum_text(std::uint16_t computed, std::uint16_t stored, bool pair_valid) {
  std::string text;
  if (!pair_valid) text = "Corrupt, ";
  const bool good = computed == stored;
  text += good ? "Good 0x" : "Bad 0x";
  text += hex_text_16(computed, 4);
  // The stored value is appended only when the pair is valid and the sums differ. An invalid pair
  // shows just the computed sum after "Corrupt, ".
  if (!good && pair_valid) {
    text += " != 0x";
    text += hex_text_16(stored, 4);
  }
  return text;
}

std::uint16_t stored_checksum(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset) {
  // The checksum is the little-endian word 0x1E bytes into the header. It reads as 0 when the
  // header lies past the end of the image.
  return image_word(image, image_size, header_offset + internal_header::checksum);
}
