#include "builtins/display/menu_sets.h"

#include <cerrno>
#include <cstdio>

#include "builtins/dictionary/language_direction.h"
#include "builtins/display/call_helpers.h"
#include "builtins/display/forms/header_fields.h"
#include "builtins/display/status_bar.h"
#include "display/drawing_requests.h"
#include "display/main_windows.h"
#include "display/process_requests.h"
#include "display/startup.h"
#include "display/window_requests.h"
#include "env/log/log.h"
#include "env/users/user_record.h"
#include "text/width.h"
#include "vm/builtin.h"
#include "vm/messages.h"
#include "vm/process/process.h"
#include "vm/user_messages.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kMostMenus = 9;
constexpr size_t kLongestSetName = 127;
/// The component name "{nofdlog}F_MENU:", the set's name and a digit fit 128 bytes with their NUL.
constexpr size_t kComponentArea = 128;
constexpr size_t kLongestMenuName = 16;
constexpr size_t kLongestLabel = 240;
constexpr int32_t kHighlightBit = 4;
constexpr int32_t kWindowForeground = 7;

enum ControlCode : int32_t {
    kLeft = 1,
    kRight,
    kDown,
    kUp,
    kNextItem,
    kExecuteChoice,
    kExecuteZoomChoice,
    kFindItem,
    kFirstMenu,
    kLastMenu,
    kNextMenu,
    kPreviousMenu,
    kItemInfo,
    kMiddleMenu,
    kHitTest,
    kItemByNumber,
    kMenuBy,
    kNoChange,
    kLoadSet,
    kPrintHeader,
    kCloseSet,
    kMenuName,
    kChoiceInfo,
    kMenuPosition,
};

enum DrawFlag : int32_t { kDrawNumber = 1, kDrawHighlighted = 2 };

constexpr int32_t kSuccess = 1;
constexpr int32_t kFailure = -1;

bool right_to_left() {
    static const bool answer = TSSislang_bidi(std::string(1, user_record().language)) > 0;
    return answer;
}

size_t choice_label_width() {
    return static_cast<size_t>(std::max(TSSmbs_width(mr_text(MR_CHOICETX)), 0));
}

int32_t number_of(const FieldValue& value) {
    if (const auto* number = std::get_if<int32_t>(&value)) return *number;
    if (const auto* number = std::get_if<double>(&value)) return static_cast<int32_t>(*number);
    return 0;
}

std::string text_of(const FieldValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    return text ? *text : std::string();
}

std::string formatted_number(int32_t number) {
    char text[16];
    std::snprintf(text, sizeof text, "%2d", number);
    return text;
}

/// The attribute of a colour pair, as the requests carry it.
int32_t colour_attribute(int32_t background, int32_t foreground) {
    return ((background << 4) | foreground) << 8;
}

class MenuControl {
public:
    explicit MenuControl(BuiltinCall& call)
        : call_(call),
          process_(call.process()),
          sets_(process_.extension<ProcessMenuSets>()),
          pid_(link_pid(process_)) {}

    BuiltinResult run();

private:
    MenuSet& top() { return sets_.sets.back(); }
    MenuRecord& current() { return top().menus[*sets_.current]; }

    void draw_item(const MenuRecord& menu, const MenuItem& item, int32_t flags);
    void draw(const MenuRecord& menu);
    void show_inactive(const MenuRecord& menu);
    void show_active(const MenuRecord& menu, bool only_when_changed);
    void make_current(size_t menu, std::optional<size_t> item);

    std::optional<size_t> move_in_row(const MenuRecord& menu, bool left, bool& past_end) const;
    std::optional<size_t> move_in_column(const MenuRecord& menu, bool down) const;
    int32_t move(int32_t code);
    int32_t item_info();
    int32_t hit_test();
    int32_t load_set();
    int32_t close_set();

    BuiltinCall& call_;
    mir_process& process_;
    ProcessMenuSets& sets_;
    int32_t pid_;
};

void MenuControl::draw_item(const MenuRecord& menu, const MenuItem& item, int32_t flags) {
    const int32_t colours = (item.bg << 4) | item.fg;
    if (flags & kDrawNumber) {
        const int32_t column = right_to_left() ? item.col - 1 : item.col;
        ds_print_string(pid_, menu.window, column, item.row, (colours & ~kHighlightBit) << 8,
                        formatted_number(item.number));
    }
    const int32_t label = (flags & kDrawHighlighted) ? colours ^ kHighlightBit : colours;
    ds_print_string(pid_, menu.window, item.text_col, item.row, label << 8, item.label);
}

void MenuControl::draw(const MenuRecord& menu) {
    for (const ScreenText& text : menu.background)
        ds_print_string(pid_, menu.window, text.column, text.row, text.attribute << 8, text.text);
    for (const MenuItem& item : menu.items) draw_item(menu, item, kDrawNumber);
    if (!menu.items.empty()) draw_item(menu, menu.items[menu.current_item], kDrawHighlighted);
    print_company_attrs(process_, menu.window, menu.header_items);
}

void MenuControl::show_inactive(const MenuRecord& menu) {
    if (menu.frame && (menu.cfbn != menu.cfba || menu.cobn != menu.coba))
        ds_draw_code_feature(pid_, menu.window, menu.frame_code, colour_attribute(menu.cobn, menu.cfbn));
    if (menu.map_when_active) ds_unmap_window(pid_, menu.window);
    if (menu.cosn != menu.cosa) ds_set_background(pid_, menu.window, menu.cosn);
}

void MenuControl::show_active(const MenuRecord& menu, bool only_when_changed) {
    const bool frame_changed = menu.cfbn != menu.cfba || menu.cobn != menu.coba;
    if (menu.frame && (frame_changed || !only_when_changed))
        ds_draw_code_feature(pid_, menu.window, menu.frame_code, colour_attribute(menu.coba, menu.cfba));
    if (menu.map_when_active) ds_map_window(pid_, menu.window);
    if (menu.cosa != menu.cosn || !only_when_changed) ds_set_background(pid_, menu.window, menu.cosa);
}

/// The general rule of every code that ends on a menu of the innermost set.
void MenuControl::make_current(size_t index, std::optional<size_t> item) {
    MenuSet& set = top();
    MenuRecord& target = set.menus[index];
    if (sets_.current == index) {
        if (item && *item != target.current_item) {
            draw_item(target, target.items[target.current_item], 0);
            target.current_item = *item;
            draw_item(target, target.items[target.current_item], kDrawHighlighted);
        }
        return;
    }
    const bool target_shared = (target.menu_flags & kSharesWindow) != 0;
    if (sets_.current) {
        const MenuRecord& old = current();
        if (!(target_shared && old.window == target.window)) show_inactive(old);
    }
    if (item) target.current_item = *item;
    if (target_shared) {
        if (target.frame) {
            ds_clear_window(pid_, target.window, 1, 1, target.last_col - 2, target.last_row - 2);
        } else {
            ds_clear_window(pid_, target.window, 0, 0, target.last_col, target.last_row);
        }
        draw(target);
    } else {
        show_active(target, true);
        ds_raise_window(pid_, target.window);
    }
    sets_.current = index;
    process_.extension<ds_process_windows>().window = target.window;
}

/// The neighbour to the left or right in the current item's row; `past_end` when there is none.
std::optional<size_t> MenuControl::move_in_row(const MenuRecord& menu, bool left, bool& past_end) const {
    const MenuItem& from = menu.items[menu.current_item];
    std::optional<size_t> found;
    for (size_t i = 0; i < menu.items.size(); ++i) {
        const MenuItem& item = menu.items[i];
        if (i == menu.current_item || item.row != from.row) continue;
        if (left && item.col < from.col && (!found || item.col >= menu.items[*found].col)) found = i;
        if (!left && item.col > from.col + from.label_width && (!found || item.col <= menu.items[*found].col))
            found = i;
    }
    past_end = !found;
    if (found) return found;
    // Around to the other end of the row.
    std::optional<size_t> end;
    for (size_t i = 0; i < menu.items.size(); ++i) {
        const MenuItem& item = menu.items[i];
        if (item.row != from.row) continue;
        if (left && (!end || item.col >= menu.items[*end].col)) end = i;
        if (!left && (!end || item.col <= menu.items[*end].col)) end = i;
    }
    return end;
}

std::optional<size_t> MenuControl::move_in_column(const MenuRecord& menu, bool down) const {
    const MenuItem& from = menu.items[menu.current_item];
    std::optional<size_t> found;
    for (size_t i = 0; i < menu.items.size(); ++i) {
        const MenuItem& item = menu.items[i];
        if (i == menu.current_item || item.col != from.col) continue;
        if (down && item.row > from.row && (!found || item.row <= menu.items[*found].row)) found = i;
        if (!down && item.row < from.row && (!found || item.row >= menu.items[*found].row)) found = i;
    }
    if (found) return found;
    std::optional<size_t> end;
    for (size_t i = 0; i < menu.items.size(); ++i) {
        const MenuItem& item = menu.items[i];
        if (item.col != from.col) continue;
        if (down && (!end || item.row <= menu.items[*end].row)) end = i;
        if (!down && (!end || item.row >= menu.items[*end].row)) end = i;
    }
    return end;
}

int32_t MenuControl::move(int32_t code) {
    const size_t index = *sets_.current;
    const MenuRecord& menu = current();
    const size_t count = top().menus.size();
    switch (code) {
        case kLeft:
        case kRight: {
            bool past_end = false;
            const bool left = code == kLeft;
            const std::optional<size_t> item = move_in_row(menu, left, past_end);
            const uint8_t neighbour = left ? kHasPreviousMenu : kHasNextMenu;
            if (past_end && (menu.menu_flags & neighbour)) {
                make_current(left ? index - 1 : index + 1, std::nullopt);
            } else {
                make_current(index, item);
            }
            return kSuccess;
        }
        case kDown:
        case kUp: make_current(index, move_in_column(menu, code == kDown)); return kSuccess;
        case kNextItem: make_current(index, (menu.current_item + 1) % menu.items.size()); return kSuccess;
        case kFirstMenu: make_current(0, std::nullopt); return kSuccess;
        case kLastMenu: make_current(count - 1, std::nullopt); return kSuccess;
        case kNextMenu: make_current(index + 1 < count ? index + 1 : index, std::nullopt); return kSuccess;
        case kPreviousMenu: make_current(index > 0 ? index - 1 : index, std::nullopt); return kSuccess;
        case kMiddleMenu: make_current(count / 2, std::nullopt); return kSuccess;
        case kItemByNumber: {
            const int32_t number = call_.long_arg(1);
            for (size_t i = 0; i < menu.items.size(); ++i) {
                if (menu.items[i].number == number) {
                    make_current(index, i);
                    return kSuccess;
                }
            }
            return kFailure;
        }
        case kMenuBy: {
            const int32_t value = call_.long_arg(1);
            const int32_t mode = call_.long_arg(2);
            size_t target = index;
            for (size_t i = 0; i < count; ++i) {
                const MenuRecord& other = top().menus[i];
                if ((mode == 1 && other.window == value) || (mode == 2 && other.menu_number == value)) {
                    target = i;
                    break;
                }
            }
            make_current(target, std::nullopt);
            return kSuccess;
        }
        default: make_current(index, std::nullopt); return kSuccess;
    }
}

int32_t MenuControl::item_info() {
    const MenuItem& item = current().items[current().current_item];
    int32_t kind = 0;
    std::string name;
    switch (item.kind) {
        case 'p':
            kind = 1;
            name = item.program;
            break;
        case 's':
            kind = 2;
            name = item.program;
            break;
        case 'm':
            kind = 3;
            name = item.submenu;
            break;
        default: break;
    }
    call_.put_long(1, kind);
    call_.put_string(2, name);
    call_.put_string(3, item.label.substr(0, kLongestLabel));
    call_.put_string(4, item.text3);
    sets_.menu_position = item.slot;
    return kSuccess;
}

int32_t MenuControl::hit_test() {
    const int32_t window = call_.long_arg(1);
    const int32_t column = call_.place_arg(2);
    const int32_t row = call_.place_arg(3);
    const MenuRecord* found = nullptr;
    int32_t reported = -1;
    int32_t level = 0;
    if (current().window == window) {
        found = &current();
    } else {
        for (size_t depth = 0; depth < sets_.sets.size() && !found; ++depth) {
            const size_t set_index = sets_.sets.size() - 1 - depth;
            const MenuSet& set = sets_.sets[set_index];
            if (depth > 0) {
                const MenuSet& inner = sets_.sets[set_index + 1];
                if (inner.parent && set.menus[*inner.parent].window == window) found = &set.menus[*inner.parent];
            }
            for (const MenuRecord& menu : set.menus) {
                if (found) break;
                if (menu.window == window) found = &menu;
            }
            if (found) {
                reported = window;
                level = static_cast<int32_t>(depth);
            }
        }
    }
    int32_t number = 0;
    int32_t link = -1;
    if (found) {
        if (const std::optional<size_t> item = mnu_item_at(*found, column, row, right_to_left())) {
            number = found->items[*item].number;
        } else {
            link = mnu_link_at(*found, column, row);
        }
    }
    call_.put_long(4, number);
    call_.put_long(5, reported);
    call_.put_long(6, level);
    call_.put_long(7, link);
    return kSuccess;
}

/// The reader's error for a name that its component area cannot hold.
FormFileError name_too_long(std::string_view component) {
    return {"Error " + std::to_string(ENAMETOOLONG) + " when opening '" + std::string(component) + "'"};
}

int32_t MenuControl::load_set() {
    std::string name = get_bounded_text(call_.arg(1), kLongestSetName, 0);
    if (name.empty()) name = sets_.default_menu_name;
    if (name.empty()) return kFailure;
    const char digit = name.back();
    name.pop_back();
    std::vector<MenuRecord> menus;
    for (int32_t n = 1; n <= kMostMenus; ++n) {
        const std::string component = std::string(n > 1 ? kNoFormDialogLog : "") + "F_MENU:" + name + std::to_string(n);
        if (component.size() >= kComponentArea) {
            ds_send_message(pid_, MessageKind::kError, name_too_long(component).text);
            return kFailure;
        }
        auto bytes = read_form_component(component);
        if (auto* error = std::get_if<FormFileError>(&bytes)) {
            if (n == 1) ds_send_message(pid_, MessageKind::kError, error->text);
            break;
        }
        auto file = read_menu_file(std::get<std::string>(bytes), component, sets_.menu_position);
        if (auto* error = std::get_if<FormFileError>(&file)) {
            if (error->logged) log_mesg(call_.process().session_name.c_str(), kLogFile, "%s", error->text.c_str());
            ds_send_message(pid_, MessageKind::kError, error->text);
            return kFailure;
        }
        MenuRecord menu = mnu_read_file(std::get<MenuFile>(file), choice_label_width(), right_to_left());
        menu.menu_number = n;
        menu.menu_name = (name + std::to_string(n)).substr(0, kLongestMenuName);
        if (!menus.empty()) {
            menus.back().menu_flags |= kHasNextMenu;
            menu.menu_flags |= kHasPreviousMenu;
        }
        menus.push_back(std::move(menu));
    }
    if (menus.empty()) return kFailure;

    bool shared = menus.size() >= 2;
    for (size_t i = menus.size() - 1; shared && i > 0; --i) {
        const MenuRecord& a = menus[i];
        const MenuRecord& b = menus[i - 1];
        shared = a.win_col == b.win_col && a.win_row == b.win_row && a.last_col == b.last_col &&
                 a.last_row == b.last_row && a.cfba == b.cfba && a.coba == b.coba && a.cosa == b.cosa &&
                 a.cfbn == b.cfbn && a.cobn == b.cobn && a.cosn == b.cosn && a.frame == b.frame && a.frame_code == 1 &&
                 b.frame_code == 1;
    }
    const int32_t parent = process_.extension<ds_process_windows>().main_window;
    if (shared) {
        const MenuRecord& first = menus.front();
        const int32_t window = ds_create_window(pid_, parent, first.last_row, first.last_col, first.win_row,
                                                first.win_col, kWindowForeground, first.cosa);
        for (MenuRecord& menu : menus) {
            menu.window = window;
            menu.menu_flags |= kSharesWindow;
        }
    } else {
        for (size_t i = menus.size(); i-- > 0;) {
            MenuRecord& menu = menus[i];
            menu.window = ds_create_window(pid_, parent, menu.last_row, menu.last_col, menu.win_row, menu.win_col,
                                           kWindowForeground, menu.cosa);
            draw(menu);
            if (menu.frame)
                ds_draw_code_feature(pid_, menu.window, menu.frame_code, colour_attribute(menu.cobn, menu.cfbn));
            if (menu.map_when_active) ds_unmap_window(pid_, menu.window);
            ds_set_background(pid_, menu.window, menu.cosn);
        }
    }
    mnu_build_links(menus);

    const size_t count = menus.size();
    size_t initial = 0;
    if (digit == '0') {
        initial = (count + 1) / 2 - 1;
    } else if (digit >= '1' && digit <= '9') {
        initial = std::min<size_t>(static_cast<size_t>(digit - '0'), count) - 1;
    }
    show_active(menus[initial], !shared);

    MenuSet set;
    set.parent = sets_.sets.empty() ? std::nullopt : sets_.current;
    set.shared = shared;
    set.menus = std::move(menus);
    const std::optional<size_t> outer = sets_.current;
    sets_.sets.push_back(std::move(set));
    // The menu's name without its digit: a long set name keeps 15 characters.
    const std::string& loaded = top().menus[initial].menu_name;
    process_.program_name = loaded.substr(0, loaded.size() - 1);
    // The outer set's current menu is left as the general rule leaves any other.
    if (outer) {
        const MenuRecord& old = sets_.sets[sets_.sets.size() - 2].menus[*outer];
        if (!(shared && old.window == top().menus[initial].window)) show_inactive(old);
    }
    sets_.current.reset();
    make_current(initial, std::nullopt);
    return kSuccess;
}

int32_t MenuControl::close_set() {
    MenuSet set = std::move(top());
    sets_.sets.pop_back();
    for (size_t i = set.menus.size(); i-- > 0;) {
        if (!set.shared || i == 0) ds_destroy_window(pid_, set.menus[i].window);
    }
    sets_.current.reset();
    const bool nested = set.parent && !sets_.sets.empty();
    if (nested) process_.program_name = top().menus[*set.parent].menu_name.substr(0, kLongestMenuName);
    // As any field 1, the cleared one shows the process's name, and only while its status bar is on.
    status_field_text(process_, 1, "");
    if (!nested) return kFailure;
    make_current(*set.parent, std::nullopt);
    return kSuccess;
}

BuiltinResult MenuControl::run() {
    const int32_t code = call_.long_arg(0);
    if (code == kLoadSet) return call_.return_long(ds_link_up() ? load_set() : kFailure);
    if (!sets_.current || sets_.sets.empty() || !ds_link_up()) return call_.return_long(kFailure);
    switch (code) {
        case kExecuteChoice: return call_.fail("%s", "mnu_control : not impl MNU_EXECUTE_CHOICE\n");
        case kExecuteZoomChoice: return call_.fail("%s", "mnu_control :not impl MNU_EXECUTE_ZOOM_CHOICE\n");
        case kFindItem: return call_.fail("%s", "mnu_control :not impl MNU_FIND_ITEM\n");
        case kItemInfo: return call_.return_long(item_info());
        case kHitTest: return call_.return_long(hit_test());
        case kPrintHeader:
            print_company_attrs(process_, current().window, current().header_items);
            return call_.return_long(kSuccess);
        case kCloseSet: return call_.return_long(close_set());
        case kMenuName: call_.put_string(1, current().menu_name); return call_.return_long(kSuccess);
        case kChoiceInfo: {
            const MenuRecord& menu = current();
            call_.put_long(1, menu.choice_col + 1);
            call_.put_long(2, menu.choice_row + 1);
            call_.put_long(3, menu.number_width);
            call_.put_long(4, menu.items[menu.current_item].number);
            return call_.return_long(kSuccess);
        }
        case kMenuPosition:
            call_.put_long(1, static_cast<int32_t>(*sets_.current) + 1);
            call_.put_long(2, static_cast<int32_t>(top().menus.size()));
            return call_.return_long(kSuccess);
        default: return call_.return_long(move(code));
    }
}

BuiltinResult menu_control(BuiltinCall& call) {
    return MenuControl(call).run();
}

constexpr builtin_entry kMenuSetBuiltins[] = {
    {"menu.control", menu_control, "long (long code, ...)",
     "menu.control(code, ...) works the process's character menus: 19 loads the menu set of a name whose last "
     "character chooses the first menu, 1 to 5 move between items, 9 to 12, 14 and 17 between menus, 13 and 22 to 24 "
     "tell about the current item and menu, 15 finds what lies under a screen position, 16 chooses an item by number, "
     "20 prints the header fields and 21 closes the set. 1, or -1 on failure and without a current menu."},
};

}  // namespace

MenuRecord mnu_read_file(const MenuFile& file, size_t choice_label_width, bool right_to_left) {
    MenuRecord menu;
    menu.header = file.description;
    const std::vector<FieldValue>& values = file.description.values;
    constexpr size_t kFrame = 7;
    int32_t* const members[] = {&menu.frame, &menu.frame_code, &menu.cfba, &menu.coba,
                                &menu.cosa,  &menu.cfbn,       &menu.cobn, &menu.cosn};
    for (size_t i = 0; i < std::size(members) && kFrame + i < values.size(); ++i)
        *members[i] = number_of(values[kFrame + i]);
    menu.last_row = file.header.rows;
    menu.last_col = file.header.columns;
    menu.win_row = file.header.position.row;
    menu.win_col = file.header.position.column;
    menu.background = file.background;
    for (const FormItem& item : file.header_items)
        static_cast<void>(header_field_decode(menu.header_items, item, choice_label_width, right_to_left));
    if (file.choice) {
        menu.choice_row = file.choice->row & 0xff;
        menu.choice_col = file.choice->column;
    }
    for (const MenuEntryItem& entry : file.entries) {
        const std::vector<FieldValue>& fields = entry.entry.values;
        MenuItem item;
        item.number = number_of(fields[0]);
        item.label = text_of(fields[1]);
        const std::string kind = text_of(fields[2]);
        item.kind = kind.empty() ? '\0' : kind[0];
        item.program = text_of(fields[3]);
        item.submenu = text_of(fields[4]);
        item.slot = static_cast<uint8_t>(number_of(fields[5]));
        item.text3 = text_of(fields[6]);
        item.fg = static_cast<uint8_t>(number_of(fields[7]));
        item.bg = static_cast<uint8_t>(number_of(fields[8]));
        item.row = entry.row & 0xff;
        item.col = entry.column & 0xff;
        item.label_width = std::max(TSSmbs_width(item.label), 0);
        item.text_col = right_to_left ? item.col - item.label_width - 3 : item.col + 4;
        if (item.number > 9) menu.number_width = 2;
        menu.items.push_back(std::move(item));
    }
    if (!menu.items.empty()) menu.items.back().flags |= kLastMenuItem;
    return menu;
}

std::optional<FoundText> mnu_find_text(const std::vector<ScreenText>& background, std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    for (const ScreenText& entry : background) {
        const size_t offset = entry.text.find(text);
        if (offset == std::string::npos) continue;
        FoundText found;
        found.row = entry.row;
        found.attribute = entry.attribute;
        found.width = std::max(TSSmbs_width(text), 0);
        found.col = entry.column + std::max(TSSmbs_width(std::string_view(entry.text).substr(0, offset)), 0);
        // The column before the match belongs to the link unless another text of its attribute stands there.
        const ScreenText* cover = nullptr;
        for (const ScreenText& other : background) {
            const int32_t width = std::max(TSSmbs_width(other.text), 0);
            if (other.row == entry.row && found.col - 1 >= other.column && found.col - 1 < other.column + width) {
                cover = &other;
                break;
            }
        }
        if (!cover) {
            --found.col;
        } else {
            const size_t at = static_cast<size_t>(TSSmbs_char_at_column(cover->text, found.col - 1 - cover->column));
            if (at < cover->text.size() && cover->text[at] == ' ' && cover->attribute == entry.attribute) --found.col;
        }
        return found;
    }
    return std::nullopt;
}

void mnu_build_links(std::vector<MenuRecord>& menus) {
    for (size_t p = 0; p < menus.size(); ++p) {
        MenuRecord& menu = menus[p];
        const auto link_to = [&](size_t slot, std::string_view text, bool exists, size_t target) {
            if (const std::optional<FoundText> found = mnu_find_text(menu.background, text)) {
                menu.links[slot] = {exists ? menus[target].menu_number : 0, found->row, found->col, found->width};
            }
        };
        link_to(kNextMenuLink, "->", p + 1 < menus.size(), p + 1);
        link_to(kPreviousMenuLink, "<-", p > 0, p > 0 ? p - 1 : 0);
    }
    for (size_t p = 0; p < menus.size(); ++p) {
        for (const ScreenText& entry : menus[p].background) {
            if (entry.attribute == 0) continue;
            for (size_t q = 0; q < menus.size(); ++q) {
                if (q == p) continue;
                MenuRecord& other = menus[q];
                const std::optional<FoundText> found = mnu_find_text(other.background, entry.text);
                if (!found || found->attribute == entry.attribute) continue;
                for (size_t slot = kFirstOtherMenuLink; slot < other.links.size(); ++slot) {
                    if (other.links[slot].target != 0) continue;
                    other.links[slot] = {menus[p].menu_number, entry.row, entry.column, found->width};
                    break;
                }
            }
        }
    }
}

std::optional<size_t> mnu_item_at(const MenuRecord& menu, int32_t column, int32_t row, bool right_to_left) {
    for (size_t i = 0; i < menu.items.size(); ++i) {
        const MenuItem& item = menu.items[i];
        const int32_t start = right_to_left ? item.text_col : item.col;
        if (item.row == row && column >= start && column <= start + item.label_width + 3) return i;
    }
    return std::nullopt;
}

int32_t mnu_link_at(const MenuRecord& menu, int32_t column, int32_t row) {
    for (size_t slot = kPreviousMenuLink; slot < menu.links.size(); ++slot) {
        const MenuLink& link = menu.links[slot];
        if (link.target != 0 && link.row == row && column >= link.col && column < link.col + link.width)
            return link.target;
    }
    return -1;
}

BuiltinFamily menu_set_builtins() {
    return {"display menu sets", kMenuSetBuiltins};
}

}  // namespace tarv::builtins
