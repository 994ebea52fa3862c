// The extension each output format code gives a generated file name.
#pragma once

#include <cstdint>
#include <string>

// The format codes: a copier's or image kind's code (0 to 8, set by the
// analysis) or a container's (9 to 12). Each code's extension is its name.
constexpr std::uint8_t format_mgd = 0;
constexpr std::uint8_t format_smc = 1;
constexpr std::uint8_t format_swc = 2;
constexpr std::uint8_t format_fig = 3;
constexpr std::uint8_t format_gd3 = 4;
constexpr std::uint8_t format_sfc = 5;
constexpr std::uint8_t format_ufo = 6;
constexpr std::uint8_t format_st = 7;
constexpr std::uint8_t format_bs = 8;
constexpr std::uint8_t format_zrk = 9;
constexpr std::uint8_t format_bz2 = 10;
constexpr std::uint8_t format_gz = 11;
constexpr std::uint8_t format_zip = 12;

// "MGD", "SMC", "SWC", "FIG", "GD3", "SFC", "UFO", "ST", "BS", "ZRK", "bz2",
// "gz", "ZIP" for the codes above in order; 13 and above "SFC".
const char* format_extension(std::uint32_t code);

// The same, every letter lowered when -lowext was given.
std::string output_extension(std::uint32_t code);

// The format code of a container an image stays in: zip format_zip, gzip
// format_gz, bzip2 format_bz2, RAR, 7-Zip and ZRK format_zrk (the last two
// are written back as ZRK);
// an uncompressed or unspecified container keeps the image's own code.
std::uint8_t container_format_code(std::uint32_t container, std::uint8_t image_code);
