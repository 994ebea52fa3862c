// Writing an image back in its container.
#pragma once

#include <cstdint>
#include <string>

#include "vexl/files/rom_file.h"

// The container an image of `type` is written in: RAR and 7-Zip cannot be
// written, their images become ZRK archives.
container_type written_container(container_type type);

// Writes rom.size bytes from rom.data over rom.file_name in the container
// rom.type names; the old file stays whole until the new one is complete.
// With stands_for (a change of container, whose file is written once under
// its final name), the new file takes rom.file_name only while nothing has
// that name, and gets the owner and permission bits of stands_for, the
// file it stands in for. Throws file_errors::write_failed.
void write_rom_file(const rom_file& rom, const std::string& stands_for = std::string());

// The same for a caller's own buffer.
void save_rom_file(const std::string& file_name, const std::string& inner_name, std::uint32_t size,
                   unsigned char* data, container_type type);
