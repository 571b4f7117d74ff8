#include "display/window_requests.h"

#include "display/codec.h"
#include "display/dispatch.h"
#include "display/main_windows.h"
#include "display/startup.h"
#include "display/waits.h"
#include "vm/process/process.h"

namespace tarv {
namespace {

using namespace ds_attr;

// The operations of ChangeWindow and ChangeCWindow, by their DsNtype.
enum WindowOperation : int32_t {
    kUpdate = 1,
    kClear = 2,
    kForeground = 5,
    kBackground = 6,
    kCursorOff = 7,
    kCursorOn = 8,
    kMoveCursor = 9,
    kBeep = 10,
    kCursorQuestion = 11,
    kClearToEnd = 13,
    kAttributeAdd = 14,
    kAttributeRemove = 15,
    kSetAttribute = 17,
    kReset = 19,
    kClearLinePart = 20,
    kMove = 24,
    kResize = 25,
    kScroll = 26,
    kNoScroll = 27,
    kSizeQuestion = 30,
    kMap = 33,
    kUnmap = 34,
    kLower = 35,
    kRaise = 36,
    kRefreshWhole = 37,
    kInputMode = 47,
};

// The DsNsetState values of ChangeObject.
enum ObjectState : int32_t {
    kStateMap = 1,
    kStateUnmap = 2,
    kStateRefreshWhole = 3,
    kStateRaise = 4,
    kStateLower = 5,
    kStateFieldObjects = 6,
    kStateUpdate = 11,
};

// The DsNtype of CreateCWindow.
enum WindowKind : int32_t { kTopWindow = 1, kSubWindow = 2, kFrameWindow = 3 };

constexpr int32_t kMarkOn = 1;
constexpr int32_t kMarkOff = 2;

bool character_server() {
    return ds_server_type() == kDsServerKa;
}

void send_state(int32_t pid, int32_t window, int32_t operation, int32_t state) {
    if (character_server()) {
        DsBeginRequest(DsMessageType::ChangeWindow, pid, window);
        DsSetAttribute(DsNtype, operation);
    } else {
        DsBeginRequest(DsMessageType::ChangeObject, pid, window);
        DsSetAttribute(DsNsetState, state);
    }
    DsSendMessage();
}

void begin_change(int32_t pid, int32_t window, int32_t operation) {
    DsBeginRequest(DsMessageType::ChangeCWindow, pid, window);
    DsSetAttribute(DsNtype, operation);
}

void change(int32_t pid, int32_t window, int32_t operation) {
    begin_change(pid, window, operation);
    DsSendMessage();
}

/// A change that carries one attribute.
void change_with(int32_t pid, int32_t window, int32_t operation, int32_t id, int32_t value) {
    begin_change(pid, window, operation);
    DsSetAttribute(id, value);
    DsSendMessage();
}

void change_flushed(int32_t pid, int32_t window, int32_t operation) {
    change(pid, window, operation);
    DsFlush();
}

int32_t reply_number(int32_t pid, int32_t id) {
    DsAttributeValue value;
    ds_reply_attr_value(pid, id, value);
    return value.number;
}

void send_question(int32_t pid, int32_t window, int32_t operation) {
    DsBeginRequest(DsMessageType::GetCWindow, pid, window);
    DsSetAttribute(DsNtype, operation);
    DsSendMessage();
}

/// A question by the waiting protocol that is sent only while the process does not carry `held`.
int32_t ask(int32_t pid, int32_t window, int32_t operation, uint32_t held) {
    mir_process& process = *current_process();
    return ds_await_reply(pid, process, [&] {
        if (!(process.cpu.flags & held)) send_question(pid, window, operation);
    });
}

}  // namespace

bool ds_field_objects_on() {
    return (ds_startup().server_flags & kDsFieldObjects) != 0;
}

void ds_map_window(int32_t pid, int32_t window) {
    send_state(pid, window, kMap, kStateMap);
}

void ds_unmap_window(int32_t pid, int32_t window) {
    send_state(pid, window, kUnmap, kStateUnmap);
}

void ds_raise_window(int32_t pid, int32_t window) {
    send_state(pid, window, kRaise, kStateRaise);
}

void ds_lower_window(int32_t pid, int32_t window) {
    send_state(pid, window, kLower, kStateLower);
}

void ds_update_window(int32_t pid, int32_t window) {
    send_state(pid, window, kUpdate, kStateUpdate);
    DsFlush();
}

void ds_refresh_window(int32_t pid, int32_t window, int32_t mode) {
    send_state(pid, window, mode, mode == kRefreshWhole ? kStateRefreshWhole : kStateUpdate);
    if (!character_server() && mode == kUpdate && ds_field_objects_on()) {
        DsBeginRequest(DsMessageType::ChangeObject, pid, window);
        DsSetAttribute(DsNsetState, kStateFieldObjects);
        DsSendMessage();
    }
    DsFlush();
}

int32_t ds_create_window(int32_t pid, int32_t parent, int32_t rows, int32_t columns, int32_t row, int32_t column,
                         int32_t foreground, int32_t background) {
    const int32_t id = ds_next_object_id();
    DsBeginRequest(DsMessageType::CreateCWindow, pid, id);
    DsSetAttribute(DsNparent, parent);
    DsSetAttribute(DsNtype, kTopWindow);
    DsSetAttribute(DsNcolumn, column);
    DsSetAttribute(DsNrow, row);
    DsSetAttribute(DsNcolumns, columns);
    DsSetAttribute(DsNrows, rows);
    DsSetAttribute(DsNforeground, foreground);
    DsSetAttribute(DsNbackground, background);
    DsSendMessage();
    return id;
}

int32_t ds_create_sub_window(int32_t pid, int32_t parent, int32_t context, int32_t rows, int32_t columns, int32_t row,
                             int32_t column) {
    const int32_t id = ds_next_object_id();
    DsBeginRequest(DsMessageType::CreateCWindow, pid, id);
    DsSetAttribute(DsNparent, parent);
    DsSetAttribute(DsNcontext, context);
    DsSetAttribute(DsNtype, kSubWindow);
    DsSetAttribute(DsNcolumn, column);
    DsSetAttribute(DsNrow, row);
    DsSetAttribute(DsNcolumns, columns);
    DsSetAttribute(DsNrows, rows);
    DsSetAttribute(DsNborderWidth, 0);
    DsSendMessage();
    return id;
}

int32_t ds_create_frame_window(int32_t pid, int32_t parent, int32_t context, int32_t rows, int32_t columns, int32_t row,
                               int32_t column, int32_t y, int32_t x) {
    const int32_t id = ds_next_object_id();
    DsBeginRequest(DsMessageType::CreateCWindow, pid, id);
    DsSetAttribute(DsNparent, parent);
    DsSetAttribute(DsNcontext, context);
    DsSetAttribute(DsNtype, kFrameWindow);
    DsSetAttribute(DsNcolumn, column);
    DsSetAttribute(DsNrow, row);
    DsSetAttribute(DsNcolumns, columns);
    DsSetAttribute(DsNrows, rows);
    DsSetAttribute(DsNx, x);
    DsSetAttribute(DsNy, y);
    DsSetAttribute(DsNborderWidth, 0);
    DsSendMessage();
    return id;
}

void ds_clear_window(int32_t pid, int32_t window, int32_t column, int32_t row, int32_t columns, int32_t rows) {
    begin_change(pid, window, kClear);
    DsSetAttribute(DsNrow, row);
    DsSetAttribute(DsNcolumn, column);
    DsSetAttribute(DsNrows, rows);
    DsSetAttribute(DsNcolumns, columns);
    DsSendMessage();
}

void ds_set_foreground(int32_t pid, int32_t window, int32_t colour) {
    change_with(pid, window, kForeground, DsNforeground, colour);
}

void ds_set_background(int32_t pid, int32_t window, int32_t colour) {
    change_with(pid, window, kBackground, DsNbackground, colour);
}

void ds_cursor_off(int32_t pid, int32_t window) {
    change_flushed(pid, window, kCursorOff);
}

void ds_cursor_on(int32_t pid, int32_t window) {
    change_flushed(pid, window, kCursorOn);
}

void ds_move_cursor(int32_t pid, int32_t window, int32_t row, int32_t column) {
    begin_change(pid, window, kMoveCursor);
    DsSetAttribute(DsNrow, row);
    DsSetAttribute(DsNcolumn, column);
    DsSendMessage();
}

void ds_beep(int32_t pid, int32_t window) {
    change(pid, window, kBeep);
}

void ds_clear_to_end(int32_t pid, int32_t window) {
    change(pid, window, kClearToEnd);
}

void ds_attribute_add(int32_t pid, int32_t window, int32_t attribute) {
    change_with(pid, window, kAttributeAdd, DsNattribute, attribute);
}

void ds_attribute_remove(int32_t pid, int32_t window, int32_t attribute) {
    change_with(pid, window, kAttributeRemove, DsNattribute, attribute);
}

void ds_set_attribute(int32_t pid, int32_t window, int32_t attribute) {
    change_with(pid, window, kSetAttribute, DsNattribute, attribute);
}

void ds_window_reset(int32_t pid, int32_t window) {
    change(pid, window, kReset);
}

void ds_clear_line_part(int32_t pid, int32_t window, int32_t row, int32_t column, int32_t columns, int32_t attribute,
                        int32_t mode) {
    begin_change(pid, window, kClearLinePart);
    DsSetAttribute(DsNrow, row);
    DsSetAttribute(DsNcolumn, column);
    DsSetAttribute(DsNcolumns, columns);
    DsSetAttribute(DsNmode, mode);
    DsSetAttribute(DsNattribute, attribute);
    DsSendMessage();
}

void ds_clear_attr_on(int32_t pid, int32_t window, int32_t row, int32_t column, int32_t columns, int32_t attribute) {
    ds_clear_line_part(pid, window, row, column, columns, attribute, kMarkOn);
}

void ds_clear_attr_off(int32_t pid, int32_t window, int32_t row, int32_t column, int32_t columns, int32_t attribute) {
    ds_clear_line_part(pid, window, row, column, columns, attribute, kMarkOff);
}

void ds_move_window(int32_t pid, int32_t window, int32_t row, int32_t column) {
    begin_change(pid, window, kMove);
    DsSetAttribute(DsNrow, row);
    DsSetAttribute(DsNcolumn, column);
    DsSendMessage();
    DsFlush();
}

void ds_resize_window(int32_t pid, int32_t window, int32_t rows, int32_t columns) {
    begin_change(pid, window, kResize);
    DsSetAttribute(DsNrows, rows);
    DsSetAttribute(DsNcolumns, columns);
    DsSendMessage();
    DsFlush();
}

void ds_scroll_window(int32_t pid, int32_t window) {
    change(pid, window, kScroll);
}

void ds_no_scroll(int32_t pid, int32_t window) {
    change(pid, window, kNoScroll);
}

void ds_set_input_mode(int32_t pid, int32_t window, DsInputMode mode) {
    begin_change(pid, window, kInputMode);
    DsSetAttribute(DsNmode, static_cast<int32_t>(mode));
    DsSendMessage();
    DsFlush();
}

int32_t ds_data_input(int32_t pid, int32_t window, int32_t& row, int32_t& column) {
    send_question(pid, window, kCursorQuestion);
    DsFlush();
    const int32_t status = ds_wait_reply(pid);
    if (status != 1) return -1;
    row = reply_number(pid, DsNrow);
    column = reply_number(pid, DsNcolumn);
    return 1;
}

int32_t ds_get_cursor(int32_t pid, int32_t window, int32_t& row, int32_t& column) {
    const int32_t status = ask(pid, window, kCursorQuestion, kDsWaitField);
    if (status != 1) return status;
    row = reply_number(pid, DsNrow);
    column = reply_number(pid, DsNcolumn);
    return 1;
}

int32_t ds_window_size(int32_t pid, int32_t window, int32_t& rows, int32_t& columns) {
    const int32_t status = ask(pid, window, kSizeQuestion, kDsWaitDs);
    if (status != 1) return status;
    rows = reply_number(pid, DsNrows);
    columns = reply_number(pid, DsNcolumns);
    return 1;
}

}  // namespace tarv
