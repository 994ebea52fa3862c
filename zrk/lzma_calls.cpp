/*
 * Wraps the decoder and encoder in one-call functions that answer true or false and catch every
 * exception; the buffer forms wrap raw arrays in stream adapters and pass through to the stream
 * forms. Decoding reads the properties header, then codes; encoding shrinks the dictionary, sets
 * the coder, writes the header, then codes.
 */
#include "zrk/lzma_calls.h"

#include "zrk/lzma_decoder.h"
#include "zrk/lzma_encoder.h"

bool lzma_decode_stream(ISequentialInStream& input, std::uint32_t in_size,
                        ISequentialOutStream& output, std::uint32_t out_size) {
  try {
    lzma_decoder decoder;
    if (decoder.read_properties(input) != lzma_error::none) return false;
    std::uint64_t in64 = in_size, out64 = out_size;
    if (decoder.code(input, output, &in64, &out64) != lzma_error::none) return false;
    // Success needs exactly out_size bytes out and no overflow, so a stream that ends early fails
    // too.
    return output.size() == out_size && !output.overflow();
  } catch (...) {
    return false;
  }
}

bool lzma_decode_buffer(const unsigned char* input, std::uint32_t in_size, unsigned char* output,
                        std::uint32_t out_size) {
  ISequentialInStream_Array in(input, in_size);
  ISequentialOutStream_Array out(output, out_size);
  return lzma_decode_stream(in, in_size, out, out_size);
}

bool lzma_encode_stream(ISequentialInStream& input, std::uint32_t in_size,
                        ISequentialOutStream& output, std::uint32_t& out_size,
                        std::uint32_t algorithm, std::uint32_t dictionary,
                        std::uint32_t fast_bytes) {
  try {
    lzma_encoder encoder;
    // A small block gets no dictionary much larger than itself.
    while (dictionary > 8 && dictionary / 2 >= out_size) dictionary /= 2;
    // The halving works from out_size as passed in: 8 MiB for a 1 MiB block goes to 4 MiB, then 2
    // MiB, then 1 MiB, where half of it is below the block and it stops.
    if (encoder.set_dictionary_size(dictionary) != lzma_error::none) return false;
    if (encoder.set_fast_bytes(fast_bytes) != lzma_error::none) return false;
    if (encoder.set_algorithm(algorithm) != lzma_error::none) return false;
    if (encoder.write_properties(output) != lzma_error::none) return false;
    std::uint64_t in64 = in_size;
    if (encoder.code(input, output, &in64) != lzma_error::none) return false;
    // out_size came in as the output limit; from here it holds the bytes written.
    out_size = output.size();
    return !output.overflow();
  } catch (...) {
    return false;
  }
}

bool lzma_encode_buffer(const unsigned char* input, std::uint32_t in_size, unsigned char* output,
                        std::uint32_t& out_size, std::uint32_t algorithm,
                        std::uint32_t dictionary, std::uint32_t fast_bytes) {
  ISequentialInStream_Array in(input, in_size);
  ISequentialOutStream_Array out(output, out_size);
  return lzma_encode_stream(in, in_size, out, out_size, algorithm, dictionary, fast_bytes);
}
