/*
 * Turns drawing, printing and bar operations into requests to the client. Each sender begins a
 * request for a process and an object, adds its attributes and hands it to DsSendMessage, which
 * leaves it to a later flush. Only ds_print_string_gen and ds_aux_open flush by themselves, and
 * only ds_aux_open waits for an answer. Bars get their id on this side, so they can be used in
 * further requests at once.
 */
#include "display/drawing_requests.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "display/codec.h"
#include "display/dispatch.h"
#include "display/main_windows.h"
#include "display/waits.h"
#include "util/bytes.h"

namespace tarv {
namespace {

using namespace ds_attr;

// The DsNtype of DrawCPrim.
constexpr int32_t kDrawBox = 5;
// Shares DsNtype with kDrawBox; the type decides which other attributes the request carries.
constexpr int32_t kDrawCodeFeature = 20;

// The DsNtype of PrintAux.
enum AuxOperation : int32_t { kAuxOpen = 1, kAuxPrint = 2, kAuxClose = 3 };

constexpr int32_t kBarObject = 25;
constexpr int32_t kButtonObject = 26;

// Includes the closing NUL, so at most 5119 characters of formatted text are sent.
constexpr size_t kPrintfCapacity = 5120;

/// A form text's attribute is sent in the high byte of the word.
constexpr int32_t kFormTextAttributeShift = 8;

int32_t data_length(std::string_view data) {
    return static_cast<int32_t>(data.size());
}

void send_aux(int32_t pid, int32_t window, int32_t operation) {
    DsBeginRequest(DsMessageType::PrintAux, pid, window);
    DsSetAttribute(DsNtype, operation);
    DsSendMessage();
}

}  // namespace

void ds_draw_box(int32_t pid, int32_t window, int32_t x, int32_t y, int32_t width, int32_t height, int32_t attribute) {
    DsBeginRequest(DsMessageType::DrawCPrim, pid, window);
    DsSetAttribute(DsNtype, kDrawBox);
    DsSetAttribute(DsNx, x);
    DsSetAttribute(DsNy, y);
    DsSetAttribute(DsNwidth, width);
    DsSetAttribute(DsNheight, height);
    DsSetAttribute(DsNattribute, attribute);
    DsSendMessage();
}

void ds_draw_code_feature(int32_t pid, int32_t window, int32_t feature, int32_t attribute) {
    DsBeginRequest(DsMessageType::DrawCPrim, pid, window);
    DsSetAttribute(DsNtype, kDrawCodeFeature);
    DsSetAttribute(DsNcodeFeature, feature);
    DsSetAttribute(DsNattribute, attribute);
    DsSendMessage();
}

// The data goes with its length, so it may hold NUL bytes and needs no terminator. ds_print_string
// differs: its text goes as a C string and ends at the first NUL.
void ds_print_data(int32_t pid, int32_t window, std::string_view data) {
    DsBeginRequest(DsMessageType::PrintPrimitive, pid, window);
    DsSetAttribute(DsNdata, data.data(), data_length(data));
    DsSendMessage();
}

int ds_printf(int32_t pid, int32_t window, const char* format, ...) {
    char text[kPrintfCapacity];
    va_list arguments;
    va_start(arguments, format);
    const int count = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (count < 0) return count;
    // vsnprintf returns the length the full text would have had. At 5119 everything fits and 5119
    // is returned; at 6000 the first 5119 characters are sent and -6000 is returned. A formatting
    // error also returns a negative number, but sends nothing.
    const bool cut = static_cast<size_t>(count) >= sizeof text;
    ds_print_data(pid, window, std::string_view(text, cut ? sizeof text - 1 : static_cast<size_t>(count)));
    return cut ? -count : count;
}

void ds_print_blank(int32_t pid, int32_t window, char fill, int32_t count) {
    // Also keeps a negative count from becoming a huge size in the conversion below.
    if (count < 1) return;
    const std::string blanks(static_cast<size_t>(count), fill);
    ds_print_data(pid, window, blanks);
}

void ds_print_string(int32_t pid, int32_t window, int32_t x, int32_t y, int32_t attribute, std::string_view text) {
    // The copy supplies the terminating NUL that a string_view need not have, and lives until the
    // request is sent.
    const std::string string(text);
    DsBeginRequest(DsMessageType::PrintString, pid, window);
    DsSetAttribute(DsNx, x);
    DsSetAttribute(DsNy, y);
    DsSetAttribute(DsNattribute, attribute);
    DsSetAttribute(DsNstring, string.c_str());
    DsSendMessage();
}

// Each record is column, row, attribute and length, one byte each, then the text. A length of 0
// ends the list; its other three bytes are still read. Returns true only if that end was met. When
// the data runs out first, the strings already sent stay sent and are flushed all the same.
bool ds_print_string_gen(int32_t pid, int32_t window, ByteReader& records) {
    bool ended = false;
    while (true) {
        // Separate statements fix the order of the reads; as arguments of one call they could be
        // evaluated in any order.
        const auto column = records.read<uint8_t>();
        const auto row = records.read<uint8_t>();
        const auto attribute = records.read<uint8_t>();
        const auto length = records.read<uint8_t>();
        if (!records.ok()) break;
        if (length == 0) {
            ended = true;
            break;
        }
        const std::string_view text = records.bytes(length);
        if (!records.ok()) break;
        // The attribute byte moves up by eight bits: 0x07 is sent as 0x0700.
        ds_print_string(pid, window, column, row, attribute << kFormTextAttributeShift, text);
    }
    DsFlush();
    return ended;
}

// Walks the same records as ds_print_string_gen without sending anything, and stops behind the end
// record. A record with a text of 5 bytes takes 9 bytes: 3 skipped, 1 for the length, 5 skipped.
// False means the data ended before a length of 0.
bool gen_read_record(ByteReader& records) {
    while (true) {
        records.skip(3);
        const auto length = records.read<uint8_t>();
        if (!records.ok()) return false;
        if (length == 0) return true;
        records.skip(length);
        if (!records.ok()) return false;
    }
}

int32_t ds_aux_open(int32_t pid, int32_t window) {
    send_aux(pid, window, kAuxOpen);
    // Without this flush the request could still be in the buffer while the runtime waits for its
    // answer.
    DsFlush();
    // An error reply gives -1; otherwise the result is the DsNtype of the reply, not of the
    // request.
    if (ds_wait_reply(pid) != 1) return -1;
    DsAttributeValue value;
    ds_reply_attr_value(pid, DsNtype, value);
    return value.number;
}

void ds_aux_print(int32_t pid, int32_t window, std::string_view text, int32_t size, int32_t mode) {
    const std::string string(text);
    DsBeginRequest(DsMessageType::PrintAux, pid, window);
    DsSetAttribute(DsNtype, kAuxPrint);
    DsSetAttribute(DsNstring, string.c_str());
    DsSetAttribute(DsNsize, size);
    DsSetAttribute(DsNmode, mode);
    DsSendMessage();
}

void ds_aux_close(int32_t pid, int32_t window) {
    send_aux(pid, window, kAuxClose);
}

int32_t ds_create_bar(int32_t pid, int32_t parent, int32_t attribute) {
    // Taken from the link's own counter, so no reply is needed and the id is returned before the
    // client has seen the request.
    const int32_t id = ds_next_object_id();
    DsBeginRequest(DsMessageType::CreateObject, pid, id);
    DsSetAttribute(DsNobjectType, kBarObject);
    DsSetAttribute(DsNparent, parent);
    DsSetAttribute(DsNattribute, attribute);
    DsSendMessage();
    return id;
}

void ds_destroy_bar(int32_t pid, int32_t bar) {
    DsBeginRequest(DsMessageType::DestroyObject, pid, bar);
    DsSendMessage();
}

void ds_change_bar_attr(int32_t pid, int32_t bar, int32_t attribute) {
    DsBeginRequest(DsMessageType::ChangeObject, pid, bar);
    DsSetAttribute(DsNattribute, attribute);
    DsSendMessage();
}

void ds_create_bar_button(int32_t pid, int32_t bar, int32_t item, std::string_view label, int32_t attribute) {
    const std::string name(label);
    DsBeginRequest(DsMessageType::CreateSubObject, pid, item);
    DsSetAttribute(DsNparent, bar);
    DsSetAttribute(DsNobjectType, kButtonObject);
    DsSetAttribute(DsNname, name.c_str());
    DsSetAttribute(DsNattribute, attribute);
    // The item number goes out twice: as the id of the sub-object, by which later changes and
    // ds_destroy_bar_item name the button, and as its return value.
    DsSetAttribute(DsNreturnValue, item);
    DsSendMessage();
}

// A sub-object is named together with its parent, as sub-object ids are handed out separately from
// the link's object ids.
void ds_change_sub_object_attr(int32_t pid, int32_t parent, int32_t sub_object, int32_t attribute) {
    DsBeginRequest(DsMessageType::ChangeSubObject, pid, sub_object);
    DsSetAttribute(DsNparent, parent);
    DsSetAttribute(DsNattribute, attribute);
    DsSendMessage();
}

void ds_change_bar_item_attr(int32_t pid, int32_t bar, int32_t item, int32_t attribute) {
    ds_change_sub_object_attr(pid, bar, item, attribute);
}

void ds_destroy_bar_item(int32_t pid, int32_t bar, int32_t item) {
    // The request names the item, and the bar goes along as DsNparent; ds_destroy_bar names the
    // bar itself and needs no parent.
    DsBeginRequest(DsMessageType::DestroySubObject, pid, item);
    DsSetAttribute(DsNparent, bar);
    DsSendMessage();
}

}  // namespace tarv
