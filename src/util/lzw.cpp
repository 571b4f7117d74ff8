#include "util/lzw.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/strings.h"

namespace tarv {
namespace {

constexpr int32_t kLiterals = 256, kClearCode = 256;
constexpr int kCodesPerGroup = 8;
constexpr size_t kChunk = 32768;

/// Each string is an earlier one and a byte.
class StringTable {
public:
    explicit StringTable(LzwFormat format) : first_(kLiterals + format.block_mode), limit_(1 << format.max_bits) {
        clear();
    }

    int32_t next_code() const { return static_cast<int32_t>(entries_.size()); }
    bool is_full() const { return next_code() == limit_; }
    void clear() { entries_.resize(first_); }
    void add(int32_t prefix, uint8_t suffix) { entries_.push_back({static_cast<uint16_t>(prefix), suffix}); }

    void append_string(int32_t code, std::string& out) const {
        const size_t start = out.size();
        for (; code >= kLiterals; code = entries_[code].prefix) out += static_cast<char>(entries_[code].suffix);
        out += static_cast<char>(code);
        std::reverse(out.begin() + start, out.end());
    }

    void print(std::FILE* out) const {
        for (int32_t code = first_; code < next_code(); ++code) {
            const auto [prefix, suffix] = entries_[code];
            std::fprintf(out, is_printable(suffix) ? "%5d: %5d/'%c'  \"" : "%5d: %5d/\\%03o \"", code, prefix, suffix);
            std::string text;
            append_string(code, text);
            for (const char byte : text) std::fputs(shown(byte).c_str(), out);
            std::fputs("\"\n", out);
        }
    }

private:
    struct Entry {
        uint16_t prefix;
        uint8_t suffix;
    };

    static bool is_printable(uint8_t byte) { return byte >= ' ' && byte <= '~'; }

    static std::string shown(char byte) {
        const size_t named = std::string_view("\b\t\n\f\r\\").find(byte);
        if (named != std::string_view::npos) return {'\\', "btnfr\\"[named]};
        return formatted(is_printable(byte) ? "%c" : "\\%03o", static_cast<uint8_t>(byte));
    }

    int32_t first_, limit_;
    std::vector<Entry> entries_;
};

/// Codes travel in groups of eight. A change of width abandons the rest of the group.
class CodeWidth {
public:
    CodeWidth(LzwFormat format, std::FILE* listing) : max_bits_(format.max_bits), listing_(listing) {}

    int bits() const { return bits_; }

    /// Whether the width had to grow for a table of that size. Even a limit of 9 bits gives way once.
    bool grow_for(int32_t next_code) {
        if (next_code < 1 << bits_ || bits_ >= std::max(max_bits_, LzwFormat::kLeastBits + 1)) return false;
        change_to(bits_ + 1);
        return true;
    }

    void change_to(int bits) {
        bits_ = bits;
        column_ = 0;
        if (listing_) std::fprintf(listing_, "\nChange to %d bits\n", bits);
    }

    void list(int32_t code) {
        if (!listing_) return;
        column_ = column_ + 6 >= 74 ? 0 : column_ + 6;
        std::fprintf(listing_, "%5d%c", code, column_ == 0 ? '\n' : ' ');
    }

private:
    int bits_ = LzwFormat::kLeastBits, max_bits_;
    std::FILE* listing_;
    int column_ = 0;
};

class Compressor {
public:
    Compressor(const LzwChannels& channels, LzwFormat format)
        : channels_(channels),
          format_(format),
          table_(format),
          width_(format, channels.listing),
          slots_(2 << format.max_bits) {}

    LzwTotals run() {
        std::vector<char> input(kChunk);
        for (size_t count; written_ && (count = channels_.read(input)) != 0; flush()) {
            for (const char byte : std::span(input).first(count)) take(byte);
        }
        if (current_) put(*current_);
        if (pending_bits_ > 0) put_bits(0, 8 - pending_bits_);
        flush();
        width_.list(-1);
        if (channels_.listing) print_statistics(channels_.listing);
        return {written_ ? LzwOutcome::kDone : LzwOutcome::kWriteFailed, std::max<int64_t>(bytes_in_, 1), bytes_out_};
    }

private:
    struct Slot {
        int32_t key = -1;
        int32_t code = 0;
    };

    Slot& slot_of(int32_t key) {
        size_t at = static_cast<uint32_t>(key) * 0x9e3779b1u >> (31 - format_.max_bits);
        while (slots_[at].key >= 0 && slots_[at].key != key) at = (at + 1) & (slots_.size() - 1);
        return slots_[at];
    }

    void take(uint8_t byte) {
        ++bytes_in_;
        if (current_) {
            const int32_t key = *current_ << 8 | byte;
            Slot& slot = slot_of(key);
            if (slot.key == key) {
                current_ = slot.code;
                return;
            }
            put(*current_);
            if (const int bits = width_.bits(); width_.grow_for(table_.next_code())) finish_group(bits);
            if (!table_.is_full()) {
                slot = {key, table_.next_code()};
                table_.add(*current_, byte);
            } else if (format_.block_mode && bytes_in_ >= checkpoint_) {
                clear_unless_improving();
            }
        }
        current_ = byte;
    }

    void clear_unless_improving() {
        checkpoint_ = bytes_in_ + kCheckInterval;
        if (channels_.listing) {
            std::fprintf(channels_.listing, "count: %" PRId64 ", ratio: ", bytes_in_);
            print_ratio(channels_.listing, bytes_in_, bytes_out_);
            std::fputc('\n', channels_.listing);
        }
        if (ratio() > std::exchange(best_ratio_, ratio())) return;

        if (channels_.listing) std::fputs("clear\n", channels_.listing);
        best_ratio_ = 0;
        table_.clear();
        std::ranges::fill(slots_, Slot{});
        put(kClearCode);
        finish_group(width_.bits());
        width_.change_to(LzwFormat::kLeastBits);
    }

    /// Input bytes per 256 output bytes, worked out as the published compressor does, so that it clears its table
    /// at the same places: large inputs divide by whole pages of output.
    int64_t ratio() const {
        constexpr int64_t kLargeInput = 1 << 23, kPage = 256;
        if (bytes_in_ < kLargeInput) return bytes_in_ * kPage / bytes_out_;
        const int64_t pages = bytes_out_ / kPage;
        return pages == 0 ? INT32_MAX : bytes_in_ / pages;
    }

    void put(int32_t code) {
        width_.list(code);
        put_bits(code, width_.bits());
        ++codes_;
        in_group_ = (in_group_ + 1) % kCodesPerGroup;
    }

    void finish_group(int bits) {
        for (; in_group_ != 0; in_group_ = (in_group_ + 1) % kCodesPerGroup) put_bits(0, bits);
    }

    void put_bits(uint32_t value, int count) {
        pending_ |= value << pending_bits_;
        for (pending_bits_ += count; pending_bits_ >= 8; pending_bits_ -= 8, pending_ >>= 8) {
            output_ += static_cast<char>(pending_);
            ++bytes_out_;
        }
    }

    void flush() {
        written_ = written_ && channels_.write(output_);
        output_.clear();
    }

    void print_statistics(std::FILE* out) const {
        std::fprintf(out,
                     "%" PRId64 " chars in, %" PRId64 " codes (%" PRId64 " bytes) out, compression factor: ", bytes_in_,
                     codes_, bytes_out_);
        print_ratio(out, bytes_in_, bytes_out_);
        std::fputs("\n\tCompression as in compact: ", out);
        print_ratio(out, bytes_in_ - bytes_out_, bytes_in_);
        std::fprintf(out, "\n\tLargest code (of last block) was %d (%d bits)\n", table_.next_code() - 1, width_.bits());
        table_.print(out);
    }

    static constexpr int64_t kCheckInterval = 10000;

    const LzwChannels& channels_;
    LzwFormat format_;
    StringTable table_;
    CodeWidth width_;
    std::vector<Slot> slots_;  // finds a string's code; never more than half full
    std::optional<int32_t> current_;

    std::string output_;
    uint32_t pending_ = 0;
    int pending_bits_ = 0, in_group_ = 0;
    bool written_ = true;
    int64_t bytes_in_ = 0, bytes_out_ = 3, codes_ = 0, checkpoint_ = kCheckInterval, best_ratio_ = 0;
};

class CodeReader {
public:
    CodeReader(const LzwChannels& channels, LzwFormat format) : channels_(channels), width_(format, channels.listing) {}

    std::optional<int32_t> next(int32_t next_free_code) {
        const bool grown = width_.grow_for(next_free_code);
        const int bits = width_.bits();
        if (grown || position_ + bits > size_) {
            position_ = 0;
            size_ = 8 * channels_.read(std::span(group_).first(bits));
        }
        if (position_ + bits > size_) return std::nullopt;

        uint32_t window = 0;
        for (size_t byte = 0; byte < 3; ++byte)
            window |= static_cast<uint8_t>(group_[position_ / 8 + byte]) << 8 * byte;
        const auto code = static_cast<int32_t>(window >> position_ % 8 & ((1u << bits) - 1));
        position_ += bits;
        width_.list(code);
        return code;
    }

    void restart() {
        size_ = 0;
        width_.change_to(LzwFormat::kLeastBits);
    }

private:
    const LzwChannels& channels_;
    CodeWidth width_;
    std::array<char, LzwFormat::kMostBits + 2> group_{};
    size_t position_ = 0, size_ = 0;  // in bits
};

}  // namespace

LzwTotals lzw_compress(const LzwChannels& channels, LzwFormat format) {
    return Compressor(channels, format).run();
}

LzwOutcome lzw_decompress(const LzwChannels& channels, LzwFormat format) {
    constexpr int32_t kNone = -1;
    StringTable table(format);
    CodeReader reader(channels, format);
    std::string output;
    const auto flush = [&] {
        const bool written = channels.listing || channels.write(output);
        output.clear();
        return written;
    };

    for (int32_t previous = kNone; const auto code = reader.next(table.next_code());) {
        if (format.block_mode && *code == kClearCode) {
            table.clear();
            reader.restart();
            previous = kNone;
            continue;
        }
        // The one code that may come before its definition is the previous string and that string's first byte.
        const bool defines = previous != kNone && !table.is_full();
        const bool early = defines && *code == table.next_code();
        if (*code >= table.next_code() && !early) return LzwOutcome::kCorrupt;

        const size_t start = output.size();
        table.append_string(early ? previous : *code, output);
        if (early) output += output[start];
        if (defines) table.add(previous, output[start]);
        previous = *code;
        if (output.size() >= kChunk && !flush()) return LzwOutcome::kWriteFailed;
    }
    return flush() ? LzwOutcome::kDone : LzwOutcome::kWriteFailed;
}

void print_ratio(std::FILE* out, int64_t part, int64_t whole) {
    const int64_t hundredths = std::abs(part) * 10000 / std::max<int64_t>(whole, 1);
    std::fprintf(out, "%s%" PRId64 ".%02" PRId64 "%%", part < 0 ? "-" : "", hundredths / 100, hundredths % 100);
}

}  // namespace tarv
