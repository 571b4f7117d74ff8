#include "display/menus.h"

#include <string>

#include "display/codec.h"
#include "display/dispatch.h"
#include "display/drawing_requests.h"
#include "display/main_windows.h"
#include "display/process_requests.h"
#include "display/waits.h"
#include "vm/process/process.h"

namespace tarv {
namespace {

using namespace ds_attr;

/// Runs of ds_get_cascade_menu that may find no reply before the slice is given up.
constexpr int32_t kCascadePollsKeptInSlice = 1;

ds_process_menus& menus_of_current() {
    return current_process()->extension<ds_process_menus>();
}

}  // namespace

int32_t ds_create_menu(int32_t pid, int32_t parent, int32_t kind) {
    const int32_t menu = ds_next_object_id();
    DsBeginRequest(DsMessageType::CreateObject, pid, menu);
    DsSetAttribute(DsNobjectType, kind);
    DsSetAttribute(DsNparent, parent);
    DsSendMessage();
    DsFlush();
    if (kind == kDsBarMenu && current_process()) menus_of_current().bar_menu = menu;
    return menu;
}

int32_t ds_create_menu_of_kind(int32_t pid, int32_t parent, int32_t kind) {
    if (kind == kDsBarMenu) return ds_create_menu(pid, parent, kDsBarMenu);
    mir_process* const process = current_process();
    if (!process) return ds_create_menu(pid, 0, kind == kDsPopupMenu ? kDsPopupMenu : kDsPulldownMenu);
    if (kind == kDsPopupMenu) return ds_create_menu(pid, process->extension<ds_process_windows>().main_window, kind);
    const ds_process_menus& menus = menus_of_current();
    return ds_create_menu(pid, menus.bar_menu ? menus.bar_menu : menus.current_menu, kDsPulldownMenu);
}

void ds_change_menu_attr(int32_t pid, int32_t menu, int32_t attribute) {
    DsBeginRequest(DsMessageType::ChangeObject, pid, menu);
    DsSetAttribute(DsNattribute, attribute);
    DsSendMessage();
}

void ds_set_bar_menu(int32_t pid, int32_t window, int32_t bar_menu) {
    DsBeginRequest(DsMessageType::ChangeObject, pid, window);
    DsSetAttribute(DsNbarMenu, bar_menu);
    DsSendMessage();
}

void ds_popup_menu(int32_t pid, int32_t menu, int32_t window, int32_t x, int32_t y) {
    DsBeginRequest(DsMessageType::ChangeObject, pid, menu);
    DsSetAttribute(DsNwindow, window);
    DsSendMessage();
    DsBeginRequest(DsMessageType::ChangeObject, pid, menu);
    DsSetAttribute(DsNx, x);
    DsSetAttribute(DsNy, y);
    DsSendMessage();
    DsBeginRequest(DsMessageType::ChangeObject, pid, menu);
    DsSetAttribute(DsNsetState, 1);
    DsSendMessage();
    DsFlush();
}

void ds_destroy_menu(int32_t pid, int32_t menu) {
    DsBeginRequest(DsMessageType::DestroyObject, pid, menu);
    DsSendMessage();
}

int32_t ds_create_menu_button(int32_t pid, int32_t menu, int32_t item, int32_t /*previous*/, std::string_view label,
                              std::string_view mnemonic, int32_t attribute) {
    const std::string name(label);
    const std::string key(mnemonic);
    DsBeginRequest(DsMessageType::CreateSubObject, pid, item);
    DsSetAttribute(DsNparent, menu);
    DsSetAttribute(DsNobjectType, DsCmenuButton);
    DsSetAttribute(DsNreturnValue, item);
    DsSetAttribute(DsNname, name.c_str());
    DsSetAttribute(DsNattribute, attribute);
    DsSetAttribute(DsNmnemonic, key.c_str());
    DsSendMessage();
    DsFlush();
    return item;
}

int32_t ds_create_cascade_button(int32_t pid, int32_t menu, int32_t item, int32_t /*previous*/, std::string_view label,
                                 int32_t pulldown, std::string_view mnemonic, int32_t attribute) {
    const std::string name(label);
    const std::string key(mnemonic);
    DsBeginRequest(DsMessageType::CreateSubObject, pid, item);
    DsSetAttribute(DsNparent, menu);
    DsSetAttribute(DsNobjectType, DsCcascadeButton);
    DsSetAttribute(DsNname, name.c_str());
    DsSetAttribute(DsNattribute, attribute);
    DsSetAttribute(DsNsubMenu, pulldown);
    DsSetAttribute(DsNmnemonic, key.c_str());
    DsSendMessage();
    DsFlush();
    return item;
}

void ds_change_menu_item_name(int32_t pid, int32_t menu, int32_t item, std::string_view name) {
    const std::string copy(name);
    DsBeginRequest(DsMessageType::ChangeSubObject, pid, item);
    DsSetAttribute(DsNparent, menu);
    DsSetAttribute(DsNname, copy.c_str());
    DsSendMessage();
}

void ds_change_cascade_menu(int32_t pid, int32_t menu, int32_t item, int32_t pulldown) {
    DsBeginRequest(DsMessageType::ChangeSubObject, pid, item);
    DsSetAttribute(DsNparent, menu);
    DsSetAttribute(DsNsubMenu, pulldown);
    DsSendMessage();
}

void ds_change_menu_item_attr(int32_t pid, int32_t menu, int32_t item, int32_t attribute) {
    ds_change_sub_object_attr(pid, menu, item, attribute);
}

int32_t ds_get_cascade_menu(int32_t pid, int32_t menu, int32_t item, int32_t& pulldown) {
    mir_process& process = *current_process();
    ds_process_menus& menus = process.extension<ds_process_menus>();
    if (!(process.cpu.flags & kDsRequestSent)) {
        DsBeginRequest(DsMessageType::GetSubObject, pid, item);
        DsSetAttribute(DsNparent, menu);
        DsSetAttribute(DsNsubMenu, 0);
        DsSendMessage();
        DsFlush();
        menus.cascade_polls = 0;
    }
    const int32_t status = DsNextReply(pid, 0);
    if (status == 0) {
        process.cpu.flags |= kDsRequestSent | kDsWaitDs;
        if (menus.cascade_polls > kCascadePollsKeptInSlice) {
            process.end_slice();
        } else {
            ++menus.cascade_polls;
        }
        return 0;
    }
    process.cpu.flags &= ~(kDsRequestSent | kDsWaitDs);
    if (status != 1) return 0;
    DsAttributeValue value;
    pulldown = ds_reply_attr_value(pid, DsNsubMenu, value) ? value.number : 0;
    return 1;
}

void ds_destroy_menu_item(int32_t pid, int32_t menu, int32_t item) {
    DsBeginRequest(DsMessageType::DestroySubObject, pid, item);
    DsSetAttribute(DsNparent, menu);
    DsSendMessage();
}

}  // namespace tarv
