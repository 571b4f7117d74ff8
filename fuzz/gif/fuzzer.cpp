// The input is a GIF file as a client or a 4GL program hands it over. What decodes is written again and must decode
// to the same pixels.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "display/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    constexpr size_t kMostPixels = size_t{1} << 20;
    const std::span<const uint8_t> image(data, size);
    DsGifInfo info;
    if (!ds_gif_info(info, image)) return 0;
    const size_t area = static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
    // A buffer smaller than the image tries the refusal of pixels beyond it.
    std::vector<uint8_t> pixels(std::min(area, kMostPixels) - (size % 3 == 0 && area > 0 ? 1 : 0));
    std::vector<int32_t> palette(size % 2 == 0 ? 256 : 16);
    if (!ds_gif_decompress(image, palette, pixels) || pixels.size() < area || area == 0) return 0;
    std::vector<uint8_t> output(area * 2 + 1024);
    size_t length = 0;
    if (!ds_gif_compress(palette, pixels, info.width, info.height, output, length)) std::abort();
    std::vector<uint8_t> again(area);
    std::vector<int32_t> colours(256);
    if (!ds_gif_decompress(std::span(output).first(length), colours, again) || again != pixels) std::abort();
    return 0;
}
