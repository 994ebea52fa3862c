#include "tests/support/synthetic_rom.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

namespace vexl_test {

namespace {

constexpr std::uint32_t bank = 0x8000;

std::uint32_t sum_range(const bytes& image, std::uint32_t from, std::uint32_t length) {
  std::uint32_t s = 0;
  for (std::uint32_t i = from; i < from + length; ++i) s += image[i];
  return s;
}

// Sum of the part [from, from + n) filled up to `target` bytes by repeating
// its own tail, recursively: a first power-of-two piece, then the rest
// mirrored up to that piece's length, as often as needed.
std::uint32_t filled_sum(const bytes& image, std::uint32_t from, std::uint32_t n, std::uint32_t target) {
  std::uint32_t piece = 1;
  while (piece * 2 <= n) piece *= 2;
  std::uint32_t sum = sum_range(image, from, piece);
  std::uint32_t length = piece;
  if (n > piece) {
    sum += filled_sum(image, from + piece, n - piece, piece);
    length = 2 * piece;
  }
  for (; length < target; length *= 2) sum *= 2;
  return sum;
}

// Banks as the tables of the analysis describe them, but written as plain
// copies into a new buffer so that the test does not share its code.
bytes reorder(const bytes& image, std::uint32_t from, std::uint32_t banks,
              std::uint32_t (*source_of)(std::uint32_t position, std::uint32_t banks)) {
  bytes out = image;
  for (std::uint32_t p = 0; p < banks; ++p)
    std::memcpy(&out[from + p * bank], &image[from + source_of(p, banks) * bank], bank);
  return out;
}

// Odd banks first, then even banks: how a Game Doctor stores an image.
std::uint32_t odd_banks_first(std::uint32_t p, std::uint32_t n) { return p < n / 2 ? 2 * p + 1 : 2 * (p - n / 2); }
// Each 64 KB takes its low half from the second half and its high half from the first.
std::uint32_t halves_woven(std::uint32_t p, std::uint32_t n) { return p % 2 == 0 ? n / 2 + p / 2 : p / 2; }
// 64 KB blocks transposed 4 x 4 within each megabyte.
std::uint32_t blocks_transposed(std::uint32_t p, std::uint32_t) {
  const std::uint32_t mb = p / 32, block = (p % 32) / 2;
  return 32 * mb + 2 * (4 * (block % 4) + block / 4) + p % 2;
}

}  // namespace

bytes random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  bytes out(n);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const std::uint32_t v = gen();
    std::memcpy(&out[i], &v, 4);
  }
  for (; i < n; ++i) out[i] = static_cast<unsigned char>(gen());
  return out;
}

std::uint32_t header_offset_of(rom_layout layout) {
  switch (layout) {
    case rom_layout::lorom: return 0x7FC0;
    case rom_layout::hirom: return 0xFFC0;
    default: return 0x40FFC0;
  }
}

std::uint16_t cartridge_checksum(const bytes& image) {
  const auto n = static_cast<std::uint32_t>(image.size());
  if (n == 0) return 0;
  if (n % 0x8000 != 0) return static_cast<std::uint16_t>(sum_range(image, 0, n));
  return static_cast<std::uint16_t>(filled_sum(image, 0, n, n));
}

void fix_checksum(bytes& image, std::uint32_t h) {
  // With checksum 0 and complement 0xFFFF the four bytes add up to 0x1FE,
  // as they do for any checksum with its true complement.
  image[h + 0x1C] = 0xFF;
  image[h + 0x1D] = 0xFF;
  image[h + 0x1E] = 0;
  image[h + 0x1F] = 0;
  const std::uint16_t c = cartridge_checksum(image);
  image[h + 0x1C] = static_cast<unsigned char>(~c & 0xFF);
  image[h + 0x1D] = static_cast<unsigned char>(~c >> 8);
  image[h + 0x1E] = static_cast<unsigned char>(c & 0xFF);
  image[h + 0x1F] = static_cast<unsigned char>(c >> 8);
}

bytes build_image(const synthetic_rom& rom) {
  const std::uint32_t h = header_offset_of(rom.layout);
  if (rom.size < h + 0x20) throw std::invalid_argument("image too small for its header");
  bytes image = random_bytes(rom.size, rom.seed);
  if (rom.garbage_header) return image;

  std::string name = rom.name.substr(0, 21);
  name.resize(21, ' ');
  std::memcpy(&image[h], name.data(), 21);
  int map = rom.map;
  if (map < 0) map = rom.layout == rom_layout::lorom ? 0x20 : rom.layout == rom_layout::hirom ? 0x21 : 0x35;
  int size_byte = rom.rom_size_byte;
  if (size_byte < 0) {
    size_byte = 0;
    while ((1024u << size_byte) < rom.size) ++size_byte;
  }
  image[h + 0x15] = static_cast<unsigned char>(map);
  image[h + 0x16] = rom.type;
  image[h + 0x17] = static_cast<unsigned char>(size_byte);
  image[h + 0x18] = rom.sram_size;
  image[h + 0x19] = rom.country;
  image[h + 0x1A] = rom.licensee;
  image[h + 0x1B] = rom.revision;
  // Super FX carts: the interleave test scores bytes 0x10000..0x10004; an
  // image in order scores nothing there, its transposed form (where block 4
  // lands on block 1) scores high.
  if (rom.type == 0x13 || rom.type == 0x14 || rom.type == 0x15 || rom.type == 0x1A) {
    if (rom.size >= 0x50000) {
      std::memset(&image[0x10000], 0, 5);
      const unsigned char marks[5] = {0x84, 0x84, 0x80, 0x00, 0x00};
      std::memcpy(&image[0x40000], marks, 5);
    }
  }
  fix_checksum(image, h);
  if (rom.bad_checksum) {
    const std::uint16_t c = static_cast<std::uint16_t>((image[h + 0x1E] | image[h + 0x1F] << 8) + 1);
    image[h + 0x1C] = static_cast<unsigned char>(~c & 0xFF);
    image[h + 0x1D] = static_cast<unsigned char>(~c >> 8);
    image[h + 0x1E] = static_cast<unsigned char>(c & 0xFF);
    image[h + 0x1F] = static_cast<unsigned char>(c >> 8);
  }
  if (rom.corrupt_pair) image[h + 0x1C] ^= 0x01;
  return image;
}

bytes copier_header(copier_kind kind, std::uint32_t image_size) {
  bytes h(512, 0);
  h[0] = static_cast<unsigned char>((image_size / 8192) & 0xFF);
  h[1] = static_cast<unsigned char>((image_size / 8192) >> 8);
  switch (kind) {
    case copier_kind::swc:
      h[8] = 0xAA;
      h[9] = 0xBB;
      h[10] = 0x04;
      break;
    case copier_kind::fig:
      h[4] = 0x77;
      h[5] = 0x83;
      break;
    case copier_kind::gd3:
      std::memcpy(&h[0], "GAME DOCTOR SF 3", 16);
      break;
    case copier_kind::ufo:
      std::memcpy(&h[8], "SUPERUFO", 8);
      break;
    default:
      break;
  }
  return h;
}

bytes with_copier_header(const bytes& image, copier_kind kind) {
  if (kind == copier_kind::none) return image;
  bytes out = copier_header(kind, static_cast<std::uint32_t>(image.size()));
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

bytes interleaved(const bytes& image, unsigned kind, std::uint32_t seed) {
  const auto size = static_cast<std::uint32_t>(image.size());
  const std::uint32_t banks = size / 0x20000 * 4;
  switch (kind) {
    case 1:
      return reorder(image, 0, banks, odd_banks_first);
    case 2: {
      if (size < 0x300000) throw std::invalid_argument("kind 2 needs 24 Mbit");
      bytes out = reorder(image, 0, 96, odd_banks_first);
      // The three 512 KB blocks at 0x180000 (A, B, C) are stored C, A, B.
      std::rotate(out.begin() + 0x180000, out.begin() + 0x280000, out.begin() + 0x300000);
      return out;
    }
    case 3:
      return reorder(image, 0, banks, halves_woven);
    case 4:
      return reorder(image, 0, banks, blocks_transposed);
    case 5: {
      // The first 4 MB are stored behind the rest.
      const std::uint32_t s = banks * bank;
      bytes out = image;
      std::rotate(out.begin(), out.begin() + 0x400000, out.begin() + s);
      return out;
    }
    case 6: {
      bytes out = reorder(image, 0, 128, odd_banks_first);
      return reorder(out, 0x400000, banks - 128, odd_banks_first);
    }
    case 7:
      return interleaved(interleaved(image, 6), 5);
    case 8: {
      bytes doubled = image;
      const bytes filler = random_bytes(image.size(), seed);
      doubled.insert(doubled.end(), filler.begin(), filler.end());
      return reorder(doubled, 0, 2 * banks, halves_woven);
    }
    default:
      return image;
  }
}

}  // namespace vexl_test
