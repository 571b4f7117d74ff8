// The GIF reader and writer behind decompress.pixmap and compress.pixmap, on a picture of 1,000 × 1,000 pixels in 256
// colours, beside giflib's decoding and encoding of the same picture from and to memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/gif.h"
#include "display/giflib_memory.h"

namespace tarv {
namespace {

constexpr int kSide = 1000;

// `pixels` holds kSide rows one after another, a byte for each pixel that indexes `palette`, whose
// 256 entries are colours as 0xRRGGBB.
struct Picture {
    std::vector<int32_t> palette;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> gif;  // as giflib writes it
};

using test::GifMemory;
using test::read_gif_memory;
using test::write_gif_memory;

std::vector<uint8_t> giflib_encode(const Picture& picture) {
    GifMemory memory;
    // Room for two bytes a pixel, so that the output does not reallocate while it stays within
    // that.
    memory.bytes.reserve(picture.pixels.size() * 2);
    int error = 0;
    GifFileType* const file = EGifOpen(&memory, write_gif_memory, &error);
    std::vector<GifColorType> colours;
    for (const int32_t c : picture.palette) {
        // The casts keep the low 8 bits: 0x123456 becomes 0x12, 0x34, 0x56.
        colours.push_back(
            {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)});
    }
    // giflib copies the colours here and the map again in the screen description, so this map
    // stays ours to free.
    ColorMapObject* const map = GifMakeMapObject(256, colours.data());
    EGifPutScreenDesc(file, kSide, kSide, 8, 0, map);
    EGifPutImageDesc(file, 0, 0, kSide, kSide, false, nullptr);
    std::vector<GifPixelType> line(kSide);
    for (int row = 0; row < kSide; ++row) {
        // EGifPutLine takes a pointer it may write through, so each row goes through a copy and
        // the shared picture stays as it is.
        std::copy_n(picture.pixels.begin() + row * kSide, kSide, line.begin());
        EGifPutLine(file, line.data(), kSide);
    }
    // Closing writes the end of the GIF, so the bytes are complete only after it.
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return memory.bytes;
}

/// Soft bands of colour with noise in them, as a scanned or drawn picture has.
const Picture& picture() {
    static const Picture made = [] {
        Picture p;
        // The fixed seed gives the same picture in every process, which keeps results comparable.
        std::mt19937 random(5);
        for (int i = 0; i < 256; ++i) p.palette.push_back(static_cast<int32_t>(random() & 0xFFFFFF));
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // A band is at most 199 and the noise adds at most 55, so the index stays within
                // 254. At x = 80, y = 32 the band is 10 + 2 = 12.
                const unsigned band = (x / 8 + y / 16) % 200;
                p.pixels.push_back(static_cast<uint8_t>(random() % 5 == 0 ? band + random() % 56 : band));
            }
        }
        // Encoded last, from the finished palette and pixels.
        p.gif = giflib_encode(p);
        return p;
    }();
    return made;
}

void decompress_tarv(benchmark::State& state) {
    const Picture& p = picture();
    std::vector<int32_t> palette(256);
    std::vector<uint8_t> pixels(p.pixels.size());
    for (auto _ : state) {
        if (!ds_gif_decompress(p.gif, palette, pixels)) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(pixels.data());
    }
    // Compares with the source picture once, outside the clock, so only the last decoding is
    // checked.
    if (pixels != p.pixels) state.SkipWithError("decoded pixels differ");
}

void decompress_giflib(benchmark::State& state) {
    const Picture& p = picture();
    std::vector<uint8_t> pixels(p.pixels.size());
    for (auto _ : state) {
        // Reading moves the position forward, so each iteration starts with a new one at 0. The
        // copy of the GIF's bytes is part of the time.
        GifMemory memory{p.gif, 0};
        int error = 0;
        GifFileType* const file = DGifOpen(&memory, read_gif_memory, &error);
        if (!file || DGifSlurp(file) != GIF_OK) state.SkipWithError("giflib could not decode");
        // The raster belongs to `file` and is gone once that is closed, so it is copied out first.
        std::memcpy(pixels.data(), file->SavedImages[0].RasterBits, pixels.size());
        DGifCloseFile(file, &error);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void compress_tarv(benchmark::State& state) {
    const Picture& p = picture();
    // Allocated once for all iterations, unlike giflib's side, which builds a new vector in each.
    std::vector<uint8_t> output(p.pixels.size() * 2);
    size_t length = 0;
    for (auto _ : state) {
        if (!ds_gif_compress(p.palette, p.pixels, kSide, kSide, output, length)) state.SkipWithError("not encoded");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetLabel(std::to_string(length) + " bytes");
}

void compress_giflib(benchmark::State& state) {
    const Picture& p = picture();
    size_t length = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> gif = giflib_encode(p);
        length = gif.size();
        benchmark::DoNotOptimize(gif.data());
    }
    // The label shows the encoded size, since a faster encoder may have compressed less.
    state.SetLabel(std::to_string(length) + " bytes");
}

BENCHMARK(decompress_tarv)->Name("decompress.pixmap/tarv")->Unit(benchmark::kMillisecond);
BENCHMARK(decompress_giflib)->Name("decompress.pixmap/giflib")->Unit(benchmark::kMillisecond);
BENCHMARK(compress_tarv)->Name("compress.pixmap/tarv")->Unit(benchmark::kMillisecond);
BENCHMARK(compress_giflib)->Name("compress.pixmap/giflib")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarv
