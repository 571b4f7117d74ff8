/*
 * Walks the screen contents byte by byte, carrying the current attribute along, and returns the
 * printable text with each control code replaced, skipped or dropped.
 */
#include "display/screen_text.h"

namespace tarv {
namespace {

constexpr unsigned char kFirstLineCode = 128;
constexpr unsigned char kLastLineCode = 138;
constexpr unsigned char kFirstAttributeCode = 139;
constexpr unsigned char kLastAttributeCode = 154;
constexpr unsigned char kLastControlCode = 159;
constexpr unsigned char kEscape = 27;
// Indexed by the code minus 128, one character for each code from 128 to 138: code 137 has index 9
// and gives '|'.
constexpr char kLineDrawing[] = "++++....-|+";

bool is_control(unsigned char code) {
    return code < ' ' || (code >= kFirstLineCode && code <= kLastControlCode);
}

}  // namespace

std::string ds_screen_text(std::string_view contents) {
    std::string text;
    int attribute = 0;
    for (size_t i = 0; i < contents.size(); ++i) {
        const auto code = static_cast<unsigned char>(contents[i]);
        if (code == ' ') {
            text += attribute != 0 ? '#' : ' ';
        } else if (code >= kFirstLineCode && code <= kLastLineCode) {
            text += kLineDrawing[code - kFirstLineCode];
        } else if (code >= kFirstAttributeCode && code <= kLastAttributeCode) {
            // Stays in force until the next attribute code. Code 139 gives 0, which makes blanks
            // plain again.
            attribute = code - kFirstAttributeCode;
        } else if (code == kEscape) {
            // Skips the byte after the escape too, so that it does not appear as text.
            ++i;
        } else if (code == '\n') {
            // A newline directly before another one is dropped: "a\n\nb" becomes "a\nb".
            const bool doubled = i + 1 < contents.size() && (contents[i + 1] == '\n' || contents[i + 1] == '\r');
            if (!doubled) text += '\n';
        } else if (!is_control(code)) {
            text += static_cast<char>(code);
        }
    }
    return text;
}

}  // namespace tarv
