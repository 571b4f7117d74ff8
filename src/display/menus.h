// The menus of main windows: bar menus, pull-down and popup menus, their buttons and cascade buttons, and the menu
// definition files in the environment's lib directory that build a bar menu at once.
//
// A menu takes its id from the link's object counter. An item is a sub-object of its menu, addressed by the number
// that the program or the file chose for it, with the menu in DsNparent; a menu button reports that number as its
// DsNreturnValue when it is chosen. Only ds_get_cascade_menu waits for the client.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vm/process/extension.h"

namespace tarv {

/// A process's menus, as numbers: destroying a menu clears none of them.
struct ds_process_menus final : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    int32_t current_menu = 0;  // change.menu
    int32_t bar_menu = 0;      // the last bar menu the process created
    int32_t current_bar = 0;   // change.bar
    int32_t cascade_polls = 0;
};

/// The menu kinds of the create request.
enum DsMenuKind : int32_t { kDsBarMenu = 6, kDsPopupMenu = 7, kDsPulldownMenu = 8 };

/// The new menu's id; a bar menu becomes the current process's bar menu. Flushed.
int32_t ds_create_menu(int32_t pid, int32_t parent, int32_t kind);
/// A menu of the kind under the parent that the kind gives for the current process: a bar menu under `parent`, a
/// popup menu under the main window, any other kind a pull-down menu under the bar menu, else the current menu.
int32_t ds_create_menu_of_kind(int32_t pid, int32_t parent, int32_t kind);
void ds_change_menu_attr(int32_t pid, int32_t menu, int32_t attribute);
void ds_set_bar_menu(int32_t pid, int32_t window, int32_t bar_menu);
/// The window, the position, then state 1, each in its own request; flushed after the third.
void ds_popup_menu(int32_t pid, int32_t menu, int32_t window, int32_t x, int32_t y);
void ds_destroy_menu(int32_t pid, int32_t menu);
/// The item number. The previous item's number places nothing on the client and is not sent. Flushed.
int32_t ds_create_menu_button(int32_t pid, int32_t menu, int32_t item, int32_t previous, std::string_view label,
                              std::string_view mnemonic, int32_t attribute);
/// The item number. Flushed.
int32_t ds_create_cascade_button(int32_t pid, int32_t menu, int32_t item, int32_t previous, std::string_view label,
                                 int32_t pulldown, std::string_view mnemonic, int32_t attribute);
void ds_change_menu_item_name(int32_t pid, int32_t menu, int32_t item, std::string_view name);
void ds_change_cascade_menu(int32_t pid, int32_t menu, int32_t item, int32_t pulldown);
void ds_change_menu_item_attr(int32_t pid, int32_t menu, int32_t item, int32_t attribute);
/// By the waiting protocol, except that the first two runs without the reply keep the time slice: 1 with `pulldown`
/// set from the reply (0 when it lacks it); 0 while awaited (the process's request-sent bit is then set) and for an
/// error reply, `pulldown` then untouched.
int32_t ds_get_cascade_menu(int32_t pid, int32_t menu, int32_t item, int32_t& pulldown);
void ds_destroy_menu_item(int32_t pid, int32_t menu, int32_t item);

/// Reads the menu definition file "lib/NAME" plus the user's language code and builds the bar menu it describes
/// under `parent`: its id, or 0 when the file has no "menu" line or cannot be opened (the user is then told).
int32_t load_menu_file(int32_t pid, int32_t parent, std::string_view name);

/// The fields of one line of a menu definition file, each cut to its width.
struct DsMenuLine {
    std::string keyword;  // lower-cased
    std::string label;    // escapes decoded
    int32_t item = 0;
    std::string mnemonic;
};
inline constexpr size_t kDsMenuFieldWidth = 31;
inline constexpr size_t kDsMenuLabelWidth = 79;
DsMenuLine ds_split_menu_line(std::string_view line);
/// The mnemonic that a label gives when none is named: its first character, of one or four bytes.
std::string ds_first_character(std::string_view text);

// The token routines that split such lines. A position is an offset into the text, none when nothing is left.

using DsTextPosition = std::optional<size_t>;

/// Skips blanks (a stop character ends the skipping) and copies the token up to the next blank, stop character or
/// end, at most `width` characters of it. The text's end or a stop character before any token gives an empty token
/// and no position. With no stop characters, the position after the token; otherwise the blanks that are not stop
/// characters and one stop character are skipped too, and the end of the text gives no position.
DsTextPosition ds_next_token(std::string_view text, DsTextPosition position, std::string& token,
                             std::string_view blanks, std::string_view stops, size_t width = std::string::npos);
/// Copies up to the next blank, stop character or end; no position, or a stop character or the end at the start,
/// gives an empty token and no position. Otherwise the position where the copy stopped.
DsTextPosition ds_copy_token(std::string_view text, DsTextPosition position, std::string& token,
                             std::string_view blanks, std::string_view stops, size_t width = std::string::npos);
/// The first position whose character is not a blank, or is a stop character; none at the end.
DsTextPosition ds_skip_chars(std::string_view text, DsTextPosition position, std::string_view blanks,
                             std::string_view stops);
/// Removes the trailing characters of the set.
void ds_trim_chars(std::string& text, std::string_view set);
/// The position right after the first '-'.
DsTextPosition ds_after_dash(std::string_view text);

}  // namespace tarv
