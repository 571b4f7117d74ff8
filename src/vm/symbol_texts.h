#pragma once

#include <functional>
#include <string>
#include <string_view>

// Variables and their values as reports and the debugger show them.

namespace tarv {

struct mir_symbol;

enum class EscapeMode {
    kCarets,       // printable text as it is, and control bytes as ^A
    kHexControls,  // the same with control bytes in hexadecimal
    kAllHex,
    kAllOctal,  // but control bytes in hexadecimal
};

/// Whether the bytes are a text, in which the customary backslash escapes are used, or a field of raw data.
enum class EscapeSource { kText, kField };

std::string debug_escape_text(std::string_view bytes, EscapeMode mode = EscapeMode::kCarets,
                              EscapeSource source = EscapeSource::kText);

/// "LONG", "FXD-BSD"
const char* debug_type_name(const mir_symbol& symbol);

/// Whether the high bit of the status byte of a multi-language string's slot for that data language is set.
bool mlsym_slot_flagged(const mir_symbol& string, int language);

/// Gives the lines that show a variable: one for each element and data language that is not blank or zero.
/// None for a symbol that has no name or is not valid.
void debug_survey_symbol(const mir_symbol& symbol, const std::function<void(const std::string& line)>& write);

}  // namespace tarv
