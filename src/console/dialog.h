// console/dialog.h
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

/// A dialog or property page as a resource: its controls and where they stand, in dialog units (a quarter of the
/// font's average character width across, an eighth of its height down). The host draws every dialog from this alone;
/// the page's code reaches the controls by their numbers.
namespace tarv::console {

enum class ControlKind : uint8_t {
    label,
    edit,
    button,
    default_button,
    check_box,
    radio_button,
    group_box,
    list_box,
    combo_box,
    list_view,
    up_down,  // arrows that step the number of the control before it
    icon,
};

namespace control_style {
constexpr uint32_t disabled = 0x0001;
constexpr uint32_t hidden = 0x0002;
constexpr uint32_t read_only = 0x0004;
constexpr uint32_t password = 0x0008;
constexpr uint32_t digits = 0x0010;  // an edit field that takes only digits
constexpr uint32_t multi_line = 0x0020;
constexpr uint32_t group = 0x0040;      // the first of a group of radio buttons
constexpr uint32_t drop_list = 0x0080;  // a combo box that takes no typed text
constexpr uint32_t sorted = 0x0100;
constexpr uint32_t right = 0x0200;          // text aligned to the right
constexpr uint32_t full_row = 0x0400;       // a list view selecting whole rows
constexpr uint32_t single_select = 0x0800;  // a list selecting one row at most
constexpr uint32_t grid_lines = 0x1000;
constexpr uint32_t auto_scroll = 0x2000;
}  // namespace control_style

/// A column of a list view.
struct ControlColumn {
    std::string_view title;
    int16_t width = 0;  // in dialog units
};

struct Control {
    ControlKind kind = ControlKind::label;
    int32_t id = -1;  // -1 for a label that no code reaches
    std::string_view text;
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    uint32_t style = 0;  // control_style
    std::span<const ControlColumn> columns = {};
};

struct Dialog {
    int32_t id = 0;
    std::string_view caption;
    int16_t width = 0;
    int16_t height = 0;
    std::span<const Control> controls;

    const Control* find(int32_t control) const {
        for (const Control& each : controls) {
            if (each.id == control) return &each;
        }
        return nullptr;
    }

    /// The radio buttons that go out when `control` is checked, and it: a group runs from a button marked as its
    /// first, or from the first of a run of buttons, to the next such mark. Empty for a control that is no radio
    /// button.
    std::span<const Control> radio_group(int32_t control) const {
        const Control* button = find(control);
        if (!button || button->kind != ControlKind::radio_button) return {};
        const auto is_radio = [&](size_t at) { return controls[at].kind == ControlKind::radio_button; };
        const auto starts_group = [&](size_t at) { return (controls[at].style & control_style::group) != 0; };
        size_t begin = static_cast<size_t>(button - controls.data());
        while (begin > 0 && !starts_group(begin) && is_radio(begin - 1)) --begin;
        size_t end = begin + 1;
        while (end < controls.size() && is_radio(end) && !starts_group(end)) ++end;
        return controls.subspan(begin, end - begin);
    }
};

}  // namespace tarv::console
