#pragma once

// Lines and alignment of texts that may carry control sequences.

#include <span>
#include <string>

#include "text/encoding.h"

namespace tarv {

/// The display width of the whole text, in which control sequences take no room.
int32_t al_text_width(tss_string text);

struct TextExtent {
    int32_t lines;
    int32_t width;  // of the widest line; blanks at the end of the last one do not count
};
TextExtent al_esc_text_scan(tss_string text);

/// Copies a line (counted from 1) with its control sequences, as far as it fits, and fills the rest of `out` with
/// blanks. Returns the line's width without trailing blanks.
int32_t al_esc_text_copy(tss_string text, int32_t line, std::span<char> out);
/// The same for a line and every line after it, each line end between them copied as a blank.
int32_t al_esc_text_copy_to_end(tss_string text, int32_t line, std::span<char> out);

/// Move the blanks at one end of the field's text to its other end. Both return the text's length.
size_t text_shift_left(std::span<char> field);
size_t text_shift_right(std::span<char> field);

/// Centres the field's text in the cells that it covers, blanks included. Returns the number of bytes used.
size_t text_centre(std::span<char> field);

}  // namespace tarv
