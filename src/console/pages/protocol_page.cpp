#include "console/pages/protocol_page.h"

#include <cerrno>
#include <cstring>

#include "console/pages/page_resources.h"
#include "console/pages/service_apply.h"
#include "console/resources.h"
#include "console/service_library.h"
#include "ipc/sock_client.h"
#include "util/strings.h"

namespace tarv::console {

namespace {

constexpr int32_t kLowestPort = 1;
constexpr int32_t kHighestPort = 65535;
constexpr int kFallbackPort = 7150;

/// A number of decimal digits alone, within the bounds.
std::optional<int64_t> decimal(std::string_view text, int64_t lowest, int64_t highest) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

bool same(const TarvLoginParameters& a, const TarvLoginParameters& b) {
    return a.RexecEnabled == b.RexecEnabled && a.TarvLoginEnabled == b.TarvLoginEnabled &&
           a.SSPIEnabled == b.SSPIEnabled && a.NamedPipeEnabled == b.NamedPipeEnabled &&
           a.ListeningPort == b.ListeningPort && a.NonInteractiveDesktopSize == b.NonInteractiveDesktopSize;
}

}  // namespace

int default_daemon_port() {
    if (const auto port = service_library().daemon_port) {
        if (const int found = port(); found > 0) return found;
    }
    if (const std::optional<uint16_t> service = sock_get_service_port("TarvLogin")) return *service;
    return kFallbackPort;
}

ProtocolPage::ProtocolPage(NotifyHandle handle, ServiceNode& node, TarvManSnapIn& snap_in)
    : PropertyPage(std::move(handle), page_dialog(page_res::kProtocolDialog), resources().text(res::kProtocolTitle),
                   false),
      node_(node),
      snap_in_(snap_in) {
    if (const auto get = service_library().login_parameters) get(&stored_);
    // The page has no switch of the named pipe: it keeps the stored one, so that it is never a change of its own.
    edited_.NamedPipeEnabled = stored_.NamedPipeEnabled;
}

void ProtocolPage::on_init_dialog() {
    PageWindow& page = window();
    page.set_checked(kSspi, stored_.SSPIEnabled != 0);
    page.set_checked(kTarvLogin, stored_.TarvLoginEnabled != 0);
    page.set_checked(kRexec, stored_.RexecEnabled != 0);
    page.set_text(kDesktopSize, std::to_string(static_cast<uint32_t>(stored_.NonInteractiveDesktopSize)));
    page.set_text(kPort, std::to_string(stored_.ListeningPort));
    page.enable(kPort, stored_.RexecEnabled == 0);
}

bool ProtocolPage::read_dialog(int32_t* bad_field) {
    PageWindow& page = window();
    edited_.RexecEnabled = page.checked(kRexec) ? 1 : 0;
    edited_.TarvLoginEnabled = page.checked(kTarvLogin) ? 1 : 0;
    edited_.SSPIEnabled = page.checked(kSspi) ? 1 : 0;
    const auto port = decimal(page.text(kPort), kLowestPort, kHighestPort);
    const auto size = decimal(page.text(kDesktopSize), 0, UINT32_MAX);
    if (port) edited_.ListeningPort = static_cast<int32_t>(*port);
    if (size) edited_.NonInteractiveDesktopSize = static_cast<int32_t>(static_cast<uint32_t>(*size));
    if (bad_field) *bad_field = !port ? kPort : !size ? kDesktopSize : 0;
    return port && size;
}

void ProtocolPage::write_dialog() {
    PageWindow& page = window();
    page.set_checked(kRexec, edited_.RexecEnabled != 0);
    page.set_checked(kTarvLogin, edited_.TarvLoginEnabled != 0);
    page.set_checked(kSspi, edited_.SSPIEnabled != 0);
    page.set_text(kPort, std::to_string(edited_.ListeningPort));
    page.set_text(kDesktopSize, std::to_string(static_cast<uint32_t>(edited_.NonInteractiveDesktopSize)));
}

std::optional<int32_t> ProtocolPage::port_after_switch(int32_t control, std::string_view typed) const {
    if (control == kRexec) {
        if (edited_.RexecEnabled == 1) return kRexecPort;
        if (edited_.TarvLoginEnabled == 1 || edited_.SSPIEnabled == 1) return default_daemon_port();
        return std::nullopt;
    }
    const int64_t number = parse_integer<int64_t>(typed).value_or(0);
    if (edited_.RexecEnabled == 0 && (number <= 0 || number == kRexecPort)) return default_daemon_port();
    return std::nullopt;
}

void ProtocolPage::on_control(int32_t control, ControlEvent event) {
    PageWindow& page = window();
    if (event == ControlEvent::clicked && (control == kRexec || control == kTarvLogin || control == kSspi)) {
        page.changed();
        const std::string typed_port = page.text(kPort);
        const std::string typed_size = page.text(kDesktopSize);
        read_dialog();
        if (control == kRexec) page.enable(kPort, edited_.RexecEnabled == 0);
        const std::optional<int32_t> port = port_after_switch(control, typed_port);
        if (port) edited_.ListeningPort = *port;
        write_dialog();
        // A number that cannot be read stays as typed, for the apply to refuse, unless the switch replaced it.
        if (!port && !decimal(typed_port, kLowestPort, kHighestPort)) page.set_text(kPort, typed_port);
        if (!decimal(typed_size, 0, UINT32_MAX)) page.set_text(kDesktopSize, typed_size);
    } else if (event == ControlEvent::text_changed && (control == kPort || control == kDesktopSize)) {
        page.changed();
    }
}

bool ProtocolPage::has_changed() {
    if (!has_window()) return false;
    // An unusable number is a change; the apply refuses it before anything is written.
    if (!read_dialog()) return true;
    return !same(edited_, stored_);
}

bool ProtocolPage::check_numbers() {
    int32_t field = 0;
    if (read_dialog(&field)) return true;
    const std::string text = field == kPort ? page_text(page_res::kPortRange, {"1", "65535"})
                                            : page_text(page_res::kDesktopSizeRange, {"0", "4294967295"});
    show_box(text, page_res::kManagerCaption, {BoxIcon::warning, BoxButtons::ok});
    window().set_focus(field);
    window().select_text(field);
    return false;
}

intptr_t ProtocolPage::on_query_siblings(intptr_t code, void* data) {
    if (code == sibling_query::kCollectChanges && data && has_changed())
        *static_cast<int*>(data) |= change_flag::kRestart;
    return 0;
}

bool ProtocolPage::on_apply() {
    if (!check_numbers()) return false;
    return apply_service_sheet(window(), node_, snap_in_, notify_handle(), [this] {
        const auto set = service_library().set_login_parameters;
        const int error = set ? set(&edited_) : ENOSYS;
        if (error != 0) {
            show_box(page_text(page_res::kWriteFailed, {std::strerror(error)}), page_res::kManagerCaption,
                     {BoxIcon::warning, BoxButtons::ok});
            return false;
        }
        stored_ = edited_;
        return true;
    });
}

}  // namespace tarv::console
