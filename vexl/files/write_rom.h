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
// Throws file_errors::write_failed.
void write_rom_file(const rom_file& rom);

// The same for a caller's own buffer.
void save_rom_file(const std::string& file_name, const std::string& inner_name, std::uint32_t size,
                   unsigned char* data, container_type type);
