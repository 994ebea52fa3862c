// LZMA compression and decompression in one call each. Every stream begins
// with the 5-byte properties header and has no end marker, so decoding needs
// the exact output length. None of these throws: any failure gives false.
#pragma once

#include <cstdint>

#include "zrk/sequential_stream.h"

// True when exactly out_size bytes were produced without overflow. in_size
// counts the input available, the 5 header bytes included.
bool lzma_decode_stream(ISequentialInStream& input, std::uint32_t in_size,
                        ISequentialOutStream& output, std::uint32_t out_size);
bool lzma_decode_buffer(const unsigned char* input, std::uint32_t in_size, unsigned char* output,
                        std::uint32_t out_size);

// Compresses the whole input. out_size names the output capacity on entry
// (the dictionary is halved while its half still reaches it) and receives
// the bytes produced, header included; it keeps its entry value when the
// coder fails before finishing. True when coding succeeded without overflow.
bool lzma_encode_stream(ISequentialInStream& input, std::uint32_t in_size,
                        ISequentialOutStream& output, std::uint32_t& out_size,
                        std::uint32_t algorithm, std::uint32_t dictionary,
                        std::uint32_t fast_bytes);
bool lzma_encode_buffer(const unsigned char* input, std::uint32_t in_size, unsigned char* output,
                        std::uint32_t& out_size, std::uint32_t algorithm,
                        std::uint32_t dictionary, std::uint32_t fast_bytes);
