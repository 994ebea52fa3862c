// The extension each output format code gives a generated file name.
#pragma once

#include <cstdint>
#include <string>

// 0 "MGD", 1 "SMC", 2 "SWC", 3 "FIG", 4 "GD3", 5 "SFC", 6 "UFO", 7 "ST",
// 8 "BS", 9 "ZRK", 10 "bz2", 11 "gz", 12 "ZIP"; 13 and above "SFC".
const char* format_extension(std::uint32_t code);

// The same, every letter lowered when -lowext was given.
std::string output_extension(std::uint32_t code);

// The format code of a container an image stays in: zip 12, gzip 11,
// bzip2 10, RAR, 7-Zip and ZRK 9 (the last two are written back as ZRK);
// an uncompressed or unspecified container keeps the image's own code.
std::uint8_t container_format_code(std::uint32_t container, std::uint8_t image_code);
