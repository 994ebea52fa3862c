/*
 * Maps format codes to extension text, lowered for output names when asked, and maps a container
 * kind to the code whose extension a rewritten file gets.
 */
#include "vexl/driver/format_extension.h"

#include <cctype>

#include "vexl/driver/global_state.h"
#include "vexl/files/rom_file.h"

namespace {
const char* const extensions[] = {"MGD", "SMC", "SWC", "FIG", "GD3", "SFC", "UFO",
                                  "ST",  "BS",  "ZRK", "bz2", "gz",  "ZIP"};
// Thirteen names for codes 0 through 12; this check keeps the table and the codes in step.
static_assert(sizeof extensions / sizeof extensions[0] == format_zip + 1, "one extension per format code");
}  // namespace

const char* format_extension(std::uint32_t code) {
  // Any code past the table, such as 13, falls back to SFC.
  return code < sizeof extensions / sizeof extensions[0] ? extensions[code] : "SFC";
}

std::string output_extension(std::uint32_t code) {
  std::string extension = format_extension(code);
  if (options.lower_ext)
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

std::uint8_t container_format_code(std::uint32_t container, std::uint8_t image_code) {
  switch (static_cast<container_type>(container)) {
    case container_type::zip:
      return format_zip;
    case container_type::gzip:
      return format_gz;
    case container_type::bzip2:
      return format_bz2;
    case container_type::rar:
    case container_type::seven_zip:
    case container_type::zrk:
      return format_zrk;
    default:
      return image_code;
  }
}
