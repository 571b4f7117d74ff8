// Character menus: a menu set of up to nine menus, each read from its menu file ("F_MENU:" and the set's name and the
// menu's digit) and shown in a character window of the display server, with numbered items at fixed places among
// background texts. `menu.control` loads a set, moves the highlight between items and menus, answers questions about
// the current item, finds what lies under a screen position, and closes the set. A set loaded while another's menu is
// current nests under that menu and returns to it when it is closed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builtins/display/forms/form_files.h"
#include "builtins/display/forms/form_loading.h"
#include "vm/builtin_registry.h"
#include "vm/process/extension.h"

namespace tarv::builtins {

enum MenuItemFlag : uint8_t { kLastMenuItem = 4 };
enum MenuFlag : uint8_t { kHasPreviousMenu = 8, kHasNextMenu = 0x10, kSharesWindow = 0x40 };

struct MenuItem {
    std::string program, submenu, text3, label;
    int32_t number = 0;
    int32_t row = 0, col = 0;  // of the number
    int32_t text_col = 0;      // of the label
    int32_t label_width = 0;
    uint8_t flags = 0;  // MenuItemFlag
    uint8_t slot = 0;   // the position slot of menu files read next
    char kind = 0;      // 'p' program, 's' session, 'm' menu
    uint8_t fg = 0, bg = 0;
};

/// A link of a menu to another of its set: where the text stands that leads there.
struct MenuLink {
    int32_t target = 0;  // the menu's number, 0 for none
    int32_t row = 0, col = 0, width = 0;
};

inline constexpr size_t kPreviousMenuLink = 6;
inline constexpr size_t kNextMenuLink = 7;
inline constexpr size_t kFirstOtherMenuLink = 8;

struct MenuRecord {
    int32_t window = 0;
    int32_t kind = 1;
    UnpackedRecord header{RecordLayout::kFormHeader16};
    std::array<HeaderItem, kHeaderItemSlots> header_items{};
    std::array<MenuLink, kHeaderItemSlots> links{};  // slots 6 to 16
    bool map_when_active = false;
    int32_t frame = 0, frame_code = 0, cfba = 0, coba = 0, cosa = 0, cfbn = 0, cobn = 0, cosn = 0;
    int32_t last_row = 0, last_col = 0;  // the window's height and width
    int32_t win_row = 0, win_col = 0;
    std::vector<MenuItem> items;
    size_t current_item = 0;
    std::string menu_name;  // the set's name and the menu's digit
    int32_t menu_number = 0;
    int32_t number_width = 1;
    int32_t choice_row = 0, choice_col = 0;
    uint8_t menu_flags = 0;  // MenuFlag
    std::vector<ScreenText> background;
};

/// The menu of a file. `right_to_left` places labels and numbers; `choice_label_width` is the choice prompt's.
MenuRecord mnu_read_file(const MenuFile& file, size_t choice_label_width, bool right_to_left);

/// Where a text stands among the background entries.
struct FoundText {
    int32_t row = 0, col = 0, attribute = 0, width = 0;
};
std::optional<FoundText> mnu_find_text(const std::vector<ScreenText>& background, std::string_view text);
/// Fills the link slots of every menu of a set.
void mnu_build_links(std::vector<MenuRecord>& menus);
/// The item whose span holds the 0-based column of the row.
std::optional<size_t> mnu_item_at(const MenuRecord& menu, int32_t column, int32_t row, bool right_to_left);
/// The number of the menu that a link at the place leads to, or -1.
int32_t mnu_link_at(const MenuRecord& menu, int32_t column, int32_t row);

struct MenuSet {
    std::vector<MenuRecord> menus;
    std::optional<size_t> parent;  // the menu of the set below that was current when this one was loaded
    bool shared = false;
};

/// A process's menu sets, the innermost last; its current menu is in that one.
struct ProcessMenuSets final : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    std::vector<MenuSet> sets;
    std::optional<size_t> current;  // in sets.back()
    int32_t menu_position = 0;      // the position slot of the menu files read next
    std::string default_menu_name;
};

BuiltinFamily menu_set_builtins();

}  // namespace tarv::builtins
