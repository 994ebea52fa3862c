#include "vexl/digest/crc32.h"

#include <array>
#include <cstring>

#include "vexl/digest/byte_order.h"
#include "vexl/digest/crc32_paths.h"
#include "vexl/driver/global_state.h"

namespace {

constexpr std::uint32_t polynomial = 0xEDB88320u;

// Slicing-by-8 tables, made by the compiler: table 0 is the plain
// byte-at-a-time table, table k advances a byte through k further zero bytes.
struct crc_tables {
  std::uint32_t t[8][256];
};

constexpr crc_tables make_tables() {
  crc_tables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ polynomial : c >> 1;
    tables.t[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i)
    for (int k = 1; k < 8; ++k)
      tables.t[k][i] = (tables.t[k - 1][i] >> 8) ^ tables.t[0][tables.t[k - 1][i] & 0xFF];
  return tables;
}

constexpr crc_tables tables = make_tables();

inline std::uint32_t step(std::uint32_t reg, unsigned char b) {
  return (reg >> 8) ^ tables.t[0][(reg ^ b) & 0xFF];
}

// Eight bytes at a time; p must have 8 readable bytes. The last four bytes
// index their tables straight from memory, which spares the shifts.
inline std::uint32_t step8(std::uint32_t reg, const unsigned char* p) {
  const std::uint32_t lo = load_le32(p) ^ reg;
  return tables.t[7][lo & 0xFF] ^ tables.t[6][(lo >> 8) & 0xFF] ^ tables.t[5][(lo >> 16) & 0xFF] ^
         tables.t[4][lo >> 24] ^ tables.t[3][p[4]] ^ tables.t[2][p[5]] ^ tables.t[1][p[6]] ^ tables.t[0][p[7]];
}

// Eight bytes added pairwise into four 16-bit lanes (each at most 510).
inline std::uint64_t byte_pairs(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return (w & 0x00FF00FF00FF00FFull) + ((w >> 8) & 0x00FF00FF00FF00FFull);
}

// The four 16-bit lanes added together.
inline std::uint32_t fold_lanes(std::uint64_t lanes) {
  return static_cast<std::uint32_t>((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) +
                                    (lanes >> 48));
}

inline std::uint32_t sum8(const unsigned char* p) { return fold_lanes(byte_pairs(p)); }

// Polynomials modulo the CRC polynomial, bit-reflected as the register is
// (bit 31 is x^0): a times b.
std::uint32_t multiply_mod(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t m = 1u << 31; m != 0; m >>= 1) {
    if (a & m) product ^= b;
    b = (b & 1) ? (b >> 1) ^ polynomial : b >> 1;
  }
  return product;
}

// x^(8n): what running the register over n zero bytes multiplies it by.
std::uint32_t shift_of_bytes(std::size_t n) {
  std::uint32_t result = 1u << 31;       // x^0
  std::uint32_t power = 1u << 23;        // x^8
  for (; n != 0; n >>= 1) {
    if (n & 1) result = multiply_mod(power, result);
    power = multiply_mod(power, power);
  }
  return result;
}

// A single register chains every table look-up to the one before; long
// buffers are cut into parts run side by side from a zero register, and the
// parts' registers are then joined: moving a register over n more bytes is
// multiplying it by x^(8n), and the register of a concatenation is the
// first register moved over the second part, added to the second's.
constexpr int parts = 4;
constexpr std::size_t parts_minimum = 2048;

template <bool with_sum>
std::uint32_t run_in_parts(const unsigned char*& data, std::size_t& length, std::uint32_t reg,
                           std::uint32_t& total) {
  const std::size_t part = (length / parts) & ~std::size_t{7};
  const unsigned char* p = data;
  std::uint32_t r0 = reg, r1 = 0, r2 = 0, r3 = 0;
  // The byte sum gathers in 16-bit lanes, 4 * 510 a step at most, and is
  // folded before a lane could overflow.
  std::uint64_t lanes = 0;
  int steps_in_lanes = 0;
  for (std::size_t at = 0; at < part; at += 8) {
    r0 = step8(r0, p + at);
    r1 = step8(r1, p + part + at);
    r2 = step8(r2, p + 2 * part + at);
    r3 = step8(r3, p + 3 * part + at);
    if (with_sum) {
      lanes += byte_pairs(p + at) + byte_pairs(p + part + at) + byte_pairs(p + 2 * part + at) +
               byte_pairs(p + 3 * part + at);
      if (++steps_in_lanes == 32) {
        total += fold_lanes(lanes);
        lanes = 0;
        steps_in_lanes = 0;
      }
    }
  }
  if (with_sum) total += fold_lanes(lanes);
  const std::uint32_t shift = shift_of_bytes(part);
  reg = multiply_mod(shift, r0) ^ r1;
  reg = multiply_mod(shift, reg) ^ r2;
  reg = multiply_mod(shift, reg) ^ r3;
  data += parts * part;
  length -= parts * part;
  return reg;
}

// Index of the one table entry whose top byte is v.
unsigned index_of_top(std::uint32_t v) {
  for (unsigned i = 0; i < 256; ++i)
    if ((crc32_table[i] >> 24) == v) return i;
  return 0;
}

inline std::uint32_t table_byte(unsigned index, int n) { return (crc32_table[index] >> (8 * n)) & 0xFF; }

}  // namespace

const std::uint32_t crc32_table[256] = {
#define VEXL_ROW(i) tables.t[0][i], tables.t[0][i + 1], tables.t[0][i + 2], tables.t[0][i + 3]
    VEXL_ROW(0),   VEXL_ROW(4),   VEXL_ROW(8),   VEXL_ROW(12),  VEXL_ROW(16),  VEXL_ROW(20),
    VEXL_ROW(24),  VEXL_ROW(28),  VEXL_ROW(32),  VEXL_ROW(36),  VEXL_ROW(40),  VEXL_ROW(44),
    VEXL_ROW(48),  VEXL_ROW(52),  VEXL_ROW(56),  VEXL_ROW(60),  VEXL_ROW(64),  VEXL_ROW(68),
    VEXL_ROW(72),  VEXL_ROW(76),  VEXL_ROW(80),  VEXL_ROW(84),  VEXL_ROW(88),  VEXL_ROW(92),
    VEXL_ROW(96),  VEXL_ROW(100), VEXL_ROW(104), VEXL_ROW(108), VEXL_ROW(112), VEXL_ROW(116),
    VEXL_ROW(120), VEXL_ROW(124), VEXL_ROW(128), VEXL_ROW(132), VEXL_ROW(136), VEXL_ROW(140),
    VEXL_ROW(144), VEXL_ROW(148), VEXL_ROW(152), VEXL_ROW(156), VEXL_ROW(160), VEXL_ROW(164),
    VEXL_ROW(168), VEXL_ROW(172), VEXL_ROW(176), VEXL_ROW(180), VEXL_ROW(184), VEXL_ROW(188),
    VEXL_ROW(192), VEXL_ROW(196), VEXL_ROW(200), VEXL_ROW(204), VEXL_ROW(208), VEXL_ROW(212),
    VEXL_ROW(216), VEXL_ROW(220), VEXL_ROW(224), VEXL_ROW(228), VEXL_ROW(232), VEXL_ROW(236),
    VEXL_ROW(240), VEXL_ROW(244), VEXL_ROW(248), VEXL_ROW(252)
#undef VEXL_ROW
};

namespace crc32_paths {

std::uint32_t table_register(const unsigned char* data, std::size_t length, std::uint32_t reg,
                             std::uint32_t* sum) {
  if (sum == nullptr) {
    std::uint32_t unused = 0;
    if (length >= parts_minimum) reg = run_in_parts<false>(data, length, reg, unused);
    while (length >= 8) {
      reg = step8(reg, data);
      data += 8;
      length -= 8;
    }
    while (length-- > 0) reg = step(reg, *data++);
    return reg;
  }
  std::uint32_t total = 0;
  if (length >= parts_minimum) reg = run_in_parts<true>(data, length, reg, total);
  while (length >= 8) {
    reg = step8(reg, data);
    total += sum8(data);
    data += 8;
    length -= 8;
  }
  while (length-- > 0) {
    total += *data;
    reg = step(reg, *data++);
  }
  *sum += total;
  return reg;
}

}  // namespace crc32_paths

namespace {

std::uint32_t run_register(const unsigned char* data, std::size_t length, std::uint32_t reg,
                           std::uint32_t* sum) {
  if (crc32_paths::folding_available()) return crc32_paths::folding_register(data, length, reg, sum);
  return crc32_paths::table_register(data, length, reg, sum);
}

}  // namespace

std::uint32_t crc32_of(const unsigned char* data, std::uint32_t length, std::uint32_t crc) {
  return ~run_register(data, length, ~crc, nullptr);
}

std::uint16_t crc32_and_sum(const unsigned char* data, std::uint32_t length, std::uint32_t& crc) {
  if (length == 0 || length > max_rom_size) return 0;
  // Always continue from the finished CRC given (0 begins a new one), so a
  // first piece whose CRC happens to be 0xFFFFFFFF is not mistaken for a start.
  std::uint32_t sum = 0;
  crc = ~run_register(data, length, ~crc, &sum);
  return static_cast<std::uint16_t>(sum);
}

void crc32_forge(std::uint32_t crc, std::uint32_t wanted_crc, unsigned char out[4]) {
  // Worked on the register: from ~crc to ~wanted_crc.
  const std::uint32_t reg = ~crc, wanted = ~wanted_crc;
  const std::uint32_t w0 = wanted & 0xFF, w1 = (wanted >> 8) & 0xFF, w2 = (wanted >> 16) & 0xFF,
                      w3 = wanted >> 24;
  const unsigned i3 = index_of_top(w3);
  const unsigned i2 = index_of_top(w2 ^ table_byte(i3, 2));
  const unsigned i1 = index_of_top(w1 ^ table_byte(i3, 1) ^ table_byte(i2, 2));
  const unsigned i0 = index_of_top(w0 ^ table_byte(i3, 0) ^ table_byte(i2, 1) ^ table_byte(i1, 2));
  const std::uint32_t r0 = reg & 0xFF, r1 = (reg >> 8) & 0xFF, r2 = (reg >> 16) & 0xFF, r3 = reg >> 24;
  out[0] = static_cast<unsigned char>(i0 ^ r0);
  out[1] = static_cast<unsigned char>(i1 ^ r1 ^ table_byte(i0, 0));
  out[2] = static_cast<unsigned char>(i2 ^ r2 ^ table_byte(i0, 1) ^ table_byte(i1, 0));
  out[3] = static_cast<unsigned char>(i3 ^ r3 ^ table_byte(i0, 2) ^ table_byte(i1, 1) ^ table_byte(i2, 0));
}

std::uint32_t byte_sum(const unsigned char* data, std::uint32_t length) {
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < length; ++i) sum += data[i];
  return sum;
}
