#include "display/main_windows.h"

#include <algorithm>
#include <array>
#include <vector>

#include "display/codec.h"
#include "display/dispatch.h"
#include "display/link.h"
#include "display/startup.h"
#include "display/waits.h"
#include "text/locale.h"
#include "vm/process/process.h"

namespace tarv {
namespace {

using namespace ds_attr;

constexpr int32_t kCharacterMode = 1;
constexpr int32_t kLastStatusField = 4;

// The operations of the type 2 dialect, as its DsNtype says.
constexpr int32_t kRebuild = 1;
constexpr int32_t kDumpScreen = 23;
constexpr int32_t kSetSize = 25;
constexpr int32_t kGetSize = 30;
constexpr int32_t kSetMode = 38;
constexpr int32_t kGetMode = 39;
constexpr int32_t kSetTitle = 42;
constexpr int32_t kGrab = 43;
constexpr int32_t kChangeOn = 44;
constexpr int32_t kChangeOff = 45;
constexpr int32_t kGetAttributes = 46;
constexpr int32_t kGetWindowMain = 21;

// The DsNsetState of a rebuild in the object dialect.
constexpr int32_t kRebuildWhole = 13;
constexpr int32_t kRebuildChanged = 12;

constexpr std::array<int32_t, 17> kWindowAttributes = {
    DsNmode,     DsNflags,      DsNbackground, DsNprocessGroup, DsNrows,    DsNcolumns,
    DsNminRows,  DsNminColumns, DsNmaxRows,    DsNmaxColumns,   DsNwidth,   DsNheight,
    DsNminWidth, DsNminHeight,  DsNmaxWidth,   DsNmaxHeight,    DsNdisplay,
};

struct SizeAttribute {
    int32_t flag;
    int32_t character_mode;
    int32_t other_modes;
};
constexpr SizeAttribute kWidths[] = {
    {0x80, DsNcolumns, DsNwidth}, {0x20, DsNmaxColumns, DsNmaxWidth}, {0x08, DsNminColumns, DsNminWidth}};
constexpr SizeAttribute kHeights[] = {
    {0x100, DsNrows, DsNheight}, {0x40, DsNmaxRows, DsNmaxHeight}, {0x10, DsNminRows, DsNminHeight}};

int32_t size_attribute(std::span<const SizeAttribute> group, int32_t mode, int32_t flags) {
    for (const SizeAttribute& row : group) {
        if (flags & row.flag) return mode == kCharacterMode ? row.character_mode : row.other_modes;
    }
    return 0;
}

bool main_window_dialect() {
    return ds_server_type() == kDsServerKa;
}

enum class Operation { kCreate, kChange, kGet };

void begin(Operation operation, int32_t pid, int32_t object) {
    static constexpr DsMessageType kMainWindow[] = {DsMessageType::CreateMainWindow, DsMessageType::ChangeMainWindow,
                                                    DsMessageType::GetMainWindow};
    static constexpr DsMessageType kObject[] = {DsMessageType::CreateObject, DsMessageType::ChangeObject,
                                                DsMessageType::GetObject};
    const auto index = static_cast<size_t>(operation);
    DsBeginRequest(main_window_dialect() ? kMainWindow[index] : kObject[index], pid, object);
}

/// A request of the type 2 dialect begins with its operation.
void begin_type2(Operation operation, int32_t pid, int32_t window, int32_t type) {
    begin(operation, pid, window);
    DsSetAttribute(DsNtype, type);
}

int32_t reply_number(int32_t pid, int32_t id) {
    DsAttributeValue value;
    ds_reply_attr_value(pid, id, value);
    return value.number;
}

void send_size_request(int32_t pid, int32_t window, int32_t flags, int32_t mode) {
    if (main_window_dialect()) {
        begin_type2(Operation::kGet, pid, window, kGetSize);
        DsSetAttribute(DsNflags, flags);
    } else {
        begin(Operation::kGet, pid, window);
        if (const int32_t width = ds_mwindow_width_attr(mode, flags)) DsSetAttribute(width, 0);
        if (const int32_t height = ds_mwindow_height_attr(mode, flags)) DsSetAttribute(height, 0);
        DsSetAttribute(DsNflags, 0);
        DsSetAttribute(DsNmode, 0);
    }
    DsSendMessage();
    DsFlush();
}

void read_size_reply(int32_t pid, int32_t& flags, int32_t& width, int32_t& height) {
    if (main_window_dialect()) {
        width = reply_number(pid, DsNwidth);
        height = reply_number(pid, DsNheight);
    } else {
        const int32_t mode = reply_number(pid, DsNmode);
        const int32_t width_attribute = ds_mwindow_width_attr(mode, flags);
        const int32_t height_attribute = ds_mwindow_height_attr(mode, flags);
        width = width_attribute ? reply_number(pid, width_attribute) : 0;
        height = height_attribute ? reply_number(pid, height_attribute) : 0;
    }
    flags = reply_number(pid, DsNflags);
}

/// The mode that a size request of the object dialect needs first; nothing when it cannot be read.
std::optional<int32_t> mode_for_size(int32_t pid, int32_t window) {
    if (main_window_dialect()) return 0;
    int32_t mode = 0;
    if (ds_get_main_window_mode_sync(pid, window, mode) != 1) return std::nullopt;
    return mode;
}

}  // namespace

int32_t ds_next_object_id() {
    return ds_link().next_object_id++;
}

int32_t ds_mwindow_width_attr(int32_t mode, int32_t flags) {
    return size_attribute(kWidths, mode, flags);
}

int32_t ds_mwindow_height_attr(int32_t mode, int32_t flags) {
    return size_attribute(kHeights, mode, flags);
}

int32_t ds_create_main_window(int32_t pid, int32_t group, std::string_view title, int32_t mode, int32_t flags,
                              const ds_mwindow_geometry* placement) {
    const int32_t window = ds_next_object_id();
    const std::string text(title);
    begin(Operation::kCreate, pid, window);
    if (!main_window_dialect()) DsSetAttribute(DsNobjectType, DsCmwindow);
    if (placement && placement->position) {
        DsSetAttribute(DsNx, placement->position->first);
        DsSetAttribute(DsNy, placement->position->second);
    }
    DsSetAttribute(DsNiconic, placement ? placement->iconic : 0);
    DsSetAttribute(DsNtitle, text.c_str());
    DsSetAttribute(DsNmode, mode);
    DsSetAttribute(DsNflags, flags);
    DsSetAttribute(DsNdisplay, placement ? placement->display : 0);
    DsSetAttribute(DsNprocessGroup, group);
    DsSendMessage();
    return window;
}

int ds_rebuild_main_window(int32_t pid, int32_t window, int32_t flag) {
    if (main_window_dialect()) {
        begin_type2(Operation::kChange, pid, window, kRebuild);
        DsSetAttribute(DsNattribute, flag);
    } else {
        begin(Operation::kChange, pid, window);
        DsSetAttribute(DsNsetState, flag ? kRebuildWhole : kRebuildChanged);
    }
    DsSendMessage();
    return ds_flush();
}

void ds_grab_main_window(int32_t pid, int32_t window, int32_t group) {
    main_window_dialect() ? begin_type2(Operation::kChange, pid, window, kGrab)
                          : begin(Operation::kChange, pid, window);
    DsSetAttribute(DsNprocessGroup, group);
    DsSendMessage();
}

void ds_set_main_window_size(int32_t pid, int32_t window, int32_t flags, int32_t width, int32_t height) {
    if (main_window_dialect()) {
        begin_type2(Operation::kChange, pid, window, kSetSize);
        DsSetAttribute(DsNflags, flags);
        DsSetAttribute(DsNwidth, width);
        DsSetAttribute(DsNheight, height);
        DsSendMessage();
        return;
    }
    int32_t mode = 0;
    if (ds_get_main_window_mode_sync(pid, window, mode) != 1) return;
    begin(Operation::kChange, pid, window);
    if (const int32_t attribute = ds_mwindow_width_attr(mode, flags)) DsSetAttribute(attribute, width);
    if (const int32_t attribute = ds_mwindow_height_attr(mode, flags)) DsSetAttribute(attribute, height);
    DsSendMessage();
}

int ds_set_main_window_mode(int32_t pid, int32_t window, int32_t mode, int32_t flags) {
    main_window_dialect() ? begin_type2(Operation::kChange, pid, window, kSetMode)
                          : begin(Operation::kChange, pid, window);
    DsSetAttribute(DsNmode, mode);
    DsSetAttribute(DsNflags, flags);
    DsSendMessage();
    return ds_flush();
}

void ds_set_main_window_title(int32_t pid, int32_t window, std::string_view title) {
    const std::string text(title);
    main_window_dialect() ? begin_type2(Operation::kChange, pid, window, kSetTitle)
                          : begin(Operation::kChange, pid, window);
    DsSetAttribute(DsNtitle, text.c_str());
    DsSendMessage();
}

void ds_change_main_window(int32_t pid, int32_t window, bool flag) {
    if (!main_window_dialect()) return;
    begin_type2(Operation::kChange, pid, window, flag ? kChangeOn : kChangeOff);
    DsSendMessage();
    ds_flush();
}

void ds_set_status_field(int32_t pid, int32_t window, int32_t field, std::string_view text) {
    const std::string status(text);
    DsBeginRequest(DsMessageType::SetStatusField, pid, window);
    DsSetAttribute(DsNfieldNumber, TSSlocale_is_bidi() ? kLastStatusField - field : field);
    DsSetAttribute(DsNstring, status.c_str());
    DsSendMessage();
}

int32_t ds_get_window_main(int32_t pid, int32_t window) {
    mir_process& process = *current_process();
    const int32_t status = ds_await_reply(pid, process, [&] {
        if (main_window_dialect()) {
            begin_type2(Operation::kGet, pid, window, kGetWindowMain);
        } else {
            begin(Operation::kGet, pid, window);
            DsSetAttribute(DsNwindow, 0);
        }
        DsSendMessage();
    });
    if (status != 1) return 0;
    return reply_number(pid, main_window_dialect() ? DsNobject : DsNwindow);
}

int ds_get_main_window_mode(int32_t pid, int32_t window, int32_t& mode, int32_t& flags) {
    const int32_t status = ds_await_reply(pid, *current_process(), [&] {
        if (main_window_dialect()) {
            begin_type2(Operation::kGet, pid, window, kGetMode);
        } else {
            begin(Operation::kGet, pid, window);
            DsSetAttribute(DsNmode, 0);
            DsSetAttribute(DsNflags, 0);
        }
        DsSendMessage();
    });
    if (status != 1) return status;
    mode = reply_number(pid, DsNmode);
    flags = reply_number(pid, DsNflags);
    return 1;
}

int ds_get_main_window_mode_sync(int32_t pid, int32_t window, int32_t& mode) {
    if (main_window_dialect()) {
        begin_type2(Operation::kGet, pid, window, kGetMode);
    } else {
        begin(Operation::kGet, pid, window);
        DsSetAttribute(DsNmode, 0);
    }
    DsSendMessage();
    DsFlush();
    if (ds_wait_reply(pid) != 1) return -1;
    mode = reply_number(pid, DsNmode);
    return 1;
}

int ds_get_main_window_size(int32_t pid, int32_t window, int32_t& flags, int32_t& width, int32_t& height) {
    mir_process& process = *current_process();
    std::optional<int32_t> mode = 0;
    if (!(process.cpu.flags & CPU_RE_ENTRY)) mode = mode_for_size(pid, window);
    if (!mode) return -1;
    const int32_t status = ds_await_reply(pid, process, [&] { send_size_request(pid, window, flags, *mode); });
    if (status != 1) return status;
    read_size_reply(pid, flags, width, height);
    return 1;
}

int ds_get_main_window_flags(int32_t pid, int32_t window, int32_t& flags, int32_t& width, int32_t& height) {
    const std::optional<int32_t> mode = mode_for_size(pid, window);
    if (!mode) return -1;
    send_size_request(pid, window, flags, *mode);
    if (ds_wait_reply(pid) != 1) return -1;
    read_size_reply(pid, flags, width, height);
    return 0;
}

int ds_get_main_window_attrs(int32_t pid, int32_t window, std::span<const int32_t>& values) {
    static std::array<int32_t, kWindowAttributes.size()> answer;
    static std::vector<int32_t> long_array;
    const int32_t status = ds_await_reply(pid, *current_process(), [&] {
        if (main_window_dialect()) {
            begin_type2(Operation::kGet, pid, window, kGetAttributes);
        } else {
            begin(Operation::kGet, pid, window);
            for (const int32_t id : kWindowAttributes) DsSetAttribute(id, 0);
        }
        DsSendMessage();
    });
    if (status != 1) return 0;
    if (main_window_dialect()) {
        const ds_reply_slot* const slot = DsGetReply(pid);
        const int index = slot ? ds_attr_index(slot->attributes.entries, DsNlongArray, slot->attributes.count) : -1;
        const std::span<const int32_t> longs =
            index < 0 ? std::span<const int32_t>() : slot->attributes.entries[index].longs();
        long_array.assign(longs.begin(), longs.end());
        values = long_array;
        return 1;
    }
    for (size_t i = 0; i < kWindowAttributes.size(); ++i) answer[i] = reply_number(pid, kWindowAttributes[i]);
    values = answer;
    return 1;
}

int ds_dump_screen(int32_t pid, int32_t window, int32_t object, std::string& data, int32_t size, int32_t& rows,
                   int32_t& columns) {
    data.clear();
    rows = columns = 0;
    if (main_window_dialect()) {
        begin_type2(Operation::kGet, pid, window, kDumpScreen);
        DsSetAttribute(DsNobject, object);
        DsSetAttribute(DsNsize, size);
    } else {
        static const char kEmpty[1] = {};
        begin(Operation::kGet, pid, window);
        DsSetAttribute(DsNdata, kEmpty, 0);
        DsSetAttribute(DsNwindow, object);
        DsSetAttribute(DsNsize, size);
    }
    DsSendMessage();
    DsFlush();
    if (ds_wait_reply(pid) != 1) return 0;
    const ds_reply_slot* const slot = DsGetReply(pid);
    const int index = slot ? ds_attr_index(slot->attributes.entries, DsNdata, slot->attributes.count) : -1;
    rows = reply_number(pid, DsNrows);
    columns = reply_number(pid, DsNcolumns);
    if (index < 0) return 0;
    // No more than the caller asked for, whatever the client sends.
    const std::span<const uint8_t> bytes = slot->attributes.entries[index].bytes();
    data.assign(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), std::max(size, 0)));
    return 1;
}

}  // namespace tarv
