#pragma once

#include <span>
#include <string_view>

#include "driver/framework/dictionary/dictionary.h"

// Multibyte text between the internal encoding and the database's: native characters, or UTF-16 in the Unicode store
// mode. A value that is split over several columns is never cut inside a character, so a part may begin a little after
// its place in the row; the functions take the part's own bytes, and look at those around them.
//
// Each returns the length of the result, or -1 after a report with `dbs_errno` 205.

namespace tarv::driver {

struct TextColumn {
    const dbs_column* column;  // null for a free value, whose result is not filled up with blanks
    bool in_row;               // otherwise the text stands alone, even for a part of a split column

    const char* name() const { return column ? column->name.c_str() : "Special"; }
    bool is_part() const { return in_row && column && column->has(kColSplit); }
};

int32_t db2TssToNative(TextColumn column, std::string_view text, std::span<char> buffer);
int32_t db2_tss_to_utf16(TextColumn column, std::string_view text, std::span<char> buffer);

// The parts of a value must be delivered in order.
int32_t db2_native_to_tss(TextColumn column, std::string_view fetched, std::span<char> text);
int32_t db2_utf16_to_tss(TextColumn column, std::string_view fetched, std::span<char> text);

}  // namespace tarv::driver
