/*
 * Builds the ChangeServer, GetObject and GetWindow requests and reads their answers. Three ways of
 * sending occur: left in the stream's buffer, flushed with the whole runtime held until the reply,
 * or sent through ds_await_reply, which lets the process wait and the caller see 0 meanwhile. Once
 * a status of 1 is back, the values are looked up by attribute id in the reply slot of the
 * process. Width and height send nothing; they come from the last event.
 */
#include "display/displays.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "display/codec.h"
#include "display/diagnostics.h"
#include "display/dispatch.h"
#include "display/link.h"
#include "display/startup.h"
#include "display/vocabulary.h"
#include "display/waits.h"
#include "vm/events/event.h"
#include "vm/process/process.h"

namespace tarv {

using namespace ds_attr;

namespace {

// Sent as DsNtype of ChangeServer, so the numbers are part of the protocol and cannot be
// renumbered on this side alone.
enum ServerOperation : int32_t {
    kColumnsAndMode = 1,
    kMode = 2,
    kServerForm3 = 3,
    kServerForm4 = 4,
    kOpenDisplay = 5,
    kCloseDisplay = 6,
    kLinkDisplay = 7,
    kLinkKeyboard = 8,
    kUnlinkKeyboard = 9,
    kKeyboardLanguage = 11,
};

constexpr int32_t kTextObject = 3;
constexpr int32_t kWindowObject = 4;
// The parent, five values of position and size, the background and the event mask.
constexpr size_t kWindowValues = 8;

/// A server of character windows asks for windows by their own messages.
bool character_server() {
    return ds_server_type() == kDsServerKa;
}

// The result of the lookup is not tested: an attribute missing from the reply reads as 0, which is
// how ds_open_display comes to answer 0 for a reply without DsNdisplay.
int32_t reply_number(int32_t pid, int32_t id) {
    DsAttributeValue value;
    ds_reply_attr_value(pid, id, value);
    return value.number;
}

// `send` only builds the request; DsSendMessage is added here. Building happens inside the
// callback, so ds_await_reply decides when a request goes out, and nothing may be begun before the
// call.
int32_t await(int32_t pid, const std::function<void()>& send) {
    return ds_await_reply(pid, *current_process(), [&] {
        send();
        DsSendMessage();
    });
}

/// The debug kinds of display server by name, as the manual set-up knows them: {name, kind, second value}.
struct ServerKind {
    std::string_view name;
    int32_t kind;
    int32_t flag;
};
constexpr ServerKind kServerKinds[] = {
    {"kx debug", static_cast<int32_t>(DsServerType::kKx), 0},
    {"ka debug", static_cast<int32_t>(DsServerType::kKa), 0},
};

// The match is exact, case included: "kx debug" finds its row, "KX debug" gives null.
const ServerKind* server_kind(std::string_view name) {
    for (const ServerKind& row : kServerKinds) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

/// Forms 1 and 2 hold the whole runtime until the client has answered.
void change_server_and_wait(int32_t pid, const std::function<void()>& attributes) {
    DsBeginRequest(DsMessageType::ChangeServer, pid, 0);
    attributes();
    DsSendMessage();
    ds_flush();
    static_cast<void>(ds_wait_reply(pid));
}

// Sent as process 0 and without waiting for an answer, so the caller learns only whether the write
// went through.
int change_server_alone(int32_t form) {
    DsBeginRequest(DsMessageType::ChangeServer, 0, 0);
    DsSetAttribute(DsNtype, form);
    DsSendMessage();
    return ds_flush();
}

/// The size of the last event: the first of its two size values, or the second.
int32_t event_size(int32_t pid, int32_t window, size_t which, const char* operation) {
    const DsEvent* const event = ds_process_link(pid);
    if (event && (event->kind == DsNresizeWindow || event->data[0] == window)) return event->data[3 + which];
    DS_REPORT(operation, kDsLevelError, "%s", "wrong event type or window\n");
    return 0;
}

}  // namespace

void ds_change_server_type1(int32_t pid, int32_t columns, int32_t mode) {
    change_server_and_wait(pid, [&] {
        DsSetAttribute(DsNtype, kColumnsAndMode);
        DsSetAttribute(DsNmode, mode);
        DsSetAttribute(DsNcolumns, columns);
    });
}

void ds_change_server_type2(int32_t pid, int32_t mode) {
    change_server_and_wait(pid, [&] {
        DsSetAttribute(DsNtype, kMode);
        DsSetAttribute(DsNmode, mode);
    });
}

int ds_change_server_type3() {
    return change_server_alone(kServerForm3);
}

int ds_change_server_type4() {
    return change_server_alone(kServerForm4);
}

int32_t ds_server_kind_by_name(std::string_view name) {
    const ServerKind* const row = server_kind(name);
    return row ? row->kind : 0;
}

// Both rows hold 0 as their second value, the same as the answer for an unknown name; only
// ds_server_kind_by_name tells the two apart.
int32_t ds_server_kind_flag_by_name(std::string_view name) {
    const ServerKind* const row = server_kind(name);
    return row ? row->flag : 0;
}

int32_t ds_open_display(int32_t pid, std::string_view name) {
    const std::string text(name);
    const int32_t status = await(pid, [&] {
        DsBeginRequest(DsMessageType::ChangeServer, pid, 0);
        DsSetAttribute(DsNname, text.c_str());
        DsSetAttribute(DsNtype, kOpenDisplay);
    });
    // 0 covers both an error and a reply still awaited; the request-sent bit of the process tells
    // them apart.
    return status == 1 ? reply_number(pid, DsNdisplay) : 0;
}

int32_t ds_link_display(int32_t pid, int32_t object, int32_t display) {
    const int32_t status = await(pid, [&] {
        DsBeginRequest(DsMessageType::ChangeServer, pid, object);
        DsSetAttribute(DsNtype, kLinkDisplay);
        DsSetAttribute(DsNdisplay, display);
    });
    return status == 1 ? 1 : 0;
}

int32_t ds_link_keyboard(int32_t pid, int32_t object, int32_t display, bool link) {
    const int32_t status = await(pid, [&] {
        DsBeginRequest(DsMessageType::ChangeServer, pid, object);
        DsSetAttribute(DsNtype, link ? kLinkKeyboard : kUnlinkKeyboard);
        if (link) DsSetAttribute(DsNdisplay, display);
    });
    return status == 1 ? 1 : 0;
}

void ds_close_display(int32_t pid, int32_t display) {
    // The display to close travels as the object of the request, not as a DsNdisplay attribute.
    DsBeginRequest(DsMessageType::ChangeServer, pid, display);
    DsSetAttribute(DsNtype, kCloseDisplay);
    DsSendMessage();
}

void ds_set_keyboard_language(int32_t pid, int32_t window, int32_t language) {
    DsBeginRequest(DsMessageType::ChangeServer, pid, 0);
    DsSetAttribute(DsNtype, kKeyboardLanguage);
    DsSetAttribute(DsNdisplay, window);
    DsSetAttribute(DsNkeyboardLang, language);
    DsSendMessage();
}

int32_t ds_get_width(int32_t pid, int32_t window) {
    return event_size(pid, window, 0, "ds_get_width");
}

int32_t ds_get_height(int32_t pid, int32_t window) {
    return event_size(pid, window, 1, "ds_get_height");
}

int32_t ds_get_object_type(int32_t pid, int32_t window) {
    if (character_server()) return 0;
    DsBeginRequest(DsMessageType::GetObject, pid, window);
    DsSetAttribute(DsNobjectType, 0);
    DsSendMessage();
    // Flushed first, because ds_wait_reply holds the runtime until the client answers this very
    // request.
    DsFlush();
    return ds_wait_reply(pid) == 1 ? reply_number(pid, DsNobjectType) : 0;
}

int32_t ds_get_window_attrs(int32_t pid, int32_t window, std::span<const int32_t>& values) {
    // One buffer serves every process: `values` points into it, so a caller must copy what it
    // needs before the next call, even one for another process. When the result is 0 for want of a
    // reply, or -1, `values` is left as it was.
    static std::vector<int32_t> answer;
    const int32_t status = ds_await_reply(pid, *current_process(), [&] {
        if (character_server()) {
            DsBeginRequest(DsMessageType::GetWindow, pid, window);
            DsSetAttribute(DsNtype, 46);
            DsSendMessage();
            return;
        }
        // Asked before the next DsBeginRequest, because the link builds one request at a time and
        // this call sends one of its own. The answer decides which attributes are requested; the
        // zeros set below only name them.
        const int32_t type = ds_get_object_type(pid, window);
        DsBeginRequest(DsMessageType::GetObject, pid, window);
        DsSetAttribute(DsNparent, 0);
        DsSetAttribute(DsNobjectType, 0);
        const std::array<int32_t, 5> window_ids{DsNx, DsNy, DsNwidth, DsNheight, DsNborderWidth};
        const std::array<int32_t, 4> text_ids{DsNrow, DsNcolumn, DsNrows, DsNcolumns};
        if (type == kWindowObject) {
            for (const int32_t id : window_ids) DsSetAttribute(id, 0);
        } else {
            for (const int32_t id : text_ids) DsSetAttribute(id, 0);
        }
        DsSetAttribute(DsNbackground, 0);
        DsSetAttribute(DsNeventMask, 0);
        DsSendMessage();
    });
    if (status != 1) return 0;
    if (character_server()) {
        const ds_reply_slot* const slot = DsGetReply(pid);
        // A reply without DsNlongArray gives index -1 and so an empty answer with count 0.
        const int index = slot ? ds_attr_index(slot->attributes.entries, DsNlongArray, slot->count) : -1;
        const std::span<const int32_t> longs =
            index < 0 ? std::span<const int32_t>() : slot->attributes.entries[static_cast<size_t>(index)].longs();
        answer.assign(longs.begin(), longs.end());
        values = answer;
        return static_cast<int32_t>(answer.size());
    }
    // The type is read again from this reply, since the one found while sending is local to the
    // callback.
    const int32_t type = reply_number(pid, DsNobjectType);
    if (type != kTextObject && type != kWindowObject) return -1;
    answer.assign(kWindowValues, 0);
    answer[0] = reply_number(pid, DsNparent);
    if (type == kWindowObject) {
        const std::array<int32_t, 5> ids{DsNx, DsNy, DsNwidth, DsNheight, DsNborderWidth};
        for (size_t i = 0; i < ids.size(); ++i) answer[1 + i] = reply_number(pid, ids[i]);
    } else {
        // Column comes before row here, to match x before y in the window form. A text object at
        // column 10, row 5, with 80 columns and 24 rows fills answer[1] to answer[4] with 10, 5,
        // 80, 24, and answer[5], the border width of a window, stays 0.
        const std::array<int32_t, 4> ids{DsNcolumn, DsNrow, DsNcolumns, DsNrows};
        for (size_t i = 0; i < ids.size(); ++i) answer[1 + i] = reply_number(pid, ids[i]);
    }
    answer[6] = reply_number(pid, DsNbackground);
    answer[7] = reply_number(pid, DsNeventMask);
    values = answer;
    return static_cast<int32_t>(kWindowValues);
}

}  // namespace tarv
