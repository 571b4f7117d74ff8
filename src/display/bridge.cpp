/*
 * Hands the client's bridge requests to a table of handlers and sends the answers back.
 * ds_xma_dispatch unpacks an event and calls the ds_bridge_action function for its code. That
 * function calls the handler of the installed table or, when the table or that entry is null, the
 * refusal of the same number. Answers and refusals alike end in send_reply, which builds and sends
 * one XmaReply. The table is the only state kept here, so it must be installed before the first
 * event that it is to serve.
 */
#include "display/bridge.h"

#include <memory>

#include "display/codec.h"

namespace tarv {
namespace {

constexpr char kNotRunning[] = "DS Bridge is not running";
// Tells send_reply to leave DsNmode out. It cannot be 0, because 0 is a real action code.
constexpr int32_t kNoAction = -1;

// A null pointer means that no bridge is installed. The static sits inside the function, so it is
// built on first use, whatever the order of start-up.
std::unique_ptr<ds_bridge_ops>& installed() {
    static std::unique_ptr<ds_bridge_ops> ops;
    return ops;
}

// The pointer is borrowed and holds only until the next install or remove, so fetch it anew for
// each call.
const ds_bridge_ops* bridge() {
    return installed().get();
}

/// The header, then the attributes that are given, in the order of the protocol.
void send_reply(int32_t pid, int32_t object, int32_t context, int32_t action, int32_t error, const char* text,
                const void* data, int32_t length) {
    // There is one request for the whole process, and beginning another drops what was not sent.
    // No answer may therefore be sent while a caller is still building a request.
    DsBeginRequest(DsMessageType::XmaReply, pid, object);
    if (context != 0) DsSetAttribute(ds_attr::DsNcontext, context);
    if (action != kNoAction) DsSetAttribute(ds_attr::DsNmode, action);
    if (error != 0) DsSetAttribute(ds_attr::DsNerror, error);
    if (text) DsSetAttribute(ds_attr::DsNstring, text);
    // The pointer decides, not the length: a non-null pointer with length 0 still sends an empty
    // block, and a null one sends none.
    if (data) DsSetAttribute(ds_attr::DsNdata, data, length);
    DsSendMessage();
}

}  // namespace

// Single entries may be null; their actions are then refused as if no bridge were there.
void ds_bridge_install(const ds_bridge_ops& ops) {
    installed() = std::make_unique<ds_bridge_ops>(ops);
}

void ds_bridge_remove() {
    installed().reset();
}

// A payload that is missing or is no attribute list makes the cast give null. The lookups then
// find nothing, and the event goes on as action 4 with context 0, no text and no data.
void ds_xma_dispatch(const DsEvent& event) {
    const int32_t pid = event.receiver;
    const int32_t object = event.data[0];
    const auto* const list = dynamic_cast<const DsAttributeList*>(event.payload.get());
    DsAttributeValue mode;
    // The result of the lookup is tested, not the number, so that a DsNmode of 0 selects action 0
    // while an absent one selects 4.
    const int32_t action = ds_list_attr_value(list, ds_attr::DsNmode, mode) == 1 ? mode.number : 4;
    DsAttributeValue context;
    ds_list_attr_value(list, ds_attr::DsNcontext, context);
    DsAttributeValue text;
    ds_list_attr_value(list, ds_attr::DsNstring, text);
    DsAttributeValue data;
    ds_list_attr_value(list, ds_attr::DsNdata, data);
    const int32_t length = ds_list_attr_size(list, ds_attr::DsNdata);
    const char* const string = static_cast<const char*>(text.pointer);
    switch (action) {
        case 0: return ds_bridge_action0(context.number);
        case 1: return ds_bridge_action1(pid, object, context.number, string);
        case 2: return ds_bridge_action2(pid, object, context.number);
        case 3: return ds_bridge_action3(pid, object, context.number, data.pointer, length);
        case 4: return ds_bridge_action4(pid, object, context.number, string, data.pointer, length);
        case 5: return ds_bridge_action5(pid, object, context.number);
        case 6: return ds_bridge_action6(pid, context.number);
        // An unknown code is dropped without an answer.
        default: return;
    }
}

void ds_bridge_action0(int32_t context) {
    if (bridge() && bridge()->action0) return bridge()->action0(context);
    ds_xma_refuse0(context);
}

void ds_bridge_action1(int32_t pid, int32_t object, int32_t context, const char* text) {
    if (bridge() && bridge()->action1) return bridge()->action1(pid, object, context, text);
    ds_xma_refuse1(pid, object, context);
}

void ds_bridge_action2(int32_t pid, int32_t object, int32_t context) {
    if (bridge() && bridge()->action2) return bridge()->action2(pid, object, context);
    ds_xma_refuse2(pid, object, context);
}

void ds_bridge_action3(int32_t pid, int32_t object, int32_t context, const void* data, int32_t length) {
    if (bridge() && bridge()->action3) return bridge()->action3(pid, object, context, data, length);
    ds_xma_refuse3(pid, object, context);
}

void ds_bridge_action4(int32_t pid, int32_t object, int32_t context, const char* text, const void* data,
                       int32_t length) {
    if (bridge() && bridge()->action4) return bridge()->action4(pid, object, context, text, data, length);
    ds_xma_refuse4(pid, object, context);
}

void ds_bridge_action5(int32_t pid, int32_t object, int32_t context) {
    if (bridge() && bridge()->action5) return bridge()->action5(pid, object, context);
    ds_xma_refuse5(pid, object, context);
}

void ds_bridge_action6(int32_t pid, int32_t context) {
    if (bridge() && bridge()->action6) return bridge()->action6(pid, context);
    ds_xma_refuse6(pid, context);
}

// The bridge must know the pid itself, as its action0 handler is given only the context. Object 0
// addresses the process as a whole.
void ds_xma_done0(int32_t pid, int32_t context) {
    send_reply(pid, 0, context, 0, 0, nullptr, nullptr, 0);
}

void ds_xma_done1(int32_t pid, int32_t object, int32_t context) {
    send_reply(pid, object, context, 1, 0, nullptr, nullptr, 0);
}

void ds_xma_done2(int32_t pid, int32_t object, int32_t context, const void* data, int32_t length) {
    send_reply(pid, object, context, 2, 0, nullptr, data, length);
}

void ds_xma_done3(int32_t pid, int32_t object, int32_t context) {
    send_reply(pid, object, context, 3, 0, nullptr, nullptr, 0);
}

// Carries no DsNmode, just as a request without one is read as action 4.
void ds_xma_done4(int32_t pid, int32_t object, int32_t context, const void* data, int32_t length) {
    send_reply(pid, object, context, kNoAction, 0, nullptr, data, length);
}

void ds_xma_done5(int32_t pid, int32_t object, int32_t context) {
    send_reply(pid, object, context, 5, 0, nullptr, nullptr, 0);
}

void ds_xma_done6(int32_t pid, int32_t context) {
    send_reply(pid, 0, context, 6, 0, nullptr, nullptr, 0);
}

// For example, context 12, action 4 and error 2 send DsNcontext 12 and DsNerror 2 but no DsNmode;
// with action 3 a DsNmode of 3 is sent too.
void ds_xma_reply(int32_t pid, int32_t object, int32_t context, int32_t action, int32_t error, const char* text,
                  const void* data, int32_t length) {
    send_reply(pid, object, context, action == 4 ? kNoAction : action, error, text, data, length);
}

// Process and object are 0 because action 0 comes without them. The error code depends on the
// action: 1 for actions 0 to 2, 2 for 3 and 4, 3 for 5 and 6.
void ds_xma_refuse0(int32_t context) {
    ds_xma_reply(0, 0, context, 0, 1, kNotRunning, nullptr, 0);
}

void ds_xma_refuse1(int32_t pid, int32_t object, int32_t context) {
    ds_xma_reply(pid, object, context, 1, 1, kNotRunning, nullptr, 0);
}

void ds_xma_refuse2(int32_t pid, int32_t object, int32_t context) {
    ds_xma_reply(pid, object, context, 2, 1, kNotRunning, nullptr, 0);
}

void ds_xma_refuse3(int32_t pid, int32_t object, int32_t context) {
    ds_xma_reply(pid, object, context, 3, 2, kNotRunning, nullptr, 0);
}

void ds_xma_refuse4(int32_t pid, int32_t object, int32_t context) {
    ds_xma_reply(pid, object, context, 4, 2, kNotRunning, nullptr, 0);
}

void ds_xma_refuse5(int32_t pid, int32_t object, int32_t context) {
    ds_xma_reply(pid, object, context, 5, 3, kNotRunning, nullptr, 0);
}

void ds_xma_refuse6(int32_t pid, int32_t context) {
    ds_xma_reply(pid, 0, context, 6, 3, kNotRunning, nullptr, 0);
}

}  // namespace tarv
