#include "console/pages/shm_config_page.h"

#include <cstdlib>

#include "console/computer_node.h"
#include "console/pages/page_resources.h"
#include "console/resources.h"
#include "console/shared_memory_access.h"
#include "console/snap_in.h"
#include "env/settings/registry.h"
#include "ipc/shared_memory.h"
#include "util/strings.h"

namespace tarv::console {

namespace {

constexpr std::string_view kKey = "SharedMemory";
constexpr uint64_t kLowestAddress = 0x2000000;
constexpr uint64_t kHighestAddress64 = 0x7FFFFFFFFFFF0000;
constexpr uint64_t kHighestAddress32 = 0x7FFEFF00;
constexpr uint64_t kMegabyte = 1048576;

/// A hexadecimal number as the C library reads one: after leading blanks, with or without "0x", up to the first other
/// character; 0 where no digit stands, the largest number beyond 64 bits.
uint64_t hexadecimal(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 16);
}

}  // namespace

ShmConfigPage::ShmConfigPage(NotifyHandle handle, std::string environment, ServiceNode& node, TarvManSnapIn& snap_in)
    : PropertyPage(std::move(handle), page_dialog(page_res::kShmConfigDialog), resources().text(res::kShmConfigTitle),
                   false),
      environment_(std::move(environment)),
      node_(node),
      snap_in_(snap_in) {}

int ShmConfigPage::attach() {
    const int attached = shared_memory_access().attach(environment_, node_.registry_view(), false, snap_in_.console());
    // Another page may have made another environment current since this one was attached.
    set_current_environment(environment_, node_.registry_view());
    return attached;
}

bool ShmConfigPage::on_set_active() {
    PageWindow& page = window();
    page.set_range(kMaxSizeArrows, kLowestSize, kHighestSize);
    page.set_limit(kLoadUser, kUserLimit);
    attach();
    config_ = shm_read_config();
    shared_memory_access().detach();
    show_config();
    return true;
}

void ShmConfigPage::show_config() {
    PageWindow& page = window();
    uint64_t used = 0;
    if (attach() == 0) {
        if (const std::optional<ShmInfo> info = shm_get_info()) used = info->size - info->remaining;
    }
    shared_memory_access().detach();
    page.set_text(kUsed, formatted("%d.%02d MB", static_cast<int>(used / kMegabyte),
                                   static_cast<int>(used % kMegabyte * 100 / kMegabyte)));
    page.set_text(kMaxSize, std::to_string(config_.max_size_mb));
    page.set_checked(kMaintainTimer, config_.maintain_timer);
    page.set_checked(kLoadAtStartup, config_.load_at_startup);
    page.set_text(kLoadUser, config_.load_as_user);
    page.set_checked(config_.show_load_errors == 2   ? kLogAll
                     : config_.show_load_errors == 1 ? kLogErrors
                                                     : kSilent,
                     true);
    page.set_checked(kSystemAddress, config_.use_system_start_address);
    show_start_address();
}

void ShmConfigPage::show_start_address() {
    PageWindow& page = window();
    page.enable(kSystemAddress, config_.server_supports_system_address);
    if (page.checked(kSystemAddress)) {
        page.set_text(kStartAddress, "0");
        page.enable(kStartAddress, false);
        return;
    }
    const bool narrow = node_.registry_view() == 4;
    page.set_text(kStartAddress, narrow
                                     ? formatted("0x%08lx", static_cast<unsigned long>(config_.start_address))
                                     : formatted("0x%016llX", static_cast<unsigned long long>(config_.start_address)));
    page.enable(kStartAddress, true);
}

void ShmConfigPage::on_control(int32_t control, ControlEvent event) {
    PageWindow& page = window();
    switch (control) {
        case kLogAll:
        case kLogErrors:
        case kSilent:
        case kLoadAtStartup:
        case kMaintainTimer:
            if (event == ControlEvent::clicked) page.changed();
            break;
        case kStartAddress:
        case kMaxSize:
        case kLoadUser:
            if (event == ControlEvent::text_changed) page.changed();
            break;
        case kSystemAddress:
            if (event == ControlEvent::clicked) show_start_address();
            break;
        case kLoad:
            if (event != ControlEvent::clicked) break;
            if (attach() == 0) {
                config_ = shm_read_config();
                (void)shm_request_load(config_.show_load_errors);
            }
            shared_memory_access().detach();
            break;
        default: break;
    }
}

void ShmConfigPage::read_dialog() {
    PageWindow& page = window();
    config_.start_address = hexadecimal(page.text(kStartAddress));
    config_.max_size_mb = parse_integer<int32_t>(page.text(kMaxSize)).value_or(0);
    config_.maintain_timer = page.checked(kMaintainTimer);
    config_.load_at_startup = page.checked(kLoadAtStartup);
    config_.use_system_start_address = page.checked(kSystemAddress);
    config_.load_as_user = page.text(kLoadUser);
    config_.show_load_errors = page.checked(kLogAll) ? 2 : page.checked(kLogErrors) ? 1 : 0;
}

bool ShmConfigPage::validate() {
    int32_t field = 0;
    std::string message;
    const uint64_t highest = node_.registry_view() == 2 ? kHighestAddress64 : kHighestAddress32;
    if (!config_.use_system_start_address &&
        (config_.start_address < kLowestAddress || config_.start_address > highest)) {
        field = kStartAddress;
        message = page_text(page_res::kStartAddressRange,
                            {"0x2000000", formatted("0x%llX", static_cast<unsigned long long>(highest))});
    } else if (config_.max_size_mb < kLowestSize || config_.max_size_mb > kHighestSize) {
        field = kMaxSize;
        message = page_text(page_res::kMaxSizeRange, {"1", "2015"});
    } else if (config_.load_as_user.empty()) {
        field = kLoadUser;
        message = page_text(page_res::kLoadUserMissing);
    } else {
        return true;
    }
    show_box(message, page_res::kShmConfigCaption, {BoxIcon::warning, BoxButtons::ok});
    window().set_focus(field);
    window().select_text(field);
    return false;
}

void ShmConfigPage::write_config() {
    // Each value is written in its turn whatever became of the one before; the page shows the values as read again
    // when it is next shown.
    const bool narrow = node_.registry_view() == 4;
    if (!config_.use_system_start_address && config_.start_address != 0) {
        (void)(narrow ? reg_set_env_dword(kKey, "StartAddress", static_cast<uint32_t>(config_.start_address))
                      : reg_set_env_qword(kKey, "StartAddress", config_.start_address));
    }
    (void)reg_set_env_dword(kKey, "MaxSize", static_cast<uint32_t>(config_.max_size_mb));
    (void)reg_set_env_dword(kKey, "LoadAtStartup", config_.load_at_startup ? 1 : 0);
    (void)reg_set_env_dword(kKey, "ShowLoadErrors", static_cast<uint32_t>(config_.show_load_errors));
    (void)reg_set_env_string(kKey, "LoadAsUser", config_.load_as_user);
    (void)reg_set_env_dword(kKey, "MaintainTimer", config_.maintain_timer ? 1 : 0);
    (void)reg_set_env_dword(kKey, "UseSystemStartAddress", config_.use_system_start_address ? 1 : 0);
}

bool ShmConfigPage::on_apply() {
    read_dialog();
    show_config();
    if (!validate()) return false;
    attach();
    write_config();
    shared_memory_access().detach();
    const int32_t state = node_.state();
    if (state != 0 && state != 1) {
        show_box(page_text(page_res::kRestartSharedMemory), page_res::kManagerCaption,
                 {BoxIcon::information, BoxButtons::ok});
    }
    window().unchanged();
    return true;
}

}  // namespace tarv::console
