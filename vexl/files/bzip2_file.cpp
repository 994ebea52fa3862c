/*
 * Reads and writes images kept in bzip2 files with libbzip2. Reading pulls the file in 256 KiB
 * chunks and decodes every concatenated stream straight into the shared load buffer, starting a
 * fresh decompressor after each stream end. Once the buffer is full, one probe byte detects a
 * larger image, which is refused rather than cut short. Writing compresses the image in chunks
 * into a replacement file that takes the target's place only on commit.
 */
#include "vexl/files/bzip2_file.h"

#include <bzlib.h>

#include <cstdint>
#include <memory>
#include <new>

#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/posix_io.h"
#include "vexl/files/replacement_file.h"

namespace {

constexpr std::size_t chunk_size = 256 * 1024;

// active records whether init succeeded, so end is called at most once, whether by hand after a
// stream or by the destructor.
struct decompressor {
  bz_stream s{};
  bool active = false;
  ~decompressor() { end(); }
  int begin() {
    s = bz_stream{};
    int r = BZ2_bzDecompressInit(&s, 0, 0);
    active = r == BZ_OK;
    return r;
  }
  void end() {
    if (active) BZ2_bzDecompressEnd(&s);
    active = false;
  }
};

struct compressor {
  bz_stream s{};
  bool active = false;
  ~compressor() {
    if (active) BZ2_bzCompressEnd(&s);
  }
};

// A damaged file is checked as the largest possible size, so the size check refuses it with its
// own error; extraction_failed is thrown only if that size would pass.
[[noreturn]] void throw_unknown_size() {
  const file_errors refusal = size_check(0xFFFFFFFFu);
  throw refusal != file_errors::none ? refusal : file_errors::extraction_failed;
}

}  // namespace

rom_file read_bzip2_file(const std::string& path) {
  unique_fd file(open_for_reading(path));
  if (!file.valid()) throw file_errors::cannot_open;

  std::unique_ptr<char[]> input(new char[chunk_size]);
  decompressor bz;
  std::uint32_t total = 0;
  char probe;
  bool eof = false;
  bool overflow = false;
  bool damaged = false;
  int streams = 0;

  for (;;) {
    if (bz.s.avail_in == 0 && !eof) {
      std::size_t got = 0;
      if (!read_fully(file.get(), reinterpret_cast<unsigned char*>(input.get()), chunk_size, got)) {
        damaged = true;
        break;
      }
      // A short read means the end of the file.
      eof = got < chunk_size;
      bz.s.next_in = input.get();
      bz.s.avail_in = static_cast<unsigned>(got);
    }
    if (!bz.active) {
      if (bz.s.avail_in == 0) break;  // clean end after the last stream
      // begin resets the whole stream, input pointers included, so the unread input is saved and
      // put back.
      char* next_in = bz.s.next_in;
      unsigned avail_in = bz.s.avail_in;
      int r = bz.begin();
      if (r == BZ_MEM_ERROR) throw std::bad_alloc();
      if (r != BZ_OK) {
        damaged = true;
        break;
      }
      bz.s.next_in = next_in;
      bz.s.avail_in = avail_in;
    }

    // Output goes into the buffer while it has room, then into one spare
    // byte that only tells whether the image is larger than the buffer.
    bool spare = total == load_buffer.capacity;
    bz.s.next_out = spare ? &probe : reinterpret_cast<char*>(load_buffer.data + total);
    bz.s.avail_out = spare ? 1u : load_buffer.capacity - total;
    unsigned out_before = bz.s.avail_out;
    unsigned in_before = bz.s.avail_in;

    int r = BZ2_bzDecompress(&bz.s);
    unsigned produced = out_before - bz.s.avail_out;
    if (spare && produced > 0) {
      overflow = true;
      break;
    }
    if (!spare) total += produced;

    if (r == BZ_STREAM_END) {
      bz.end();
      ++streams;
      continue;
    }
    if (r == BZ_DATA_ERROR_MAGIC && streams > 0) break;  // trailing bytes after a stream, as bzip2 -d ignores them
    if (r == BZ_MEM_ERROR) throw std::bad_alloc();
    if (r != BZ_OK) {
      damaged = true;
      break;
    }
    if (eof && bz.s.avail_in == 0 && produced == 0 && in_before == 0) {
      damaged = true;  // the stream ends before its end marker
      break;
    }
  }
  if (streams == 0 && !overflow) damaged = true;  // empty, or no bzip2 data
  file.close_checked();

  if (damaged) throw_unknown_size();
  // An overflow is reported as one byte past capacity, so the check sees a size too large for the
  // buffer.
  refuse_image_size(overflow ? std::uint64_t{load_buffer.capacity} + 1 : total);

  rom_file rom;
  rom.file_name = path;
  rom.inner_name = path;
  rom.size = total;
  rom.type = container_type::bzip2;
  rom.data = load_buffer.data;
  return rom;
}

void write_bzip2_file(const rom_file& rom, const std::string& stands_for) {
  replacement_file out(rom.file_name, stands_for);
  compressor bz;
  // Block size 9, no verbosity, work factor 30.
  int r = BZ2_bzCompressInit(&bz.s, 9, 0, 30);
  if (r == BZ_MEM_ERROR) throw std::bad_alloc();
  if (r != BZ_OK) throw file_errors::write_failed;
  bz.active = true;

  std::unique_ptr<char[]> output(new char[chunk_size]);
  bz.s.next_in = reinterpret_cast<char*>(rom.data);
  bz.s.avail_in = rom.size;
  // With BZ_FINISH each pass flushes up to one chunk of output; the loop ends only when the
  // library reports the stream end.
  do {
    bz.s.next_out = output.get();
    bz.s.avail_out = chunk_size;
    r = BZ2_bzCompress(&bz.s, BZ_FINISH);
    if (r != BZ_FINISH_OK && r != BZ_STREAM_END) throw file_errors::write_failed;
    out.write(reinterpret_cast<unsigned char*>(output.get()), chunk_size - bz.s.avail_out);
  } while (r != BZ_STREAM_END);
  // The original file is replaced only here, after all output is written; a throw before this
  // leaves it as it was.
  out.commit();
}
