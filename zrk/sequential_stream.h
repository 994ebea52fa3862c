// Byte-stream interfaces through which the LZMA coder reads and writes, and
// their adapters over memory blocks, strings and standard streams. Each
// adapter also comes in a variant that keeps the CRC-32 of what passed.
//
// No adapter owns what it points at. Reads and writes always return 0; a
// short count is the only sign of a limit (end of input, a full block).
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

class ISequentialInStream {
 public:
  // Moves up to size bytes into buffer; processed receives the count.
  virtual int read(void* buffer, std::uint32_t size, std::uint32_t& processed) = 0;
  virtual ~ISequentialInStream() = default;
};

class ISequentialOutStream {
 public:
  // True once a write could not store everything it was given.
  virtual bool overflow() = 0;
  // Bytes stored so far.
  virtual std::uint32_t size() = 0;
  // Stores up to size bytes from buffer; processed receives the count.
  virtual int write(const void* buffer, std::uint32_t size, std::uint32_t& processed) = 0;
  virtual ~ISequentialOutStream() = default;
};

// Running CRC-32 of every byte a stream reported as processed; 0 before any.
class ISequentialStreamCRC32 {
 public:
  virtual ~ISequentialStreamCRC32() = default;
  std::uint32_t crc = 0;

 protected:
  void add(const void* buffer, std::uint32_t processed);
};

class ISequentialInStream_Array : public ISequentialInStream {
 public:
  ISequentialInStream_Array(const void* data, std::uint32_t length)
      : data(static_cast<const unsigned char*>(data)), left(length) {}
  int read(void* buffer, std::uint32_t size, std::uint32_t& processed) override;

 protected:
  const unsigned char* data;
  std::uint32_t left;
};

class ISequentialInStream_String : public ISequentialInStream {
 public:
  explicit ISequentialInStream_String(std::string& text) : text(text) {}
  int read(void* buffer, std::uint32_t size, std::uint32_t& processed) override;

 protected:
  std::string& text;
};

class ISequentialInStream_Istream : public ISequentialInStream {
 public:
  explicit ISequentialInStream_Istream(std::istream& input) : input(input) {}
  int read(void* buffer, std::uint32_t size, std::uint32_t& processed) override;

 protected:
  std::istream& input;
};

// Stores what fits, drops the rest and keeps its overflow flag set from then on.
class ISequentialOutStream_Array : public ISequentialOutStream {
 public:
  ISequentialOutStream_Array(void* data, std::uint32_t capacity)
      : next(static_cast<unsigned char*>(data)), left(capacity) {}
  bool overflow() override { return overflowed; }
  std::uint32_t size() override { return count; }
  int write(const void* buffer, std::uint32_t size, std::uint32_t& processed) override;

 protected:
  unsigned char* next;
  std::uint32_t left;
  bool overflowed = false;
  std::uint32_t count = 0;
};

class ISequentialOutStream_String : public ISequentialOutStream {
 public:
  explicit ISequentialOutStream_String(std::string& text) : text(text) {}
  bool overflow() override { return false; }
  std::uint32_t size() override { return count; }
  int write(const void* buffer, std::uint32_t size, std::uint32_t& processed) override;

 protected:
  std::string& text;
  std::uint32_t count = 0;
};

// Reports every write as complete; the stream's own state is the caller's
// to check.
class ISequentialOutStream_Ostream : public ISequentialOutStream {
 public:
  explicit ISequentialOutStream_Ostream(std::ostream& output) : output(output) {}
  bool overflow() override { return false; }
  std::uint32_t size() override { return count; }
  int write(const void* buffer, std::uint32_t size, std::uint32_t& processed) override;

 protected:
  std::ostream& output;
  std::uint32_t count = 0;
};

class ISequentialInStreamCRC32_Array : public ISequentialInStream_Array,
                                       public ISequentialStreamCRC32 {
 public:
  using ISequentialInStream_Array::ISequentialInStream_Array;
  int read(void* buffer, std::uint32_t size, std::uint32_t& processed) override;
};

class ISequentialInStreamCRC32_String : public ISequentialInStream_String,
                                        public ISequentialStreamCRC32 {
 public:
  using ISequentialInStream_String::ISequentialInStream_String;
  int read(void* buffer, std::uint32_t size, std::uint32_t& processed) override;
};

class ISequentialInStreamCRC32_Istream : public ISequentialInStream_Istream,
                                         public ISequentialStreamCRC32 {
 public:
  using ISequentialInStream_Istream::ISequentialInStream_Istream;
  int read(void* buffer, std::uint32_t size, std::uint32_t& processed) override;
};

class ISequentialOutStreamCRC32_Array : public ISequentialOutStream_Array,
                                        public ISequentialStreamCRC32 {
 public:
  using ISequentialOutStream_Array::ISequentialOutStream_Array;
  int write(const void* buffer, std::uint32_t size, std::uint32_t& processed) override;
};

class ISequentialOutStreamCRC32_String : public ISequentialOutStream_String,
                                         public ISequentialStreamCRC32 {
 public:
  using ISequentialOutStream_String::ISequentialOutStream_String;
  int write(const void* buffer, std::uint32_t size, std::uint32_t& processed) override;
};

class ISequentialOutStreamCRC32_Ostream : public ISequentialOutStream_Ostream,
                                          public ISequentialStreamCRC32 {
 public:
  using ISequentialOutStream_Ostream::ISequentialOutStream_Ostream;
  int write(const void* buffer, std::uint32_t size, std::uint32_t& processed) override;
};
