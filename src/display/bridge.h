// The bridge: a component inside the runtime that serves the requests which the client itself sends, as events of
// kind 36 carrying an action code (DsNmode, 4 when absent), the client's context number (DsNcontext) and, for some
// actions, a text (DsNstring) and a data block (DsNdata). It answers with XmaReply messages. Without an installed
// bridge every request is refused at once with an error code and "DS Bridge is not running".
#pragma once

#include <cstdint>

#include "vm/events/event.h"

namespace tarv {

/// One handler for each action code. Texts and data belong to the event and live only during the call.
struct ds_bridge_ops {
    void (*action0)(int32_t context);
    void (*action1)(int32_t pid, int32_t object, int32_t context, const char* text);
    void (*action2)(int32_t pid, int32_t object, int32_t context);
    void (*action3)(int32_t pid, int32_t object, int32_t context, const void* data, int32_t length);
    void (*action4)(int32_t pid, int32_t object, int32_t context, const char* text, const void* data, int32_t length);
    void (*action5)(int32_t pid, int32_t object, int32_t context);
    void (*action6)(int32_t pid, int32_t context);
};

/// Keeps a copy of the table, in place of any installed before.
void ds_bridge_install(const ds_bridge_ops& ops);
void ds_bridge_remove();

/// For each event of kind 36.
void ds_xma_dispatch(const DsEvent& event);

void ds_bridge_action0(int32_t context);
void ds_bridge_action1(int32_t pid, int32_t object, int32_t context, const char* text);
void ds_bridge_action2(int32_t pid, int32_t object, int32_t context);
void ds_bridge_action3(int32_t pid, int32_t object, int32_t context, const void* data, int32_t length);
void ds_bridge_action4(int32_t pid, int32_t object, int32_t context, const char* text, const void* data,
                       int32_t length);
void ds_bridge_action5(int32_t pid, int32_t object, int32_t context);
void ds_bridge_action6(int32_t pid, int32_t context);

// The answers of a bridge. None flushes the output stream.
void ds_xma_done0(int32_t pid, int32_t context);
void ds_xma_done1(int32_t pid, int32_t object, int32_t context);
void ds_xma_done2(int32_t pid, int32_t object, int32_t context, const void* data, int32_t length);
void ds_xma_done3(int32_t pid, int32_t object, int32_t context);
void ds_xma_done4(int32_t pid, int32_t object, int32_t context, const void* data, int32_t length);
void ds_xma_done5(int32_t pid, int32_t object, int32_t context);
void ds_xma_done6(int32_t pid, int32_t context);
/// DsNcontext unless 0, DsNmode unless the action is 4, DsNerror unless 0, DsNstring and DsNdata when given.
void ds_xma_reply(int32_t pid, int32_t object, int32_t context, int32_t action, int32_t error, const char* text,
                  const void* data, int32_t length);

void ds_xma_refuse0(int32_t context);
void ds_xma_refuse1(int32_t pid, int32_t object, int32_t context);
void ds_xma_refuse2(int32_t pid, int32_t object, int32_t context);
void ds_xma_refuse3(int32_t pid, int32_t object, int32_t context);
void ds_xma_refuse4(int32_t pid, int32_t object, int32_t context);
void ds_xma_refuse5(int32_t pid, int32_t object, int32_t context);
void ds_xma_refuse6(int32_t pid, int32_t context);

}  // namespace tarv
