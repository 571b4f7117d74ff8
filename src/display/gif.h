// Pictures as the client carries them: GIF87a and GIF89a images, read into a palette and one byte per pixel, and
// pixels written back as a GIF87a image.
//
// A palette is one 0xRRGGBB value for each colour; pixels are colour indexes, row after row from the top. Only the
// first image of a file is read; further images, extensions and the trailer are passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarv {

struct DsGifInfo {
    int32_t colours = 0;  // the first image's local table, else the global one, else left as it was
    int32_t width = 0;    // of the first image, not of the logical screen
    int32_t height = 0;
};

/// 1 when `image` is a GIF with an image descriptor, its sizes then in `info`; else 0.
int ds_gif_info(DsGifInfo& info, std::span<const uint8_t> image);

/// Decodes the first image: its colour table (the local one over the global one) into `palette`, its pixels into
/// `pixels` at their rows, interlaced ones too. 0 for a table larger than the palette, pixels beyond the buffer, a
/// code outside the table and data that ends early; else 1, whether or not the code stream filled the image.
int ds_gif_decompress(std::span<const uint8_t> image, std::span<int32_t> palette, std::span<uint8_t> pixels);

/// Writes `width` × `height` pixels as a GIF87a image with a table of 256 colours, the palette repeated to fill it,
/// into `output`: 1 and the image's length in `length`. 0, `length` untouched, when the output is too small, the
/// palette is empty, the pixels are fewer than the sizes ask or a size is outside 0 to 65535.
int ds_gif_compress(std::span<const int32_t> palette, std::span<const uint8_t> pixels, int32_t width, int32_t height,
                    std::span<uint8_t> output, size_t& length);

}  // namespace tarv
