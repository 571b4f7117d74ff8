/*
 * Decodes the first image of a GIF into a palette and one index per pixel, and encodes indexes as
 * a GIF87a image. Both reading functions start with read_layout, whose result guarantees a whole
 * image descriptor, so later fixed offsets into it need no check. When decoding, CodeReader joins
 * the sub-blocks into codes, decode_codes turns codes into runs of pixels, and PixelSink places
 * them row by row. When encoding, CodeWriter packs codes into sub-blocks and ByteWriter stores
 * them, remembering an overflow that is judged at the end. Encoder and decoder must widen their
 * codes at the same point of the stream.
 */
#include "display/gif.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace tarv {
namespace {

constexpr size_t kScreenDescriptorEnd = 13;  // the signature and the logical screen descriptor
constexpr size_t kImageDescriptorSize = 9;   // after the ','
constexpr uint8_t kHasColourTable = 0x80;
constexpr uint8_t kInterlaced = 0x40;
constexpr uint8_t kExtension = '!';
constexpr uint8_t kImage = ',';
constexpr uint8_t kTrailer = ';';
constexpr int kMostCodeBits = 12;
constexpr int32_t kCodeTableSize = 1 << kMostCodeBits;

// The low three bits n stand for 2 << n colours: 0 gives 2, 3 gives 16 and 7 gives 256.
int32_t table_size(uint8_t flags) {
    return 2 << (flags & 0x07);
}

// Does no bounds check of its own; callers pass offsets inside the nine descriptor bytes that
// read_layout has found present.
uint16_t little_endian_16(std::span<const uint8_t> data, size_t at) {
    return static_cast<uint16_t>(data[at] | data[at + 1] << 8);
}

/// Where the parts of a file before its first image's code stream lie.
struct GifLayout {
    size_t global_table = 0;  // the first byte of the global table
    int32_t global_size = 0;  // its colours, 0 without one
    size_t descriptor = 0;    // the first byte after the ','
};

/// Skips a chain of sub-blocks up to its empty one; the position after it, or none when the data ends first.
std::optional<size_t> skip_sub_blocks(std::span<const uint8_t> data, size_t at) {
    while (at < data.size()) {
        const uint8_t size = data[at++];
        if (size == 0) return at;
        // A size reaching past the data moves `at` beyond the end, which stops the loop and gives
        // none. If the empty block is the very last byte, the position returned equals the data's
        // size, so it must be tested before it is read from.
        at += size;
    }
    return std::nullopt;
}

std::optional<GifLayout> read_layout(std::span<const uint8_t> data) {
    if (data.size() < kScreenDescriptorEnd) return std::nullopt;
    const std::string_view signature(reinterpret_cast<const char*>(data.data()), 6);
    if (signature != "GIF87a" && signature != "GIF89a") return std::nullopt;
    GifLayout layout;
    size_t at = kScreenDescriptorEnd;
    if (data[10] & kHasColourTable) {
        layout.global_table = at;
        layout.global_size = table_size(data[10]);
        // The table's bytes are not checked here. If the file is cut inside the table, `at` is
        // past the end and the walk below finds no image; read_colour_table checks again before it
        // reads.
        at += 3 * static_cast<size_t>(layout.global_size);
    }
    while (at < data.size()) {
        const uint8_t introducer = data[at++];
        // Single zero bytes between blocks are stepped over, not taken for an error.
        if (introducer == 0) continue;
        if (introducer == kImage) {
            // `at` is at most the data's size here, so the subtraction cannot wrap. Passing this
            // test is what lets callers read up to `descriptor` + 8.
            if (data.size() - at < kImageDescriptorSize) return std::nullopt;
            layout.descriptor = at;
            return layout;
        }
        // The trailer ends up here too: a file that closes before its first image has no layout.
        // For an extension `at` is its label, which must exist before the sub-blocks after it can
        // be skipped.
        if (introducer != kExtension || at >= data.size()) return std::nullopt;
        // Every extension, its fixed part included, is a chain of sub-blocks after its label.
        const std::optional<size_t> after = skip_sub_blocks(data, at + 1);
        if (!after) return std::nullopt;
        at = *after;
    }
    return std::nullopt;
}

// Checks the palette's room and the data before the first write, so a refused table leaves the
// palette untouched. Palette entries from `size` on keep their values.
bool read_colour_table(std::span<const uint8_t> data, size_t at, int32_t size, std::span<int32_t> palette) {
    // Capping `at` at the data's size keeps the unsigned subtraction from wrapping to a huge
    // number when the table would start past the end.
    if (static_cast<size_t>(size) > palette.size() || data.size() - std::min(at, data.size()) < 3 * size_t(size)) {
        return false;
    }
    for (int32_t i = 0; i < size; ++i, at += 3) palette[i] = data[at] << 16 | data[at + 1] << 8 | data[at + 2];
    return true;
}

/// The bits of an image's code stream, lowest first, taken from its sub-blocks.
class CodeReader {
public:
    CodeReader(std::span<const uint8_t> data, size_t at) : data_(data), at_(at) {}

    /// The next code of `width` bits, or -1 when the stream or the data ends first.
    int32_t next(int width) {
        // Codes cross byte and sub-block borders. With a width of 9 the first call loads two bytes
        // and leaves 7 bits, the second loads one more and leaves 6. At most 11 bits wait when a
        // byte is added, so 32 bits are ample for widths up to 12.
        while (bits_ < width) {
            if (block_left_ == 0) {
                if (at_ >= data_.size()) return -1;
                block_left_ = data_[at_++];
                // An empty sub-block is the regular end of the stream. One longer than the
                // remaining data is refused as a whole, before any of its bytes is used.
                if (block_left_ == 0 || data_.size() - at_ < block_left_) return -1;
            }
            accumulator_ |= uint32_t{data_[at_++]} << bits_;
            bits_ += 8;
            --block_left_;
        }
        const auto code = static_cast<int32_t>(accumulator_ & ((1u << width) - 1));
        accumulator_ >>= width;
        bits_ -= width;
        return code;
    }

private:
    std::span<const uint8_t> data_;
    size_t at_;
    size_t block_left_ = 0;
    uint32_t accumulator_ = 0;
    int bits_ = 0;
};

/// Puts decoded pixels at their places, the rows of an interlaced image in the standard's four passes.
class PixelSink {
public:
    PixelSink(std::span<uint8_t> pixels, size_t width, size_t height, bool interlaced)
        : pixels_(pixels), width_(width), height_(height), interlaced_(interlaced) {
        start_row();
    }

    // A width of 0 counts as full, since no pixel could ever complete a row. Callers must test
    // this before each put, which does not check for the end of the image itself.
    bool full() const { return line_ >= height_ || width_ == 0; }
    /// False when the pixel falls beyond the buffer.
    bool put(uint8_t pixel) {
        if (column_ >= room_) return false;
        pixels_[row_start_ + column_] = pixel;
        if (++column_ == width_) {
            column_ = 0;
            ++line_;
            start_row();
        }
        return true;
    }

private:
    void start_row() {
        if (full()) return;
        size_t row = line_;
        if (interlaced_) {
            static constexpr std::array<size_t, 4> kStart{0, 4, 2, 1}, kStep{8, 8, 4, 2};
            size_t pass_first = 0;
            for (size_t pass = 0; pass < 4; ++pass) {
                const size_t rows =
                    height_ > kStart[pass] ? (height_ - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
                if (row < pass_first + rows) {
                    row = kStart[pass] + (row - pass_first) * kStep[pass];
                    break;
                }
                pass_first += rows;
            }
        }
        row_start_ = row * width_;
        // The pixels of this row that the buffer can hold. A buffer ending inside a row gives a
        // partial count, so put fails at the first pixel beyond it and not at the row's start.
        room_ = row_start_ >= pixels_.size() ? 0 : std::min(width_, pixels_.size() - row_start_);
    }

    std::span<uint8_t> pixels_;
    size_t width_, height_;
    bool interlaced_;
    size_t line_ = 0, column_ = 0, row_start_ = 0, room_ = 0;
};

// Rebuilds the strings of an LZW stream. The table keeps each string as the code of its beginning
// (`prefix`) and its last byte (`suffix`); codes below `clear` are single pixels, `clear` and
// `end` are reserved and new strings start at `clear` + 2. False means a broken or short stream,
// with the pixels decoded so far already placed.
bool decode_codes(CodeReader& codes, int minimum_size, PixelSink& sink) {
    const int32_t clear = 1 << minimum_size;
    const int32_t end = clear + 1;
    std::array<uint16_t, kCodeTableSize> prefix{};
    std::array<uint8_t, kCodeTableSize> suffix{};
    std::array<uint8_t, kCodeTableSize> string{};
    for (int32_t i = 0; i < clear; ++i) suffix[i] = static_cast<uint8_t>(i);
    int width = minimum_size + 1;
    int32_t next = clear + 2;
    int32_t previous = -1;
    uint8_t first = 0;
    while (!sink.full()) {
        const int32_t code = codes.next(width);
        if (code < 0) return false;
        if (code == clear) {
            width = minimum_size + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        // An end code before the image is full still counts as success; the pixels not reached
        // keep what the buffer held.
        if (code == end) return true;
        if (previous < 0) {
            // The first code after a clear has no string before it to extend, so it must be a
            // single pixel, and it adds no table entry.
            if (code >= clear) return false;
            first = suffix[code];
            if (!sink.put(first)) return false;
            previous = code;
            continue;
        }
        // The highest acceptable code is `next`, the entry this very step is about to define.
        // Beyond it, the table holds nothing that could be followed.
        if (code > next || (code >= clear && code <= end)) return false;
        // The string is built backwards; a code not yet in the table is the previous string and its first byte.
        size_t length = 0;
        int32_t walk = code;
        if (code == next) {
            string[length++] = first;
            walk = previous;
        }
        // Each entry's prefix is a lower code than the entry, so the walk ends at a single pixel,
        // and no string can outgrow the `string` array.
        while (walk >= clear) {
            string[length++] = suffix[walk];
            walk = prefix[walk];
        }
        string[length++] = suffix[walk];
        first = suffix[walk];
        // Emits the string in its right order. Pixels left over once the image is full are dropped
        // without an error.
        for (size_t i = length; i-- > 0 && !sink.full();) {
            if (!sink.put(string[i])) return false;
        }
        if (next < kCodeTableSize) {
            prefix[next] = static_cast<uint16_t>(previous);
            suffix[next] = first;
            // Widens as soon as the next entry would need another bit: with 8-bit pixels the width
            // goes from 9 to 10 when `next` becomes 512. At 12 bits it stays, and a full table is
            // used unchanged until a clear code comes.
            if (++next == 1 << width && width < kMostCodeBits) ++width;
        }
        previous = code;
    }
    return true;
}

/// The output of the encoder; every write checks the room left.
class ByteWriter {
public:
    explicit ByteWriter(std::span<uint8_t> output) : output_(output) {}

    void put(uint8_t byte) {
        if (at_ < output_.size()) {
            output_[at_++] = byte;
        } else {
            overflow_ = true;
        }
    }
    void put_16(uint32_t value) {
        put(static_cast<uint8_t>(value));
        put(static_cast<uint8_t>(value >> 8));
    }
    void put_bytes(std::span<const uint8_t> bytes) {
        // Writes all the bytes or none. The overflow mark is never taken back, so a shorter write
        // that still fits afterwards cannot hide the gap.
        if (output_.size() - at_ < bytes.size()) {
            overflow_ = true;
            return;
        }
        std::copy(bytes.begin(), bytes.end(), output_.begin() + static_cast<std::ptrdiff_t>(at_));
        at_ += bytes.size();
    }
    bool overflow() const { return overflow_; }
    size_t length() const { return at_; }

private:
    std::span<uint8_t> output_;
    size_t at_ = 0;
    bool overflow_ = false;
};

/// LZW of 8-bit pixels as the standard has it, in data sub-blocks of 254 bytes.
class CodeWriter {
public:
    // Larger than the 3838 strings the table can take between two clears (4096 - 258), so an empty
    // slot is left to end an unsuccessful search.
    static constexpr int32_t kHashSize = 5003;
    static constexpr int kHashShift = 4;
    static constexpr int32_t kClear = 256;
    static constexpr int32_t kEnd = 257;
    static constexpr size_t kBlockSize = 254;

    explicit CodeWriter(ByteWriter& out) : out_(out) { hash_.fill(-1); }

    // Greedy LZW: `entry` is the code of the longest known string ending at the current pixel.
    // When that string plus the next pixel is unknown, its code goes out, the longer string gets a
    // code and the search restarts from the pixel alone.
    void encode(std::span<const uint8_t> pixels) {
        output(kClear);
        if (pixels.empty()) {
            output(kEnd);
            return;
        }
        int32_t entry = pixels[0];
        for (size_t p = 1; p < pixels.size() && !out_.overflow(); ++p) {
            const int32_t pixel = pixels[p];
            // Joins pixel and code into one number below 2^20 that is unique to the pair, so
            // comparing it settles a match. Pixel 5 after code 5 gives 20485 and starts at slot 80
            // ^ 5 = 85.
            const int32_t full_code = (pixel << kMostCodeBits) + entry;
            int32_t slot = (pixel << kHashShift) ^ entry;
            if (hash_[slot] == full_code) {
                entry = codes_[slot];
                continue;
            }
            bool found = false;
            if (hash_[slot] >= 0) {
                // The step depends on the slot, which spreads colliding pairs. From slot 100 it is
                // 4903, so the search goes on to 200, then 300. Slot 0 needs a step of its own,
                // because 5003 would lead back to itself.
                const int32_t step = slot == 0 ? 1 : kHashSize - slot;
                do {
                    slot -= step;
                    if (slot < 0) slot += kHashSize;
                    if (hash_[slot] == full_code) {
                        entry = codes_[slot];
                        found = true;
                        break;
                    }
                } while (hash_[slot] >= 0);
            }
            if (found) continue;
            output(entry);
            entry = pixel;
            if (free_code_ < kCodeTableSize) {
                // `slot` is empty here: either the first look or the search stopped at it.
                codes_[slot] = static_cast<uint16_t>(free_code_++);
                hash_[slot] = full_code;
            } else {
                clear_table();
            }
        }
        output(entry);
        output(kEnd);
    }

private:
    void clear_table() {
        hash_.fill(-1);
        free_code_ = kClear + 2;
        // Resets the width only after the clear code has gone out, since the decoder still reads
        // that code at the old width.
        clearing_ = true;
        output(kClear);
    }

    void output(int32_t code) {
        accumulator_ |= uint64_t(code) << bits_;
        bits_ += width_;
        while (bits_ >= 8) {
            put_byte(static_cast<uint8_t>(accumulator_));
            accumulator_ >>= 8;
            bits_ -= 8;
        }
        // The code just written used the old width; the change applies from the next one. This
        // test comes before encode adds its new string, which matches the decoder being one entry
        // behind.
        if (free_code_ > max_code_ || clearing_) {
            if (clearing_) {
                width_ = 9;
                clearing_ = false;
            } else {
                ++width_;
            }
            // At 12 bits the limit is 4096, which `free_code_` never exceeds, so the width cannot
            // reach 13.
            max_code_ = width_ == kMostCodeBits ? kCodeTableSize : (1 << width_) - 1;
        }
        if (code == kEnd) {
            // The last bits go out in a byte of their own, filled up with zeros, and then the
            // unfinished sub-block is written.
            if (bits_ > 0) put_byte(static_cast<uint8_t>(accumulator_));
            bits_ = 0;
            flush_block();
        }
    }

    void put_byte(uint8_t byte) {
        block_[block_used_++] = byte;
        if (block_used_ == kBlockSize) flush_block();
    }

    void flush_block() {
        if (block_used_ == 0) return;
        out_.put(static_cast<uint8_t>(block_used_));
        out_.put_bytes(std::span<const uint8_t>(block_.data(), block_used_));
        block_used_ = 0;
    }

    ByteWriter& out_;
    std::array<int32_t, kHashSize> hash_;
    std::array<uint16_t, kHashSize> codes_{};
    int width_ = 9;
    int32_t max_code_ = (1 << 9) - 1;
    int32_t free_code_ = kClear + 2;
    bool clearing_ = false;
    uint64_t accumulator_ = 0;
    int bits_ = 0;
    std::array<uint8_t, kBlockSize> block_{};
    size_t block_used_ = 0;
};

}  // namespace

int ds_gif_info(DsGifInfo& info, std::span<const uint8_t> image) {
    const std::optional<GifLayout> layout = read_layout(image);
    if (!layout) return 0;
    // The global table's size is only provisional: a local table in the descriptor replaces it
    // below.
    if (layout->global_size > 0) info.colours = layout->global_size;
    const size_t at = layout->descriptor;
    info.width = little_endian_16(image, at + 4);
    info.height = little_endian_16(image, at + 6);
    if (image[at + 8] & kHasColourTable) info.colours = table_size(image[at + 8]);
    return 1;
}

int ds_gif_decompress(std::span<const uint8_t> image, std::span<int32_t> palette, std::span<uint8_t> pixels) {
    const std::optional<GifLayout> layout = read_layout(image);
    if (!layout) return 0;
    // The global table is read even if a local one follows. The local one then overwrites the
    // start of the palette, so a local table of 16 colours leaves entries 16 and up from the
    // global one.
    if (layout->global_size > 0 && !read_colour_table(image, layout->global_table, layout->global_size, palette)) {
        return 0;
    }
    size_t at = layout->descriptor;
    const size_t width = little_endian_16(image, at + 4);
    const size_t height = little_endian_16(image, at + 6);
    const uint8_t flags = image[at + 8];
    at += kImageDescriptorSize;
    if (flags & kHasColourTable) {
        const int32_t size = table_size(flags);
        if (!read_colour_table(image, at, size, palette)) return 0;
        at += 3 * static_cast<size_t>(size);
    }
    if (at >= image.size()) return 0;
    const int minimum_size = image[at++];
    // Codes start one bit wider than this, so 11 is the largest value that stays within 12 bits
    // and leaves table room for the clear and end codes.
    if (minimum_size < 1 || minimum_size >= kMostCodeBits) return 0;
    PixelSink sink(pixels, width, height, (flags & kInterlaced) != 0);
    CodeReader codes(image, at);
    return decode_codes(codes, minimum_size, sink) ? 1 : 0;
}

int ds_gif_compress(std::span<const int32_t> palette, std::span<const uint8_t> pixels, int32_t width, int32_t height,
                    std::span<uint8_t> output, size_t& length) {
    constexpr int32_t kLargestSize = 0xFFFF;
    constexpr int kColours = 256;
    // An empty palette must be refused here, because the colour loop takes indexes modulo its
    // size.
    if (palette.empty() || width < 0 || height < 0 || width > kLargestSize || height > kLargestSize) return 0;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (pixels.size() < count) return 0;
    ByteWriter out(output);
    static constexpr std::array<uint8_t, 6> kSignature{'G', 'I', 'F', '8', '7', 'a'};
    out.put_bytes(kSignature);
    out.put_16(static_cast<uint32_t>(width));
    out.put_16(static_cast<uint32_t>(height));
    out.put(0xE7);  // a global table of 256 colours, 8 bits of colour resolution
    out.put(0);
    out.put(0);
    for (int i = 0; i < kColours; ++i) {
        // A short palette repeats: with 16 colours, entry 20 is colour 4 again.
        const auto colour = static_cast<uint32_t>(palette[static_cast<size_t>(i) % palette.size()]);
        out.put(static_cast<uint8_t>(colour >> 16));
        out.put(static_cast<uint8_t>(colour >> 8));
        out.put(static_cast<uint8_t>(colour));
    }
    out.put(kImage);
    out.put_16(0);
    out.put_16(0);
    out.put_16(static_cast<uint32_t>(width));
    out.put_16(static_cast<uint32_t>(height));
    out.put(0);
    // The minimum code size. It has to agree with CodeWriter, whose clear code is 1 << 8 and whose
    // first codes have 9 bits.
    out.put(8);
    CodeWriter(out).encode(pixels.first(count));
    // The empty sub-block that ends the code stream; CodeWriter writes only filled ones.
    out.put(0);
    out.put(kTrailer);
    if (out.overflow()) return 0;
    length = out.length();
    return 1;
}

}  // namespace tarv
