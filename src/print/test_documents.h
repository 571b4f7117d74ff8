#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "print/messages.h"

// The built-in test documents: all 25 fonts, one font with rulers, the ten-page paper bin test, and every one- and
// two-dimensional barcode type. Each is an ordinary print document, written into the temporary directory and opened
// like a file of the user's, to be deleted when the next document replaces it.

namespace tarv::print {

enum class BarcodeKind { kOneDimensional, kTwoDimensional };

/// One row of a barcode test: a height below 1 lets the kit choose it.
struct BarcodeSample {
    int32_t type;
    int32_t height;
    uint32_t options;  // as the runtime's bc$() takes them
    std::string_view value;
};

std::span<const BarcodeSample> barcode_samples(BarcodeKind kind);

/// What the barcode kit tells of a type: its name, and the name of a two-dimensional type's mode; none when the kit
/// gives none.
struct BarcodeNames {
    std::function<std::u16string(int32_t type)> type_name;
    std::function<std::optional<std::u16string>(int32_t type, int32_t mode)> mode_name;
};

/// The bytes of each test document. `path` is the file the one-font test is written to, which it shows.
std::string all_fonts_test_document();
std::string font_test_document(int font, std::string_view path);
std::string bin_test_document();
std::string barcode_test_document(BarcodeKind kind, const BarcodeNames& names);

/// "fonttest.qzw", "fonttest7.qzw", "bintest.qzw", "barcode.qzw", "2Dbarcode.qzw".
std::string all_fonts_test_name();
std::string font_test_name(int font);
std::string bin_test_name();
std::string barcode_test_name(BarcodeKind kind);

/// The runtime's temporary directory, or the system's when that cannot be used.
std::string test_document_directory();

/// Writes a test document as a new file that replaces any of its name (a link there is replaced, not followed).
/// Reports a failure as "Failed to create file ..." and returns it; the path of the file otherwise.
platform::Result<std::string> write_test_document(const std::string& path, std::string_view bytes,
                                                  MessageSink& messages);

}  // namespace tarv::print
