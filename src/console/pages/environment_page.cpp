#include "console/pages/environment_page.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "console/pages/page_resources.h"
#include "console/resources.h"
#include "console/service_library.h"
#include "env/settings/environment_block.h"
#include "env/settings/registry.h"

namespace tarv::console {

namespace {

constexpr std::string_view kEnvironmentKey = "Environment";

/// The variables as a block holds them, name=value, but in the order in which the registry gives them: a later
/// variable whose name compares equal takes the place of the first, under its own name, and a name is what stands
/// before the first "=".
class VariableList {
public:
    bool set(std::string_view name, std::string_view value) {
        std::string setting = std::string(name).append("=").append(value);
        const auto known = std::ranges::find_if(
            block_, [&](std::string_view entry) { return al_env_block_cmp_name(entry, name) == 0; });
        if (known != block_.end()) {
            *known = std::move(setting);
        } else {
            block_.push_back(std::move(setting));
        }
        return true;
    }
    std::optional<std::string> get(std::string_view name) const { return al_env_block_get(block_, name); }
    const EnvironmentBlock& entries() const { return block_; }

private:
    EnvironmentBlock block_;
};

/// The longest start of `text` of at most `units` UTF-16 units that ends between characters: the room of the list's
/// read of a row.
std::string within_units(const std::string& text, size_t units) {
    size_t used = 0, end = 0;
    while (end < text.size()) {
        const auto lead = static_cast<unsigned char>(text[end]);
        const size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const size_t needed = bytes == 4 ? 2 : 1;
        if (used + needed > units) break;
        used += needed;
        end = std::min(text.size(), end + bytes);
    }
    return text.substr(0, end);
}

constexpr size_t kRowNameUnits = 1023;

}  // namespace

EnvironmentPage::EnvironmentPage(NotifyHandle handle, std::string environment, int registry_view)
    : PropertyPage(std::move(handle), page_dialog(page_res::kEnvironmentDialog),
                   resources().text(res::kEnvironmentTitle), false),
      environment_(std::move(environment)),
      view_(registry_view) {
    reg_set_env_name(environment_);
    reg_set_env_view(view_);
}

int EnvironmentPage::flags() const {
    return view_ == 0 ? kRegView64 : view_;
}

bool EnvironmentPage::on_set_active() {
    fill();
    return true;
}

void EnvironmentPage::fill() {
    PageWindow& page = window();
    page.unchanged();
    page.clear_items(kList);
    page.set_text(kGroup, resources().text(res::kEnvironmentTitle) + ": " + environment_);
    if (!columns_) {
        const ListColumn columns[] = {{page_text(page_res::kColumnVariable), 120, ColumnFormat::left},
                                      {page_text(page_res::kColumnValue), 120, ColumnFormat::left}};
        page.set_columns(kList, columns);
        columns_ = true;
    }
    VariableList variables;
    const std::string root = reg_env_qrv_dir(environment_, flags() | kRegUserFirst).value_or("");
    const BuildResult built = reg_build_environment(
        false, environment_, root,
        [&](std::string_view name, std::string_view value) { return variables.set(name, value); },
        [&](std::string_view name) { return variables.get(name); }, flags());
    // Variables that could not all be read are not shown in part.
    if (built == BuildResult::kFailed) variables = VariableList();
    for (const std::string& entry : variables.entries()) {
        const size_t equals = entry.find('=');
        const std::string cells[] = {entry.substr(0, equals), entry.substr(equals + 1)};
        page.add_item(kList, cells);
    }
}

void EnvironmentPage::on_control(int32_t control, ControlEvent event) {
    if (control == kList && event == ControlEvent::clicked) take_row();
    if (control == kSet && event == ControlEvent::clicked) store(false);
    if (control == kDelete && event == ControlEvent::clicked) store(true);
}

void EnvironmentPage::take_row() {
    PageWindow& page = window();
    const int32_t row = page.selection(kList);
    if (row < 0) return;
    const std::string name = within_units(page.item_text(kList, row, 0), kRowNameUnits);
    if (name == "QRV" || name == "QRV_NAME") return;
    page.set_text(kName, name);
    page.set_text(kValue, page.item_text(kList, row, 1));
}

void EnvironmentPage::store(bool remove) {
    PageWindow& page = window();
    const std::string name = field_text(kName);
    // The registry takes a value without a name for the whole key: a variable always has one.
    if (name.empty()) {
        show_box(page_text(page_res::kNoVariableName), page_res::kManagerCaption, {BoxIcon::warning, BoxButtons::ok});
        page.set_focus(kName);
        return;
    }
    const std::string value = field_text(kValue);
    if (!remove) {
        const int read_flags = view_ == 0 ? kRegView64 | kRegUserFirst : view_ | kRegUserFirst;
        const std::optional<std::string> present = reg_query_value(environment_, kEnvironmentKey, name, read_flags);
        if (present && *present == value) {
            fill();
            return;
        }
    }
    // Another sheet or node may have made another environment current since the page was made.
    reg_set_env_name(environment_);
    reg_set_env_view(view_);
    // A failed write is not reported: the list, filled again from the registry, shows what it holds.
    (void)reg_set_env_string(kEnvironmentKey, name, remove ? std::nullopt : std::optional(value));
    const std::string root = reg_query_value(environment_, "", "QRV", flags()).value_or("");
    if (const auto write = service_library().write_environment_file) write(environment_.c_str(), view_, root.c_str());
    fill();
}

}  // namespace tarv::console
