// The GIF reader and writer, judged by giflib: what we write decodes there to the same pixels and palette, and what
// giflib writes, interlaced or not, decodes here the same.
#include "display/gif.h"
#include "display/giflib_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace tarv {
namespace {

// Pixels are palette indices, row by row from the top, width * height of them.
struct Picture {
    int width = 0, height = 0;
    std::vector<int32_t> palette;  // 0xRRGGBB
    std::vector<uint8_t> pixels;
};

// The same seed gives the same picture on each run. `run` repeats an index for that many pixels,
// so 1 is noise that hardly compresses. Runs ignore row ends: at width 2000 and run 7, the run
// that starts at pixel 1995 covers the first two pixels of the next row.
Picture random_picture(int width, int height, int colours, unsigned seed, int run = 1) {
    std::mt19937 random(seed);
    Picture picture{width, height, {}, {}};
    // The mask keeps the top byte clear, so that colours compare equal to those rebuilt from three
    // bytes.
    for (int i = 0; i < colours; ++i) picture.palette.push_back(static_cast<int32_t>(random() & 0xFFFFFF));
    uint8_t pixel = 0;
    for (int i = 0; i < width * height; ++i) {
        if (i % run == 0) pixel = static_cast<uint8_t>(random() % colours);
        picture.pixels.push_back(pixel);
    }
    return picture;
}

using test::GifMemory;
using test::read_gif_memory;
using test::write_gif_memory;

/// giflib's reading of a file: the first image's pixels in row order and its colours.
Picture giflib_decode(const std::vector<uint8_t>& bytes) {
    GifMemory memory{bytes, 0};
    int error = 0;
    GifFileType* const file = DGifOpen(&memory, read_gif_memory, &error);
    // EXPECT and an early return, because the ASSERT macros only work in functions that return
    // void.
    EXPECT_NE(file, nullptr) << GifErrorString(error);
    if (!file) return {};
    EXPECT_EQ(DGifSlurp(file), GIF_OK) << GifErrorString(file->Error);
    Picture picture;
    const SavedImage& image = file->SavedImages[0];
    picture.width = image.ImageDesc.Width;
    picture.height = image.ImageDesc.Height;
    // An image's own table takes precedence over the screen's; with neither, the palette stays
    // empty.
    const ColorMapObject* const map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
    for (int i = 0; map && i < map->ColorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        picture.palette.push_back(c.Red << 16 | c.Green << 8 | c.Blue);
    }
    // Closing the file frees giflib's raster, so the pixels are copied out first.
    picture.pixels.assign(image.RasterBits, image.RasterBits + picture.width * picture.height);
    DGifCloseFile(file, &error);
    return picture;
}

// With `local_table` the picture's colours go into the image's own table, and the screen gets a
// table of only the first two.
struct GiflibOptions {
    bool interlaced = false;
    bool local_table = false;
    bool extensions = false;
};

/// giflib's writing of a picture whose palette has a power of two colours.
std::vector<uint8_t> giflib_encode(const Picture& picture, GiflibOptions options = {}) {
    GifMemory memory;
    int error = 0;
    GifFileType* const file = EGifOpen(&memory, write_gif_memory, &error);
    EXPECT_NE(file, nullptr);
    std::vector<GifColorType> colours;
    for (const int32_t c : picture.palette) {
        colours.push_back(
            {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)});
    }
    ColorMapObject* const map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    // Two colours take 6 bytes, a length that the test which joins two files relies on to skip
    // this table. The palette must hold at least two colours.
    ColorMapObject* const other = GifMakeMapObject(2, colours.data());
    // The version must be chosen before the screen descriptor, since giflib writes the signature
    // along with it.
    EGifSetGifVersion(file, options.extensions);
    // The screen is made 3 wider and 1 higher than the image: a 10x20 picture lies on a 13x21
    // screen. A reader that took the screen's size for the image's would fail.
    EXPECT_EQ(EGifPutScreenDesc(file, picture.width + 3, picture.height + 1, 8, 0, options.local_table ? other : map),
              GIF_OK);
    if (options.extensions) {
        static const char kComment[] = "a comment that precedes the image";
        EXPECT_EQ(EGifPutComment(file, kComment), GIF_OK);
        static const GifByteType kApplication[] = "NETSCAPE2.0";
        static const GifByteType kLoop[] = {1, 0, 0};
        EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE);
        // 11 counts the name without its terminating zero.
        EGifPutExtensionBlock(file, 11, kApplication);
        EGifPutExtensionBlock(file, 3, kLoop);
        EGifPutExtensionTrailer(file);
    }
    EXPECT_EQ(EGifPutImageDesc(file, 0, 0, picture.width, picture.height, options.interlaced,
                               options.local_table ? map : nullptr),
              GIF_OK);
    std::vector<int> rows;
    if (options.interlaced) {
        // giflib sets the interlace flag but writes lines in the order it is given them, so the
        // four passes are laid out here. For height 9 the order is 0, 8, then 4, then 2, 6, then
        // 1, 3, 5, 7.
        for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
            for (int row = start; row < picture.height; row += step) rows.push_back(row);
        }
    } else {
        for (int row = 0; row < picture.height; ++row) rows.push_back(row);
    }
    for (const int row : rows) {
        // A copy, because EGifPutLine takes a pointer to mutable pixels and the picture is
        // compared later.
        std::vector<GifPixelType> line(picture.pixels.begin() + row * picture.width,
                                       picture.pixels.begin() + (row + 1) * picture.width);
        EXPECT_EQ(EGifPutLine(file, line.data(), picture.width), GIF_OK);
    }
    // The end of the file is written on closing, so the bytes are complete only after this. giflib
    // keeps copies of the colour maps, which leaves ours to be freed here.
    EXPECT_EQ(EGifCloseFile(file, &error), GIF_OK);
    GifFreeMapObject(map);
    GifFreeMapObject(other);
    return memory.bytes;
}

std::vector<uint8_t> our_encode(const Picture& picture) {
    // Room for the worst case: a code has at most 12 bits, so noise needs about 1.5 bytes a pixel.
    // The constant covers the headers, the 768 bytes of colours and the block lengths.
    std::vector<uint8_t> output(picture.pixels.size() * 2 + 2048);
    size_t length = 0;
    EXPECT_EQ(ds_gif_compress(picture.palette, picture.pixels, picture.width, picture.height, output, length), 1);
    output.resize(length);
    return output;
}

TEST(GifTest, OurImagesDecodeInGiflibToTheSamePixelsAndPalette) {
    // The million noise pixels fill the 4096-entry code table many times over, and the longer runs
    // make codes that stand for several pixels. Palettes of 3 and 255 colours are not powers of
    // two.
    const struct {
        int width, height, colours, run;
    } cases[] = {{1, 1, 3, 1},         {7, 5, 2, 1},       {300, 200, 256, 1},
                 {1000, 1000, 256, 1}, {640, 480, 16, 40}, {2000, 3, 255, 7}};
    unsigned seed = 1;
    for (const auto& c : cases) {
        const Picture picture = random_picture(c.width, c.height, c.colours, seed++, c.run);
        const std::vector<uint8_t> gif = our_encode(picture);
        ASSERT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
        const Picture decoded = giflib_decode(gif);
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        EXPECT_EQ(decoded.pixels, picture.pixels) << c.width << "x" << c.height;
        ASSERT_EQ(decoded.palette.size(), 256u);
        // The file's table has 256 entries whatever the palette's size, filled by repeating it:
        // with 3 colours, entry 3 is colour 0 again, and so is entry 255.
        for (size_t i = 0; i < 256; ++i) EXPECT_EQ(decoded.palette[i], picture.palette[i % picture.palette.size()]);
    }
}

TEST(GifTest, GiflibImagesDecodeHereTheSame) {
    const struct {
        int width, height, colours, run;
        GiflibOptions options;
    } cases[] = {{10, 20, 4, 1, {}},
                 {1000, 1000, 256, 1, {}},
                 {333, 77, 256, 1, {.interlaced = true}},
                 {1, 5, 2, 1, {.interlaced = true}},
                 {17, 9, 8, 3, {.interlaced = true, .local_table = true, .extensions = true}},
                 {64, 64, 2, 5, {.extensions = true}}};
    unsigned seed = 100;
    for (const auto& c : cases) {
        const Picture picture = random_picture(c.width, c.height, c.colours, seed++, c.run);
        const std::vector<uint8_t> gif = giflib_encode(picture, c.options);
        DsGifInfo info;
        ASSERT_EQ(ds_gif_info(info, gif), 1);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.colours, c.colours);
        std::vector<int32_t> palette(256, -1);
        // Ten bytes more than the image needs: a larger buffer must be accepted, and its last byte
        // must keep the filler.
        std::vector<uint8_t> pixels(picture.pixels.size() + 10, 0xEE);
        ASSERT_EQ(ds_gif_decompress(gif, palette, pixels), 1) << c.width << "x" << c.height;
        EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.end(), pixels.begin()));
        EXPECT_EQ(pixels.back(), 0xEE);
        // Only the entries that the file's table has are compared; the palette here is larger for
        // most cases.
        EXPECT_TRUE(std::equal(picture.palette.begin(), picture.palette.end(), palette.begin()));
    }
}

TEST(GifTest, InfoTakesTheFirstImagesLocalTableAndSizes) {
    Picture picture = random_picture(10, 20, 4, 7);
    std::vector<uint8_t> gif = giflib_encode(picture, {.local_table = true, .extensions = true});
    // A global table of 256 colours in place of giflib's of 2.
    Picture wide = random_picture(10, 20, 256, 8);
    std::vector<uint8_t> global = giflib_encode(wide, {.extensions = true});
    // The signature and screen descriptor take 13 bytes and the 256 colours 768, so this keeps the
    // first 781 bytes.
    std::vector<uint8_t> joined(global.begin(), global.begin() + 13 + 3 * 256);
    // The low three bits of this byte give the table's size as 2 to the power n + 1: 0 for
    // giflib's two colours, 7 for 256. Without the change the reader would take most of the
    // colours for image data.
    joined[10] = gif[10] | 0x07;
    // Skips the other file's 13 header bytes and its 6 bytes of two colours, so that its
    // extensions and image follow the wide table.
    joined.insert(joined.end(), gif.begin() + 13 + 3 * 2, gif.end());
    DsGifInfo info;
    ASSERT_EQ(ds_gif_info(info, joined), 1);
    EXPECT_EQ(info.colours, 4);
    EXPECT_EQ(info.width, 10);
    EXPECT_EQ(info.height, 20);
    std::vector<int32_t> palette(256);
    std::vector<uint8_t> pixels(200);
    ASSERT_EQ(ds_gif_decompress(joined, palette, pixels), 1);
    EXPECT_EQ(pixels, picture.pixels);
    EXPECT_TRUE(std::equal(picture.palette.begin(), picture.palette.end(), palette.begin()));
    EXPECT_EQ(palette[4], wide.palette[4]);  // the local table replaces only its own entries

    // The global table has 256 colours, and a palette with room for 16 is refused rather than
    // filled in part.
    std::vector<int32_t> small(16);
    EXPECT_EQ(ds_gif_decompress(global, small, pixels), 0);
}

TEST(GifTest, BadAndCutFilesAnswerZero) {
    const Picture picture = random_picture(40, 30, 256, 3);
    const std::vector<uint8_t> gif = our_encode(picture);
    std::vector<uint8_t> other = gif;
    other[4] = '8';  // GIF88a
    DsGifInfo info;
    std::vector<int32_t> palette(256);
    std::vector<uint8_t> pixels(1200);
    EXPECT_EQ(ds_gif_info(info, other), 0);
    EXPECT_EQ(ds_gif_decompress(other, palette, pixels), 0);
    EXPECT_EQ(ds_gif_info(info, std::span(gif).first(5)), 0);
    // Cut in the colour table, in the descriptor and in the code stream.
    for (const size_t length : {size_t{12}, size_t{100}, size_t{13 + 768 + 5}, gif.size() / 2, gif.size() - 3}) {
        EXPECT_EQ(ds_gif_decompress(std::span(gif).first(length), palette, pixels), 0) << length;
    }
    // Whole, but with room for one row less.
    std::vector<uint8_t> short_buffer(1200 - 40);
    EXPECT_EQ(ds_gif_decompress(gif, palette, short_buffer), 0);
    // A code beyond the table.
    std::vector<uint8_t> wrong = gif;
    // Header, colours, image descriptor, code size byte and the first block's length byte come
    // before the first code, which puts it at 793.
    const size_t codes = 13 + 768 + 10 + 1 + 1;
    // Codes start at 9 bits, so the first one now reads as 511, while the table holds nothing
    // above 257 at that point.
    wrong[codes] = 0xFF;
    wrong[codes + 1] = 0xFF;
    EXPECT_EQ(ds_gif_decompress(wrong, palette, pixels), 0);
}

TEST(GifTest, InterlacedRowsGoToTheirPasses) {
    // The passes store rows 0, 4, 2, 1, 3, so the file holds the pixels 0, 0, 2, 1, 3. A reader
    // that kept the file's order would answer those instead of 0, 1, 2, 3, 0.
    Picture picture{1, 5, {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00}, {0, 1, 2, 3, 0}};
    const std::vector<uint8_t> gif = giflib_encode(picture, {.interlaced = true});
    std::vector<int32_t> palette(4);
    std::vector<uint8_t> pixels(5);
    ASSERT_EQ(ds_gif_decompress(gif, palette, pixels), 1);
    EXPECT_EQ(pixels, picture.pixels);
}

TEST(GifTest, CompressWritesTheLayoutOfTheFormat) {
    const Picture one{1, 1, {0x010203, 0x040506, 0x070809}, {2}};
    const std::vector<uint8_t> gif = our_encode(one);
    // Sizes are stored low byte first. 0xE7 announces a global table by its top bit and 256
    // entries by its low three.
    const uint8_t screen[] = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0xE7, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(screen), std::end(screen), gif.begin()));
    for (int i = 0; i < 256; ++i) {
        const int32_t colour = gif[13 + 3 * i] << 16 | gif[14 + 3 * i] << 8 | gif[15 + 3 * i];
        EXPECT_EQ(colour, one.palette[i % 3]);
    }
    // The final 8 is the code size byte that follows the ten bytes of the descriptor; together
    // they are the 11 skipped further down.
    const uint8_t descriptor[] = {',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 8};
    EXPECT_TRUE(std::equal(std::begin(descriptor), std::end(descriptor), gif.begin() + 13 + 768));
    EXPECT_EQ(gif.back(), ';');
    EXPECT_EQ(gif[gif.size() - 2], 0);

    // Sub-blocks of 254 bytes, the last with the rest.
    const Picture noise = random_picture(100, 100, 256, 9);
    const std::vector<uint8_t> long_gif = our_encode(noise);
    size_t at = 13 + 768 + 11;
    std::vector<size_t> blocks;
    // Steps from one length byte to the next until the zero length that ends the data.
    while (long_gif[at] != 0) {
        blocks.push_back(long_gif[at]);
        at += long_gif[at] + 1;
    }
    // More than two blocks, so that the loop really checks full ones.
    ASSERT_GT(blocks.size(), 2u);
    for (size_t i = 0; i + 1 < blocks.size(); ++i) EXPECT_EQ(blocks[i], 254u);
    // Only the zero length and the trailer remain, so nothing lies between the data and the end.
    EXPECT_EQ(at + 2, long_gif.size());

    // One byte short, an empty palette, too few pixels, a size beyond 16 bits: nothing is answered.
    std::vector<uint8_t> output(long_gif.size() - 1);
    size_t length = 7;
    EXPECT_EQ(ds_gif_compress(noise.palette, noise.pixels, 100, 100, output, length), 0);
    // Exactly the needed size is enough.
    output.resize(long_gif.size());
    EXPECT_EQ(ds_gif_compress(noise.palette, noise.pixels, 100, 100, output, length), 1);
    EXPECT_EQ(length, long_gif.size());
    // The success above overwrote the length, so it is set again to show that the refusals below
    // leave it alone.
    length = 7;
    EXPECT_EQ(ds_gif_compress({}, noise.pixels, 100, 100, output, length), 0);
    EXPECT_EQ(ds_gif_compress(noise.palette, std::span(noise.pixels).first(9999), 100, 100, output, length), 0);
    // 65536 times 0 asks for no pixels, so a shortage of them cannot be what refuses this.
    EXPECT_EQ(ds_gif_compress(noise.palette, noise.pixels, 65536, 0, output, length), 0);
    EXPECT_EQ(ds_gif_compress(noise.palette, noise.pixels, -1, 1, output, length), 0);
    EXPECT_EQ(length, 7u);
}

}  // namespace
}  // namespace tarv
