// -pad: fills an image of an in-between size up to the next power of two.
#pragma once

#include <cstdint>

// When image_size lies strictly between two powers of two from 16 KB up to
// the largest one below max_rom_size, fills the bytes up to the higher one
// with the image's last byte and lengthens image_size. `room` is how many
// bytes from `image` on the buffer holds; an image that would not fit is
// left as it is. Returns the bytes added.
std::uint32_t pad_image(unsigned char* image, std::uint32_t& image_size, std::uint32_t room);
