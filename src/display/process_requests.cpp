#include "display/process_requests.h"

#include <string>

#include "display/codec.h"
#include "display/startup.h"
#include "vm/process/process.h"

namespace tarv {
namespace {

using namespace ds_attr;

constexpr int32_t kAllInput = -1;
constexpr int32_t kSelectInput = 32;

bool character_server() {
    return ds_server_type() == kDsServerKa;
}

}  // namespace

ds_process_windows::ds_process_windows(const mir_process& process) : pid(process.pid) {}

ds_process_windows::~ds_process_windows() {
    ds_destroy_process(pid);
}

void ds_create_process(const mir_process& process, std::string_view name) {
    const std::string text(name);
    DsBeginRequest(DsMessageType::CreateProcess, process.pid, 0);
    DsSetAttribute(DsNname, text.c_str());
    DsSetAttribute(DsNinputMask, kAllInput);
    DsSendMessage();
}

void ds_destroy_process(int32_t pid) {
    if (!ds_link_up()) return;
    DsBeginRequest(DsMessageType::DestroyProcess, pid, 0);
    DsSendMessage();
    ds_flush();
}

void ds_link_object(int32_t pid, int32_t linked_pid, int32_t object) {
    DsBeginRequest(DsMessageType::LinkObject, pid, object);
    DsSetAttribute(ds_attr::DsNprocess, linked_pid);
    DsSendMessage();
}

void ds_destroy_window(int32_t pid, int32_t window) {
    DsBeginRequest(character_server() ? DsMessageType::DestroyWindow : DsMessageType::DestroyObject, pid, window);
    DsSendMessage();
}

void ds_select_event_input(int32_t pid, int32_t window, int32_t mask) {
    if (character_server()) {
        DsBeginRequest(DsMessageType::ChangeWindow, pid, window);
        DsSetAttribute(DsNtype, kSelectInput);
        DsSetAttribute(DsNinputMask, mask);
    } else {
        DsBeginRequest(DsMessageType::ChangeObject, pid, window);
        DsSetAttribute(DsNeventMask, mask);
    }
    DsSendMessage();
}

void ds_recv_dll(int32_t pid, std::string_view arguments, std::string_view returned, int32_t outcome) {
    const std::string argument_text(arguments);
    const std::string returned_text(returned);
    DsBeginRequest(DsMessageType::RecvDLL, pid, 0);
    DsSetAttribute(DsNstring, argument_text.c_str());
    DsSetAttribute(DsNreturnString, returned_text.c_str());
    DsSetAttribute(DsNmode, outcome);
    DsSendMessage();
    DsFlush();
}

}  // namespace tarv
