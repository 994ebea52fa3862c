/*
 * Compares a bad ROM file with a good one and prints either a listing of the bytes that differ or
 * a fix-table entry that turns the bad image into the good one. compare_and_print_fix first
 * creates a guard that saves the loaders' global buffer, size check and interleave kind. It then
 * loads each file into a buffer it owns, can strip a copier header and repair interleaving in
 * place, and passes both images to one of two writers. Both writers walk the shared length with
 * for_each_difference. Only the fix writer also covers bytes past the end of the bad image.
 */
#include "vexl/analysis/rom_compare.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/internal_header.h"
#include "vexl/analysis/rom_compare_image.h"
#include "vexl/digest/crc32.h"
#include "vexl/digest/hex_text.h"
#include "vexl/driver/global_state.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/load_rom.h"

namespace {

// The tool borrows the loaders' buffer and size check, and the interleave
// repair writes interleave_kind; all three are put back on every way out.
class borrowed_loader_state {
 public:
  // The snapshot is taken here, so the guard must exist before load_buffer or size_check is
  // changed. The destructor writes it back on a normal return and when an exception leaves the
  // scope.
  borrowed_loader_state() : buffer_(load_buffer), check_(size_check), kind_(interleave_kind) {}
  ~borrowed_loader_state() {
    load_buffer = buffer_;
    size_check = check_;
    interleave_kind = kind_;
  }
  // Not copyable, so only one object writes the snapshot back.
  borrowed_loader_state(const borrowed_loader_state&) = delete;
  borrowed_loader_state& operator=(const borrowed_loader_state&) = delete;

 private:
  loader_buffer buffer_;
  size_check_function check_;
  std::uint32_t kind_;
};

// The buffer owns the bytes, and image points into it, past any stripped header once normalised.
// The image is valid only while the buffer lives.
struct loaded_file {
  std::unique_ptr<unsigned char[]> buffer;
  std::uint32_t capacity;
  std::string inner_name;
  compare_image image;
};

// The buffer's bytes start uninitialised, and the image stays empty until load_into sets it.
loaded_file own_buffer(std::uint32_t capacity) {
  return {std::unique_ptr<unsigned char[]>(new unsigned char[capacity]), capacity, {}, {nullptr, 0}};
}

void load_into(loaded_file& file, const std::string& path) {
  // Points the global load buffer at this file's storage so that load_rom_file writes there. The
  // global keeps pointing here until the guard restores it.
  load_buffer.data = file.buffer.get();
  load_buffer.capacity = file.capacity;
  const rom_file rom = load_rom_file(path);
  // The loaders bound every image by the capacity; keep every later read
  // inside the buffer even if one did not.
  if (rom.size > file.capacity) throw file_errors::exceeds_buffer;
  file.inner_name = rom.inner_name;
  file.image = {file.buffer.get(), rom.size};
}

// Lower-case hexadecimal without leading zeros, as the fix table's entries
// write offsets and sizes.
void write_lower_hex(std::ostream& out, std::uint32_t value) {
  // Eight chars hold every 32-bit value. Digits fill from the right and take 4 bits each. For
  // 0x1A0, text[5..7] gets "1a0", n ends at 5 and 3 chars are written. The do-while writes "0" for
  // zero.
  char text[8];
  int n = 8;
  do {
    text[--n] = hex_digit_lower(value);
    value >>= 4;
  } while (value != 0);
  out.write(text + n, 8 - n);
}

// Calls visit(offset) for each offset below n at which a and b differ, in
// increasing order.
template <typename Visit>
void for_each_difference(const unsigned char* a, const unsigned char* b, std::uint32_t n, Visit visit) {
  // std::mismatch starts b at the same distance from b as at is from a, so both sides stay
  // aligned. The ++at moves the search past the reported byte. For a = 00 11 22 and b = 00 99 22
  // with n=3, visit(1) is called and the next search reaches end.
  const unsigned char* const end = a + n;
  const unsigned char* at = a;
  while (true) {
    at = std::mismatch(at, end, b + (at - a)).first;
    if (at == end) return;
    visit(static_cast<std::uint32_t>(at - a));
    ++at;
  }
}

void write_listing(std::ostream& out, const loaded_file& bad, const loaded_file& good) {
  out << "Comparing files " << bad.inner_name << " and " << good.inner_name << ":\n";
  const compare_image& b = bad.image;
  const compare_image& g = good.image;
  bool any = false;
  // Only the shorter length is listed byte by byte. Extra bytes in the longer file are summed up
  // by the "longer" line.
  for_each_difference(b.bytes, g.bytes, std::min(b.size, g.size), [&](std::uint32_t at) {
    any = true;
    out << hex_text_32(at, 8) << ": " << hex_text_8(b.bytes[at], 2) << ' ' << hex_text_8(g.bytes[at], 2) << '\n';
  });
  // A length difference is reported before the equal-content case. So two files that match up to
  // the shorter one's end still print "is longer than" and not "No differences encountered".
  if (b.size > g.size)
    out << bad.inner_name << " is longer than " << good.inner_name;
  else if (g.size > b.size)
    out << good.inner_name << " is longer than " << bad.inner_name;
  else if (!any)
    out << "No differences encountered";
  else
    out << "End of both files.";
  out << '\n';
}

void write_fix_code(std::ostream& out, const loaded_file& bad, const loaded_file& good) {
  out << "  //outputting code to convert bad ROM " << bad.inner_name << " to good ROM " << good.inner_name << '\n';
  const compare_image& b = bad.image;
  const compare_image& g = good.image;
  // When normalise is set, these CRCs are taken over the stripped, de-interleaved images.
  const std::uint32_t bad_crc = crc32_of(b.bytes, b.size);
  const std::uint32_t good_crc = crc32_of(g.bytes, g.size);

  bool case_written = false;
  // Prints the case line only once, at the first thing the entry needs.
  auto open_case = [&] {
    if (case_written) return;
    out << "    case 0x" << hex_text_32(bad_crc, 8) << ": //GAME COMMENT GOES HERE\n";
    case_written = true;
  };
  auto assign = [&](std::uint32_t at) {
    open_case();
    out << "      ROM[0x";
    write_lower_hex(out, at);
    out << "] = 0x" << hex_text_8(g.bytes[at], 2) << ";\n";
  };

  for_each_difference(b.bytes, g.bytes, std::min(b.size, g.size), assign);
  // Runs only when the good image is longer. With b.size=0x100 and g.size=0x104 it assigns
  // ROM[0x100] through ROM[0x103].
  for (std::uint32_t at = b.size; at < g.size; ++at) assign(at);

  // A bad image that only runs past the good one still needs its entry:
  // the new size is the whole fix.
  if (!case_written && b.size == g.size) {
    out << "No differences encountered\n";
    return;
  }
  // Reached when there are differences or the sizes differ. This opens the case even if the only
  // change is a shorter good image.
  open_case();
  out << "      ROMsCRC32 = 0x" << hex_text_32(good_crc, 8) << ";\n";
  if (b.size != g.size) {
    out << "      ROMSize = 0x";
    write_lower_hex(out, g.size);
    out << ";\n";
  }
  out << "      return(true);\n"
         "      break;\n";
}

}  // namespace

int compare_and_print_fix(const std::string& bad_path, const std::string& good_path, bool normalise, bool code,
                          std::ostream& out) {
  borrowed_loader_state restore_on_return;
  // The extra 512 bytes leave room for a copier header in front of the largest ROM.
  const std::uint32_t capacity = max_rom_size + 512;
  loaded_file bad = own_buffer(capacity);
  loaded_file good = own_buffer(capacity);
  // Set after the guard has saved the caller's check.
  size_check = rom_size_plausible;
  try {
    load_into(bad, bad_path);
    load_into(good, good_path);
  } catch (file_errors) {
    out << "A file error occured. Please check that the\n"
           "filenames you entered are valid.\n";
    return 1;
  }

  if (normalise) {
    // Replaces each image with a view into the same buffer whose bytes were changed in place.
    bad.image = normalise_for_compare(bad.image.bytes, bad.image.size);
    good.image = normalise_for_compare(good.image.bytes, good.image.size);
  }
  if (code)
    write_fix_code(out, bad, good);
  else
    write_listing(out, bad, good);
  return 0;
}
