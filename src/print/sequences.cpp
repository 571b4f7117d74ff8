/*
 * Measures the escape and lead sequences of a document body and decodes the barcode sequences
 * among them. A caller asks escape_length for the length of the sequence at an ESC; only a
 * non-zero result may go on to read_barcode, which indexes the arguments without checking the
 * bounds again. Both use decode_barcode_header, so a long barcode's header is decoded once for its
 * length and once more for its fields.
 */
#include "print/sequences.h"

#include "print/document.h"

namespace tarv::print {

namespace {

int32_t base64_value(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int32_t big_endian(const std::array<uint8_t, 16>& bytes, size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
                                static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3]);
}

/// The data length of a short form's length byte, or -1 below the bias.
int32_t short_length(uint8_t byte) {
    return byte < kArgumentBias ? -1 : byte - kArgumentBias;
}

}  // namespace

// Sixteen bytes take 22 Base64 digits, 132 bits, and two '=' pads. Another length, a missing pad
// or a foreign character gives nullopt; the four bits left after the last byte are ignored.
std::optional<std::array<uint8_t, 16>> decode_barcode_header(std::span<const uint8_t> text) {
    if (text.size() != kLongBarcodeHeaderText || text[22] != '=' || text[23] != '=') return std::nullopt;
    std::array<uint8_t, 16> bytes{};
    uint32_t bits = 0;
    int32_t count = 0;
    size_t out = 0;
    for (size_t i = 0; i < 22; ++i) {
        const int32_t value = base64_value(text[i]);
        if (value < 0) return std::nullopt;
        bits = bits << 6 | static_cast<uint32_t>(value);
        count += 6;
        // count is the number of bits not yet put out. After two digits it is 12, so a shift by 4
        // brings out the upper 8 and 4 stay; the cast drops the older bits above them.
        if (count >= 8) {
            count -= 8;
            bytes[out++] = static_cast<uint8_t>(bits >> count);
        }
    }
    return bytes;
}

size_t escape_length(std::span<const uint8_t> body, size_t at) {
    // at must not lie past the end, or this unsigned difference wraps.
    const size_t left = body.size() - at;
    if (left < 2) return 0;
    auto fixed = [left](size_t length) { return left >= length ? length : 0; };
    // arguments counts everything before the data: ESC, command and the length byte too, so the
    // check on it also covers the read at length_at. With 5 arguments and a length byte of
    // kArgumentBias + 10 the result is 15, or 0 where fewer than 15 bytes are left.
    auto with_data = [&](size_t arguments, size_t length_at) -> size_t {
        if (left < arguments) return 0;
        const int32_t data = short_length(body[at + length_at]);
        if (data < 0 || left < arguments + static_cast<size_t>(data)) return 0;
        return arguments + static_cast<size_t>(data);
    };
    switch (body[at + 1]) {
        case kEscBinOrOrientation:
        case kEscFont:
        case kEscBarcodeEnd: return fixed(3);
        case kEscColumn: return fixed(4);
        case kEscBarcode: return with_data(5, 4);
        case kEscBarcodeCheckDigit: return with_data(7, 4);
        case kEscBarcodeFlags: return with_data(6, 4);
        case kEscPassThrough: return with_data(3, 2);
        case kEscBarcodeLong: {
            if (left < 2 + kLongBarcodeHeaderText) return 0;
            const auto header = decode_barcode_header(body.subspan(at + 2, kLongBarcodeHeaderText));
            if (!header) return 0;
            const int32_t data = big_endian(*header, 8);
            if (data < 0 || left - 2 - kLongBarcodeHeaderText < static_cast<size_t>(data)) return 0;
            return 2 + kLongBarcodeHeaderText + static_cast<size_t>(data);
        }
        default: return 2;
    }
}

size_t lead_length(std::span<const uint8_t> body, size_t at) {
    // With the followers 0x41, 0x00 the scan below stops at the NUL and gives 2; the NUL itself is
    // not counted.
    if (at + 3 < body.size() && body[at + 1] != 0 && body[at + 2] != 0 && body[at + 3] != 0) return 4;
    size_t end = at + 1;
    while (end < body.size() && body[end] != 0) ++end;
    return end - at;
}

int32_t old_font_of_command(uint8_t command) {
    switch (command) {
        case 0x03: return 1;
        case 0x04: return 2;
        case 0x05: return 3;
        case 0x06: return 4;
        case 0x08: return 5;
        case 0x0A: return 6;
        default: return -1;
    }
}

std::optional<BarcodeSequence> read_barcode(std::span<const uint8_t> body, size_t at, size_t length) {
    const uint8_t command = body[at + 1];
    BarcodeSequence barcode;
    size_t data_at = 0;
    if (command == kEscBarcodeLong) {
        // The header holds four big-endian numbers: type at 0, height at 4, data length at 8 and
        // flags at 12.
        const auto header = decode_barcode_header(body.subspan(at + 2, kLongBarcodeHeaderText));
        if (!header) return std::nullopt;
        barcode.type = big_endian(*header, 0);
        barcode.height = big_endian(*header, 4);
        barcode.flags = big_endian(*header, 12);
        data_at = at + 2 + kLongBarcodeHeaderText;
    } else {
        barcode.type = body[at + 2] - kArgumentBias;
        barcode.height = body[at + 3] - kArgumentBias;
        if (command == kEscBarcodeCheckDigit) {
            if (body[at + 5] != ' ') barcode.flags |= 0x40;
            if (body[at + 6] != ' ') barcode.flags |= 0x80;
            data_at = at + 7;
        } else if (command == kEscBarcodeFlags) {
            barcode.flags = body[at + 5] - kArgumentBias;
            data_at = at + 6;
        } else {
            data_at = at + 5;
        }
        // Only the short forms are completed; the long form keeps its header's flags. A check
        // digit form of a type other than 5, with a space only in its second flag byte, ends as
        // 0x40 | 0x01 | 0x22 = 0x63.
        if (barcode.flags & 0x40) barcode.flags |= 0x01;
        if (barcode.type == 5) barcode.flags |= 0x04;
        barcode.flags |= 0x22;
    }
    barcode.data = body.subspan(data_at, at + length - data_at);
    return barcode;
}

}  // namespace tarv::print
