#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The shapes of the byte sequences of a document body, which the reader and the renderer both step over.

namespace tarv::print {

/// The length of the escape sequence at `at` (an ESC), arguments and data included; 0 when it is damaged: cut by the
/// end, a length below its bias, or a long barcode header that cannot be read or whose data runs past the end.
size_t escape_length(std::span<const uint8_t> body, size_t at);

/// The bytes that a 0x9B at `at` takes: 4 with three non-zero followers; else up to the next NUL or the end.
size_t lead_length(std::span<const uint8_t> body, size_t at);

/// The font that an old font command selects (ESC 0x03-0x06, 0x08, 0x0A), or -1.
int32_t old_font_of_command(uint8_t command);

/// A barcode sequence as it stands in a line.
struct BarcodeSequence {
    int32_t type = 0;
    int32_t height = 0;  // in lines
    int32_t flags = 0;
    std::span<const uint8_t> data;
};

/// Reads the barcode sequence at `at` (an ESC of 0x16-0x19) of a sound length `length`; the short forms' flags are
/// completed as the renderer completes them.
std::optional<BarcodeSequence> read_barcode(std::span<const uint8_t> body, size_t at, size_t length);

/// Decodes the 24 Base64 characters of the long barcode form's header into 16 bytes.
std::optional<std::array<uint8_t, 16>> decode_barcode_header(std::span<const uint8_t> text);

}  // namespace tarv::print
