/*
 * Holds one table of known bad images, each with the byte runs that turn it into the good dump,
 * and walks that table both to repair and to list. apply_fix picks the entry whose bad CRC-32
 * matches and uses fits to check that every run and any new size stay inside the image and the
 * buffer. It then writes the runs, changes the size, writes the shared runs and swaps in the good
 * CRC-32. write_fixable_list prints the same entries in table order.
 */
#include "vexl/analysis/fix_table.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// Bytes written at ascending offsets: a literal run, or one value repeated.
struct byte_run {
  std::uint32_t offset;
  std::uint32_t length;
  const char* bytes;  // null: every byte is fill
  unsigned char fill;
};

// The length drops only the literal's closing NUL, so embedded zero bytes count. The four-byte
// literal FF FF 00 00 has n of 5 and gives length 4.
template <std::size_t n>
constexpr byte_run put(std::uint32_t offset, const char (&bytes)[n]) {
  return {offset, static_cast<std::uint32_t>(n - 1), bytes, 0};
}

constexpr byte_run fill(std::uint32_t offset, std::uint32_t length, unsigned char value) {
  return {offset, length, nullptr, value};
}

// A view of a constant run array. The default, written {} in the table, holds no runs, and an
// array converts to it implicitly with its element count.
struct run_list {
  const byte_run* runs = nullptr;
  std::size_t count = 0;
  constexpr run_list() = default;
  template <std::size_t n>
  constexpr run_list(const byte_run (&r)[n]) : runs(r), count(n) {}
  const byte_run* begin() const { return runs; }
  const byte_run* end() const { return runs + count; }
};

struct fix_entry {
  std::uint32_t bad_crc;
  std::uint32_t good_crc;
  run_list runs;
  run_list shared_runs;       // applied after runs: patches two fixes have in common
  std::uint32_t new_size;     // 0: the size stays
  std::uint32_t grows_from;   // with new_size: shorter images would gain bytes no run writes
  bool lower_case_listing;    // the listing shows this CRC-32 in lower case
  const char* description;
};

constexpr byte_run metal_combat[] = {put(0x7FD5, "\x30"), put(0x7FD6, "\x25")};
constexpr byte_run tales_of_phantasia[] = {put(0xFFDC, "\xFF\xFF\x00\x00")};
constexpr byte_run tales_of_phantasia_interleaved[] = {put(0x40FFDC, "\xA8\x83\x57\x7C")};
constexpr byte_run honkakuha_igo[] = {put(0x7FD5, "\x31"), put(0x7FD6, "\x02")};
constexpr byte_run bazooka_blitzkrieg[] = {put(0x7FD7, "\x09"), put(0x7FD8, "\x00")};
constexpr byte_run drift_king[] = {put(0xFFC0, "SYUTOKO"), put(0xFFDC, "\x2A"), put(0xFFDE, "\xD5")};
constexpr byte_run the_tick[] = {put(0x7FB0, "4JATHE"), put(0x7FD9, "\x01"), put(0x7FDA, "\x33"),
                                 put(0x80A2, "\xD0"), put(0x80A3, "\x01")};
constexpr byte_run stable_star[] = {put(0x949A0, "\x29"), put(0x949A1, "\x10"), put(0x949A6, "\xF0")};
constexpr byte_run winter_gold[] = {put(0x7FB1, "\x31"), put(0x7FDC, "\x78"), put(0x7FDE, "\x87")};
constexpr byte_run krusty[] = {put(0x7FD9, "\x01"), put(0x7FDA, "\x51")};
constexpr byte_run donkey_kong_2[] = {put(0x245C2D, "\xF6"), put(0x24F4C9, "\x0B")};
constexpr byte_run donkey_kong_3[] = {put(0x80E6, "\x80"), put(0x80E7, "\xDD"), put(0x80EA, "\xF0"),
                                      put(0x80EB, "\x6C")};
constexpr byte_run silva_saga_2[] = {put(0x1E, "\x8D"), put(0x1F, "\x0D"), put(0x20, "\x42"),
                                     put(0x7FDC, "\xD7\xC8\x28\x37")};
// The fill starts at 0xFF9C7 and runs 0x639 bytes, ending exactly at 0x100000, which is this
// entry's new size. Its grows_from equals that start, because an image shorter than it would keep
// a gap that no run fills.
constexpr byte_run star_fox_2_older[] = {put(0x7FC9, "\x32"), fill(0xFF9C7, 0x639, 0xFF)};
// The internal header both Star Fox 2 fixes end with.
constexpr byte_run star_fox_2_header[] = {
    put(0x7FB0, "01ST2J"), fill(0x7FB6, 7, 0x00), put(0x7FBD, "\x06"), put(0x7FBE, "\x00"), put(0x7FBF, "\x00"),
    put(0x7FD6, "\x1A"),   put(0x7FDA, "\x33"),   put(0x7FDC, "\xC0\xA0\x3F\x5F")};
constexpr byte_run super_battletank[] = {put(0x7FCC, "TANK ")};
constexpr byte_run rockman_and_forte[] = {put(0xFFDA, "\x33"), put(0xFFDC, "\x6D"), put(0xFFDE, "\x92")};
constexpr byte_run dennis[] = {put(0x7FC7, "\x20\x20\x20"), fill(0x7FCB, 6, 0x20), put(0x7FD9, "\x02"),
                               put(0x7FDC, "\xDF\xB3\x20\x4C")};
constexpr byte_run dragon[] = {put(0x96, "\xD0"), put(0x99, "\xD0"), put(0xFFC1, "RAGON")};
constexpr byte_run popoon[] = {put(0x7FD9, "\x02"), put(0x7FDA, "\x33"), put(0x18FE6, "\x29")};
constexpr byte_run muhammad_ali[] = {put(0x7FC0, "MUHAMMAD"), put(0x7FC9, "ALI BOXING"), put(0x7FDA, "\x1F"),
                                     put(0x7FDC, "\x25\x8E\xDA\x71")};

// In the order of the -fixable listing.
const fix_entry fixes[] = {
    {0xB2EDBF88, 0xC3131B49, metal_combat, {}, 0, 0, false, "Metal Combat: Falcon's Revenge hack"},
    {0x8745A442, 0xE9946B84, tales_of_phantasia, {}, 0, 0, false, "Tales of Phantasia hack"},
    {0xDC1BEB4D, 0xE9946B84, tales_of_phantasia_interleaved, {}, 0, 0, false, "ToP Interleaved+Swapped hack"},
    {0x1BF3DB9A, 0x8F322C56, honkakuha_igo, {}, 0, 0, false, "Honkakuha Igo Gosei FX hack"},
    {0x6810AA95, 0x49C187F3, bazooka_blitzkrieg, {}, 0, 0, true, "Bazooka Blitzkrieg swapped sizes hack"},
    {0x8FC452A0, 0x87AAB79A, drift_king, {}, 0, 0, false, "Drift King Shutokou Battle 2"},
    {0x61E29C06, 0x12AB22A7, the_tick, {}, 0, 0, false, "The Tick region hack"},
    {0x1EF90F74, 0x1DC14E8B, stable_star, {}, 0, 0, false, "Jikkyou Keiba Simulation Stable Star PAL hack"},
    {0x45417117, 0x0F8378A6, winter_gold, {}, 0, 0, false, "Winter Gold FX company hack"},
    {0x4AB225B5, 0x5FD03CAC, krusty, {}, 0, 0, true, "So called Krusty's Super Fun House (E)"},
    {0x77FD806A, 0x2EA6B7E8, donkey_kong_2, {}, 0, 0, true, "Donkey Kong Country 2 (E) v1.1 bad dump"},
    {0x340F23E5, 0x448EEC19, donkey_kong_3, {}, 0, 0, true, "Donkey Kong Country 3 (U) copier hack"},
    {0xDAC1C838, 0x067E1756, silva_saga_2, {}, 0, 0, false, "Silva Saga 2 (J) copier hack"},
    {0x1B3BC708, 0x79F3433D, star_fox_2_older, star_fox_2_header, 0x100000, 0xFF9C7, false,
     "Star Fox 2 older compile"},
    {0x1FB1CF76, 0x79F3433D, star_fox_2_header, {}, 0, 0, false, "Star Fox 2 newer, but inaccurate header"},
    {0x4E5E8810, 0x77811B34, super_battletank, {}, 0, 0, false, "Super Battletank U v1.1 - hacked name"},
    {0xC070DDF0, 0x5047E0D4, rockman_and_forte, {}, 0, 0, false, "Rockman & Forte - hacked company"},
    {0x40124F6E, 0xCCDA70A8, dennis, {}, 0, 0, false, "Dennis (E) - region hack"},
    {0xDDAA7E6B, 0x038212EA, dragon, {}, 0, 0, false, "Dragon - The Bruce Lee Story - internal name, copier hack"},
    {0x199A8FA2, 0x7A313722, popoon, {}, 0, 0, false, "Hebereke's Popoon - region hack"},
    {0x3F79EAD7, 0x02972591, muhammad_ali, {}, 0, 0, false, "Muhammad Ali Boxing - internal name hacked"},
};

// Returns the largest offset plus length over the runs. An empty list gives 0, which any size
// passes.
std::uint32_t end_of(const run_list& runs) {
  std::uint32_t end = 0;
  for (const byte_run& r : runs)
    if (r.offset + r.length > end) end = r.offset + r.length;
  return end;
}

// Whether every byte the fix writes, and every byte the image gains, stays
// inside both the resulting image and the buffer.
bool fits(const fix_entry& fix, std::uint32_t size, std::uint32_t capacity) {
  // Example for Star Fox 2 older: size_after is 0x100000, so the buffer must hold at least that,
  // the image must already reach 0xFF9C7, and both run lists must end by 0x100000. The shared
  // header ends at 0x7FE0.
  const std::uint32_t size_after = fix.new_size != 0 ? fix.new_size : size;
  if (size_after > capacity) return false;
  if (fix.new_size != 0 && size < fix.grows_from) return false;
  // Runs are checked against the size after the repair, because the shared runs are written once
  // the size has changed.
  return end_of(fix.runs) <= size_after && end_of(fix.shared_runs) <= size_after;
}

// A null bytes pointer selects memset with fill; otherwise the literal is copied. No bounds are
// checked here, so fits must pass first.
void write_runs(const run_list& runs, unsigned char* image) {
  for (const byte_run& r : runs) {
    if (r.bytes != nullptr)
      std::memcpy(image + r.offset, r.bytes, r.length);
    else
      std::memset(image + r.offset, r.fill, r.length);
  }
}

}  // namespace

// The bad CRC-32 values in the table are all distinct, so the first match is the only one. A match
// that does not fit ends the search with false before any byte is written.
bool apply_fix(std::uint32_t& crc, unsigned char* image, std::uint32_t& size, std::uint32_t capacity) {
  for (const fix_entry& fix : fixes) {
    if (fix.bad_crc != crc) continue;
    if (!fits(fix, size, capacity)) return false;
    // The order matters: first the entry's own runs, then the new size, then the shared runs,
    // which for Star Fox 2 lay the common header over the grown image.
    write_runs(fix.runs, image);
    if (fix.new_size != 0) size = fix.new_size;
    write_runs(fix.shared_runs, image);
    crc = fix.good_crc;
    return true;
  }
  return false;
}

void write_fixable_list(std::ostream& out) {
  out << "Roms fixable by this version of VEXL:\n"
         "Format: <Bad CRC>, <Game Name (reason)>\n";
  for (const fix_entry& fix : fixes) {
    // Room for eight hex digits and the terminating NUL.
    char crc_text[9];
    // lower_case_listing picks the hex case for this entry only.
    std::snprintf(crc_text, sizeof crc_text, fix.lower_case_listing ? "%08x" : "%08X",
                  static_cast<unsigned>(fix.bad_crc));
    out << " 0x" << crc_text << " - " << fix.description << '\n';
  }
  out.flush();
}
