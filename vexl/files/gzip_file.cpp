#include "vexl/files/gzip_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <strings.h>

#include "vexl/digest/byte_order.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/posix_io.h"
#include "vexl/files/replacement_file.h"

namespace {

constexpr std::size_t max_name = 255;
constexpr unsigned flag_extra = 0x04;
constexpr unsigned flag_name = 0x08;
constexpr unsigned max_gz_call = 1u << 30;

struct stdio_closer {
  std::FILE* f;
  ~stdio_closer() { std::fclose(f); }
};

struct gz_closer {
  gzFile f;
  ~gz_closer() {
    if (f != nullptr) gzclose(f);
  }
  // Closes now; true when zlib reports no pending error.
  bool close() {
    gzFile g = f;
    f = nullptr;
    return gzclose(g) == Z_OK;
  }
};

std::string name_from_path(const std::string& path) {
  std::string name = path;
  if (name.size() >= 3 && strcasecmp(name.c_str() + name.size() - 3, ".gz") == 0)
    name.resize(name.size() - 3);
  if (name.size() > max_name) name.resize(max_name);
  return name;
}

// The header of an open gzip file, read through a second descriptor so the
// caller's stays open; the shared position is left anywhere.
bool read_open_gzip_header(int fd, const std::string& path, gzip_header_info& info) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  std::FILE* f = ::fdopen(copy, "rb");
  if (f == nullptr) {
    ::close(copy);
    return false;
  }
  stdio_closer closer{f};
  std::rewind(f);

  // Only bytes that were actually read count; a short file simply has no
  // stored name.
  unsigned char head[10];
  std::size_t got = std::fread(head, 1, sizeof head, f);
  unsigned flags = got == sizeof head ? head[3] : 0;

  bool stored = false;
  std::string name;
  if (flags & flag_extra) {
    int lo = std::getc(f);
    int hi = std::getc(f);
    if (lo == EOF || hi == EOF || std::fseek(f, lo | (hi << 8), SEEK_CUR) != 0) flags = 0;
  }
  if (flags & flag_name) {
    stored = true;
    for (int c = std::getc(f); c != EOF && c != 0; c = std::getc(f))
      if (name.size() < max_name) name += static_cast<char>(c);
  }
  // An empty stored name would leave the image nameless; the path serves.
  info.name = stored && !name.empty() ? name : name_from_path(path);

  unsigned char tail[4];
  if (std::fseek(f, -4, SEEK_END) == 0 && std::fread(tail, 1, 4, f) == 4)
    info.isize = load_le32(tail);
  else
    info.isize = 0xFFFFFFFFu;
  return true;
}

}  // namespace

bool read_gzip_header(const std::string& path, gzip_header_info& info) {
  unique_fd file(open_for_reading(path));
  return file.valid() && read_open_gzip_header(file.get(), path, info);
}

rom_file read_gzip_file(const std::string& path) {
  unique_fd file(open_for_reading(path));
  gzip_header_info info;
  if (!file.valid() || !read_open_gzip_header(file.get(), path, info)) throw file_errors::cannot_open;
  // The trailer's size lets an oversized file be refused before any work.
  refuse_image_size(info.isize);

  // zlib reads the very descriptor whose file was checked, and closes it.
  if (::lseek(file.get(), 0, SEEK_SET) != 0) throw file_errors::extraction_failed;
  gz_closer gz{gzdopen(file.get(), "rb")};
  if (gz.f == nullptr) throw file_errors::extraction_failed;
  file.release();
  gzbuffer(gz.f, 128 * 1024);

  // Read everything there is, up to the buffer's end: several members, or
  // data past the trailer's size, are found here rather than cut off.
  std::uint32_t total = 0;
  while (total < load_buffer.capacity) {
    std::uint32_t room = load_buffer.capacity - total;
    int n = gzread(gz.f, load_buffer.data + total, room < max_gz_call ? room : max_gz_call);
    if (n < 0) throw file_errors::extraction_failed;
    if (n == 0) break;
    total += static_cast<std::uint32_t>(n);
  }
  bool too_large = false;
  if (total == load_buffer.capacity) {
    unsigned char probe;
    int n = gzread(gz.f, &probe, 1);
    if (n < 0) throw file_errors::extraction_failed;
    too_large = n > 0;
  }
  int err = Z_OK;
  gzerror(gz.f, &err);
  if (err != Z_OK) throw file_errors::extraction_failed;     // cut short or corrupt
  if (gzdirect(gz.f)) throw file_errors::extraction_failed;  // not gzip data at all
  if (!gz.close()) throw file_errors::extraction_failed;

  if (too_large || total != info.isize)
    refuse_image_size(too_large ? std::uint64_t{load_buffer.capacity} + 1 : total);

  rom_file rom;
  rom.file_name = path;
  rom.inner_name = info.name;
  rom.size = total;
  rom.type = container_type::gzip;
  rom.data = load_buffer.data;
  return rom;
}

void write_gzip_file(const rom_file& rom, const std::string& stands_for) {
  replacement_file out(rom.file_name, stands_for);
  // zlib closes its own descriptor; the original stays open for the flush.
  int fd = ::dup(out.fd());
  if (fd < 0) throw file_errors::write_failed;
  gz_closer gz{gzdopen(fd, "wb9")};
  if (gz.f == nullptr) {
    ::close(fd);
    throw file_errors::write_failed;
  }
  std::uint32_t done = 0;
  while (done < rom.size) {
    std::uint32_t left = rom.size - done;
    unsigned chunk = left < max_gz_call ? left : max_gz_call;
    if (gzwrite(gz.f, rom.data + done, chunk) != static_cast<int>(chunk)) throw file_errors::write_failed;
    done += chunk;
  }
  if (!gz.close()) throw file_errors::write_failed;
  out.commit();
}
