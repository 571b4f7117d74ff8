#include "console/pages/protocol_page.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "console/pages/page_resources.h"
#include "console/pages/service_apply.h"
#include "console/resources.h"
#include "console/service_library.h"
#include "ipc/sock_client.h"

namespace tarv::console {

namespace {

constexpr int kFallbackPort = 7150;

size_t leading_spaces(std::string_view text) {
    size_t spaces = 0;
    while (spaces < text.size() && std::isspace(static_cast<unsigned char>(text[spaces]))) ++spaces;
    return spaces;
}

/// The text as the C library reads a long of automatic base (a leading 0x is hexadecimal, a leading 0 octal, and
/// reading stops at the first other character), held in the 32 bits of the settings' long: out of its range, the
/// nearest end.
int32_t signed_number(const std::string& text) {
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 0);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

/// The same for an unsigned long of 32 bits: a minus negates the number within them, and a number beyond them is
/// the largest.
uint32_t unsigned_number(const std::string& text) {
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 0);
    const bool negative = text.substr(leading_spaces(text)).starts_with('-');
    const unsigned long long magnitude = negative ? 0 - value : value;
    if (errno == ERANGE || magnitude > UINT32_MAX) return UINT32_MAX;
    return static_cast<uint32_t>(negative ? 0 - magnitude : magnitude);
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

void ProtocolPage::read_dialog() {
    PageWindow& page = window();
    edited_.RexecEnabled = page.checked(kRexec) ? 1 : 0;
    edited_.TarvLoginEnabled = page.checked(kTarvLogin) ? 1 : 0;
    edited_.SSPIEnabled = page.checked(kSspi) ? 1 : 0;
    edited_.ListeningPort = signed_number(field_text(kPort));
    edited_.NonInteractiveDesktopSize = static_cast<int32_t>(unsigned_number(field_text(kDesktopSize)));
}

void ProtocolPage::write_dialog() {
    PageWindow& page = window();
    page.set_checked(kRexec, edited_.RexecEnabled != 0);
    page.set_checked(kTarvLogin, edited_.TarvLoginEnabled != 0);
    page.set_checked(kSspi, edited_.SSPIEnabled != 0);
    page.set_text(kPort, std::to_string(edited_.ListeningPort));
    page.set_text(kDesktopSize, std::to_string(static_cast<uint32_t>(edited_.NonInteractiveDesktopSize)));
}

std::optional<int32_t> ProtocolPage::port_after_switch(int32_t control) const {
    if (control == kRexec) {
        if (edited_.RexecEnabled == 1) return kRexecPort;
        if (edited_.TarvLoginEnabled == 1 || edited_.SSPIEnabled == 1) return default_daemon_port();
        return std::nullopt;
    }
    if (edited_.RexecEnabled == 0 && (edited_.ListeningPort <= 0 || edited_.ListeningPort == kRexecPort)) {
        return default_daemon_port();
    }
    return std::nullopt;
}

void ProtocolPage::on_control(int32_t control, ControlEvent event) {
    PageWindow& page = window();
    if (event == ControlEvent::clicked && (control == kRexec || control == kTarvLogin || control == kSspi)) {
        page.changed();
        read_dialog();
        if (control == kRexec) page.enable(kPort, edited_.RexecEnabled == 0);
        if (const std::optional<int32_t> port = port_after_switch(control)) edited_.ListeningPort = *port;
        write_dialog();
    } else if (event == ControlEvent::text_changed && (control == kPort || control == kDesktopSize)) {
        page.changed();
    }
}

bool ProtocolPage::has_changed() {
    if (!has_window()) return false;
    read_dialog();
    return !same(edited_, stored_);
}

intptr_t ProtocolPage::on_query_siblings(intptr_t code, void* data) {
    if (code == sibling_query::kCollectChanges && data && has_changed())
        *static_cast<int*>(data) |= change_flag::kRestart;
    return 0;
}

bool ProtocolPage::on_apply() {
    TarvLoginParameters before{};
    const auto set = service_library().set_login_parameters;
    const SheetStep write{
        .run =
            [&] {
                // Its result is not looked at: the restart shows what the daemon took.
                if (set) (void)set(&edited_);
                before = stored_;
                stored_ = edited_;
            },
        // The change did not reach the console: the settings go back as they were, for a later Apply to find.
        .take_back =
            [&] {
                if (set) (void)set(&before);
                stored_ = before;
            },
    };
    return apply_service_sheet(window(), node_, snap_in_, notify_handle(), write);
}

}  // namespace tarv::console
