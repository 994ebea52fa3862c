/*
 * Implements the adapters' read and write methods. Each input adapter copies at most the requested
 * size and reports 0 processed once its source is empty, and each output adapter adds the bytes it
 * stores to count. The CRC-32 variants first call their base method, then add exactly the
 * processed bytes to crc, so bytes an array output drops never enter the checksum.
 */
#include "zrk/sequential_stream.h"

#include <algorithm>
#include <cstring>

#include "vexl/digest/crc32.h"

void ISequentialStreamCRC32::add(const void* buffer, std::uint32_t processed) {
  // The current crc is passed in as the running value, so successive calls extend one checksum.
  crc = crc32_of(static_cast<const unsigned char*>(buffer), processed, crc);
}

int ISequentialInStream_Array::read(void* buffer, std::uint32_t size, std::uint32_t& processed) {
  std::uint32_t n = std::min(size, left);
  if (n != 0) std::memcpy(buffer, data, n);
  // data moves past what was copied, so the next read continues there; an empty source still
  // returns 0.
  data += n;
  left -= n;
  processed = n;
  return 0;
}

int ISequentialInStream_String::read(void* buffer, std::uint32_t size, std::uint32_t& processed) {
  // The comparison is done in size_t, before narrowing, so a text longer than 32 bits is not
  // truncated first.
  std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(size, text.size()));
  if (n != 0) {
    std::memcpy(buffer, text.data(), n);
    // The consumed prefix is erased from the caller's string, so the string itself shrinks with
    // every read.
    text.erase(0, n);
  }
  processed = n;
  return 0;
}

int ISequentialInStream_Istream::read(void* buffer, std::uint32_t size, std::uint32_t& processed) {
  processed = 0;
  // A stream already in a failed or end state is not read again; a short read at end of input sets
  // failbit, so the call after it returns 0.
  if (size == 0 || !input) return 0;
  input.read(static_cast<char*>(buffer), size);
  processed = static_cast<std::uint32_t>(input.gcount());
  return 0;
}

int ISequentialOutStream_Array::write(const void* buffer, std::uint32_t size,
                                      std::uint32_t& processed) {
  std::uint32_t n = size;
  // For example, with 3 bytes left, a 5-byte write stores 3, reports 3 and sets the flag, which
  // nothing clears.
  if (size > left) {
    n = left;
    overflowed = true;
  }
  if (n != 0) std::memcpy(next, buffer, n);
  next += n;
  left -= n;
  count += n;
  processed = n;
  return 0;
}

int ISequentialOutStream_String::write(const void* buffer, std::uint32_t size,
                                       std::uint32_t& processed) {
  text.append(static_cast<const char*>(buffer), size);
  count += size;
  processed = size;
  return 0;
}

int ISequentialOutStream_Ostream::write(const void* buffer, std::uint32_t size,
                                        std::uint32_t& processed) {
  // processed is always size, even if the stream has failed.
  output.write(static_cast<const char*>(buffer), size);
  count += size;
  processed = size;
  return 0;
}

int ISequentialInStreamCRC32_Array::read(void* buffer, std::uint32_t size,
                                         std::uint32_t& processed) {
  int result = ISequentialInStream_Array::read(buffer, size, processed);
  // Only the processed bytes count, so at end of input nothing is added.
  add(buffer, processed);
  return result;
}

int ISequentialInStreamCRC32_String::read(void* buffer, std::uint32_t size,
                                          std::uint32_t& processed) {
  int result = ISequentialInStream_String::read(buffer, size, processed);
  add(buffer, processed);
  return result;
}

int ISequentialInStreamCRC32_Istream::read(void* buffer, std::uint32_t size,
                                           std::uint32_t& processed) {
  int result = ISequentialInStream_Istream::read(buffer, size, processed);
  add(buffer, processed);
  return result;
}

int ISequentialOutStreamCRC32_Array::write(const void* buffer, std::uint32_t size,
                                           std::uint32_t& processed) {
  int result = ISequentialOutStream_Array::write(buffer, size, processed);
  add(buffer, processed);
  return result;
}

int ISequentialOutStreamCRC32_String::write(const void* buffer, std::uint32_t size,
                                            std::uint32_t& processed) {
  int result = ISequentialOutStream_String::write(buffer, size, processed);
  add(buffer, processed);
  return result;
}

int ISequentialOutStreamCRC32_Ostream::write(const void* buffer, std::uint32_t size,
                                             std::uint32_t& processed) {
  int result = ISequentialOutStream_Ostream::write(buffer, size, processed);
  add(buffer, processed);
  return result;
}
