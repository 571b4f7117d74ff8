// The requests that draw and print in a window, drive the client's auxiliary printer and build button bars. Printed
// data is text with embedded display attributes; a button's item id comes back as the button of the DsNbuttonSelect
// event when it is pressed.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarv {

class ByteReader;

void ds_draw_box(int32_t pid, int32_t window, int32_t x, int32_t y, int32_t width, int32_t height, int32_t attribute);
void ds_draw_code_feature(int32_t pid, int32_t window, int32_t feature, int32_t attribute);
void ds_print_data(int32_t pid, int32_t window, std::string_view data);
/// Prints the formatted text, cut to 5,119 bytes. The count that formatting returned, negative when it was cut.
[[gnu::format(printf, 3, 4)]] int ds_printf(int32_t pid, int32_t window, const char* format, ...);
/// Nothing for a count below 1.
void ds_print_blank(int32_t pid, int32_t window, char fill, int32_t count);
void ds_print_string(int32_t pid, int32_t window, int32_t x, int32_t y, int32_t attribute, std::string_view text);
/// Prints a form's background texts from their records in a form file: column, row, attribute and length, a byte
/// each, then the text; a length of 0 ends the list. Flushed. False when the records end before that.
bool ds_print_string_gen(int32_t pid, int32_t window, ByteReader& records);
/// Passes over the same records, for a reader that wants only what follows them. False when they end before the
/// empty record.
bool gen_read_record(ByteReader& records);

/// The client's answer, waited for inside the runtime: its DsNtype, or -1 when the reply failed.
int32_t ds_aux_open(int32_t pid, int32_t window);
void ds_aux_print(int32_t pid, int32_t window, std::string_view text, int32_t size, int32_t mode);
void ds_aux_close(int32_t pid, int32_t window);

/// A new bar of the parent window, with the next object id, which it returns.
int32_t ds_create_bar(int32_t pid, int32_t parent, int32_t attribute);
void ds_destroy_bar(int32_t pid, int32_t bar);
void ds_change_bar_attr(int32_t pid, int32_t bar, int32_t attribute);
/// The caller numbers the buttons of a bar.
void ds_create_bar_button(int32_t pid, int32_t bar, int32_t item, std::string_view label, int32_t attribute);
/// The attribute of a sub-object (a bar item, a menu item, a graphic part) of its parent.
void ds_change_sub_object_attr(int32_t pid, int32_t parent, int32_t sub_object, int32_t attribute);
void ds_change_bar_item_attr(int32_t pid, int32_t bar, int32_t item, int32_t attribute);
void ds_destroy_bar_item(int32_t pid, int32_t bar, int32_t item);

}  // namespace tarv
