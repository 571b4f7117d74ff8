/*
 * Builds the debugger's panes on the screen and keeps a page of source text, its '>' marker and
 * its cursor line in step with a DebugRecord. debug_windows_create loads the user's layout and
 * makes the command pane; the source pane normally follows when debug_object_load reads a first
 * source. debug_show_line and debug_move_cursor_line then choose the page's first line, and
 * debug_draw_page and debug_draw_line paint it. The record is the shared state: window handles,
 * where 0 means none, pane geometry and the paging limits from set_paging. With a remote record or
 * no screen there are no windows, and the drawing functions at most update the record.
 */
#include "debug/debugger/source_view.h"

#include <cstdio>

#include "debug/debugger/breakpoints.h"
#include "debug/debugger/debugger.h"
#include "debug/debugger/entries.h"
#include "debug/debugger/messages.h"
#include "env/files/directories.h"
#include "env/files/file_operations.h"
#include "env/users/user_record.h"
#include "text/wide_string.h"
#include "text/width.h"
#include "util/calendar.h"
#include "util/strings.h"
#include "vm/messages.h"
#include "vm/objects/instance.h"
#include "vm/settings.h"

namespace tarv::debugger {
namespace {

using Button = DebuggerScreen::Button;

constexpr int32_t kDefaultFrameLines = 37, kDefaultStackLines = 20, kDefaultColumns = 90, kDefaultSplit = 11;
// Panes inside the process's current window start at column 80 and are 52 wide, so they end at
// column 132. The command pane's 11 rows (kDefaultSplit) and the 12 source rows below it take 23
// rows in all.
constexpr int32_t kEmbeddedColumn = 80, kEmbeddedColumns = 52, kEmbeddedSourceRows = 12;
constexpr int32_t kObjectModeColumns = 80;
constexpr size_t kLayoutLineLength = 256;
constexpr size_t kMaxLineCharacters = 1022;
// Codes for DebuggerScreen::change_window. kLineHighlight goes with the five values that
// debug_move_cursor_line builds.
constexpr int32_t kResetWindow = 19, kLineHighlight = 20, kScrolling = 26;
constexpr int32_t kHighlightAttribute = 1024;
constexpr char kHighlightOn = '\x8f', kHighlightOff = '\x8b';
// Printed with the cursor at row 0 to shift the whole source page by one row, so that only the row
// that comes free has to be drawn.
constexpr std::string_view kInsertLine = "\x1b\x17\x01", kDeleteLine = "\x1b\x18";
// Subtracted from a screen column to get a cell of the source text. The marker, a four-digit line
// number and ": " take seven columns, and debug_word_at counts column 8 as the first cell of the
// text.
constexpr int32_t kMarkerColumns = 8;
constexpr size_t kMaxWord = 255;
constexpr size_t kMaxSourcePath = 511;

// May be null, so code that dereferences it relies on a has_windows or null check made earlier,
// either by itself or by its caller.
DebuggerScreen* screen() {
    return the_debugger().screen;
}

// The precondition for every use of the panes. A remote record counts as having none even when the
// debugger has a screen.
bool has_windows(const DebugRecord& record) {
    return screen() && !record.remote();
}

// Built once, on the first call, so mr_text is not asked for the labels again. Each entry pairs a
// command code with its label.
const std::array<Button, 12>& command_buttons() {
    static const std::array<Button, 12> buttons = {{
        {6, mr_text(MR_DBG_QUIT_BUT)},
        {1, mr_text(MR_DBG_CONTINUE_BUT)},
        {2148, "Break"},
        {3, mr_text(MR_DBG_NEXT_BUT)},
        {2, mr_text(MR_DBG_STEP_BUT)},
        {4, mr_text(MR_DBG_RETURN_BUT)},
        {8, mr_text(MR_DBG_STATUS_BUT)},
        {11, mr_text(MR_DBG_STACK_BUT)},
        {5, mr_text(MR_DBG_BACK_BUT)},
        {15, "Split+5"},
        {16, "Split-5"},
        {7, mr_text(MR_DBG_HELP_BUT)},
    }};
    return buttons;
}

struct Pane {
    int32_t strip = 0, frame = 0, text = 0;
};

/// A strip of two rows, a boxed frame below it and the text window inside the frame.
Pane make_pane(int32_t parent, int32_t rows, int32_t columns, int32_t row, int32_t column) {
    // The pane needs more than four rows: two go to the strip and two to the frame's border. With
    // 11 rows the frame gets 9 and the text window 7.
    DebuggerScreen& out = *screen();
    Pane pane;
    pane.strip = out.char_window(parent, 2, columns, row, column);
    pane.frame = out.char_window(parent, rows - 2, columns, row + 2, column);
    out.box(pane.frame, 0, 0, columns, rows - 2, 0);
    pane.text = out.sub_window(parent, pane.frame, rows - 4, columns - 2, 1, 1);
    out.move_cursor(pane.text, rows - 4, columns - 3);
    out.change_window(pane.text, kScrolling);
    return pane;
}

void make_command_pane(DebugRecord& record, int32_t rows, int32_t columns, int32_t row, int32_t column) {
    const Pane pane = make_pane(record.debugger_window, rows, columns, row, column);
    record.command_window = pane.strip;
    record.command_frame_window = pane.frame;
    record.message_window = pane.text;
    // The record keeps the width and the rows less one; debug_dim_command adds the one back before
    // it shows them in its dialog.
    record.input_width = columns - 1;
    record.command_rows = rows - 1;
    record.command_row = row;
    record.command_column = column;
    record.message_columns = columns - 3;
    record.message_rows = rows - 4;
    // Without a stack window, the stack's output shares the command pane, so its handles must be
    // renewed each time that pane is rebuilt or they would name destroyed windows. With a stack
    // window, make_stack_pane sets these fields instead.
    if (!record.stack_window) {
        record.stack_command_window = record.command_window;
        record.stack_frame_window = record.command_frame_window;
        record.stack_message_window = record.message_window;
        record.stack_message_columns = record.message_columns;
        record.stack_message_rows = record.message_rows;
    }
}

// Needs stack_window, stack_lines and stack_columns to be set. It overwrites the old handles in
// the record, so a caller that replaces a pane must save them first to destroy them.
void make_stack_pane(DebugRecord& record) {
    const Pane pane = make_pane(record.stack_window, record.stack_lines, record.stack_columns, 0, 0);
    record.stack_command_window = pane.strip;
    record.stack_frame_window = pane.frame;
    record.stack_message_window = pane.text;
    record.stack_message_columns = record.stack_columns - 3;
    record.stack_message_rows = record.stack_lines - 4;
}

void destroy_pane(int32_t strip, int32_t frame, int32_t text) {
    // The inner window goes before the frame that contains it. A handle of 0 is skipped, which
    // lets callers pass 0 for the strip of a source pane.
    for (const int32_t window : {text, frame, strip}) {
        if (window) screen()->destroy_window(window);
    }
}

// Derives the paging limits from source_rows, less the two border rows. The margin is 1 in a
// window of fewer than four rows and 2 otherwise. A 12-row pane has 10 window rows, margin 2 and
// bottom 9; a 3-row pane has 1 window row, margin 1 and bottom 1. It must run again whenever the
// pane's height changes.
void set_paging(DebugRecord& record) {
    record.window_rows = record.source_rows - 2;
    const int32_t quarter = record.window_rows / 4;
    record.scroll_margin = quarter > 1 ? 2 : quarter + 1;
    record.scroll_bottom = record.window_rows - record.scroll_margin + 1;
}

/// The boxed source pane; nothing when it has no rows or columns.
void make_source_pane(DebugRecord& record, int32_t rows, int32_t columns, int32_t row, int32_t column) {
    record.source_rows = rows;
    record.source_columns = columns;
    record.source_row = row;
    record.source_column = column;
    // The geometry is already stored at this point, but the window handles and the paging limits
    // stay as they were.
    if (rows <= 0 || columns <= 0) return;
    DebuggerScreen& out = *screen();
    record.source_frame_window = out.char_window(record.source_parent_window, rows, columns, row, column);
    out.box(record.source_frame_window, 0, 0, columns, rows, 0);
    record.source_window =
        out.sub_window(record.source_parent_window, record.source_frame_window, rows - 2, columns - 2, 1, 1);
    set_paging(record);
}

// Chooses between windows of the debugger's own and panes placed inside the process's current
// window.
bool own_windows() {
    return settings().dbg_disp != 0;
}

/// The source line as the pane shows it: tabs expanded, control characters in caret notation.
std::string expanded_line(std::string_view text, size_t limit) {
    std::string out;
    int32_t column = 0;
    size_t characters = 0;
    while (!text.empty() && characters < limit) {
        const std::optional<tss_string> next = TSSmbs_next(text);
        const size_t length = next ? static_cast<size_t>(next->data() - text.data()) : text.size();
        // Taking at least one byte guarantees progress, so the loop ends even if the next
        // character is reported at the same position.
        const std::string_view character = text.substr(0, std::max<size_t>(length, 1));
        text.remove_prefix(character.size());
        ++characters;
        const auto byte = static_cast<uint8_t>(character.front());
        if (character.size() == 1 && byte == '\t') {
            do {
                out += ' ';
            } while (++column % 8 != 0);
        } else if (character.size() == 1 && byte < 32) {
            out += '^';
            out += static_cast<char>(byte + 64);
            column += 2;
        } else {
            out += character;
            // A character reported as having no width, or a negative one, still counts as one
            // column.
            column += std::max(1, TSSwc_width(TSSmbs2wc(character)));
        }
    }
    return out;
}

const DebugObject* shown(const DebugRecord& record) {
    return record.shown_object;
}

}  // namespace

// Drops all up to the first '!', then all up to the last slash or backslash: "lib!src/a.p" becomes
// "a.p". A name with neither comes back whole.
std::string debug_short_name(std::string_view source) {
    if (const size_t bang = source.find('!'); bang != std::string_view::npos) source.remove_prefix(bang + 1);
    if (const size_t slash = source.find_last_of("/\\"); slash != std::string_view::npos)
        source.remove_prefix(slash + 1);
    return std::string(source);
}

void debug_layout_load(DebugRecord& record) {
    Debugger& debugger = the_debugger();
    const bool object_mode = screen() && screen()->object_mode();
    // The user's file is read once for the whole debugger. Later records take only the stack
    // setting from it, so a layout changed during the session is not overwritten by the file.
    if (debugger.layout_loaded) {
        record.separate_stack = !object_mode && debugger.layout.separate_stack != 0;
        return;
    }
    debugger.layout_loaded = true;
    Layout& layout = debugger.layout;
    // Zeroing matters because sscanf stops at the first field that does not match; the fields
    // after it stay 0 and get their defaults below.
    layout = {};
    debugger.history[0].clear();
    if (StreamPtr file = al_qrv_path_list("lib/user/h" + user_record().name)) {
        std::string line;
        if (sgets(line, *file, kLayoutLineLength) && line.starts_with("#")) {
            std::sscanf(line.c_str(), "# l=%d sl=%d c=%d sc=%d sp=%d swin=%d", &layout.frame_lines, &layout.stack_lines,
                        &layout.frame_columns, &layout.stack_columns, &layout.split_rows, &layout.separate_stack);
        }
        // Slot 0 belongs to the line being typed, so saved commands start at slot 1. The slot is
        // tested before sgets, so no line is read once the 99 slots are full.
        for (size_t slot = 1; slot < kHistorySize && sgets(line, *file);) {
            debugger.history[slot++] = std::string(trim_right(line, "\r\n"));
        }
        sclose(file);
    }
    // The setting replaces whatever swin the file held, and a negative setting counts as 0.
    layout.separate_stack = std::max(0, settings().dbg_swin);
    record.separate_stack = !object_mode && layout.separate_stack != 0;
    for (auto [value, fallback] : {std::pair{&layout.frame_lines, kDefaultFrameLines},
                                   {&layout.stack_lines, kDefaultStackLines},
                                   {&layout.frame_columns, kDefaultColumns},
                                   {&layout.stack_columns, kDefaultColumns},
                                   {&layout.split_rows, kDefaultSplit}}) {
        if (*value == 0) *value = fallback;
    }
    // A split that leaves too little room for the source resets both values, since they only make
    // sense together. In a frame of 37 lines a split of 33 is kept, leaving 3 rows after the
    // separating one, while 34 gives 34 + 3 >= 37 and goes back to 11 and 37.
    if (layout.split_rows + 3 >= layout.frame_lines) {
        layout.split_rows = kDefaultSplit;
        layout.frame_lines = kDefaultFrameLines;
    }
}

void debug_layout_save(const DebugRecord& record) {
    Debugger& debugger = the_debugger();
    // The shared layout is updated before the file is opened, so records made later in this
    // session see it even when the file cannot be written.
    debugger.layout = {record.frame_lines,   record.stack_lines, record.frame_columns,
                       record.stack_columns, record.split_rows,  record.separate_stack ? 1 : 0};
    StreamPtr file = al_qrv_path_list("lib/user/h" + user_record().name, "wt");
    if (!file) return;
    const Layout& layout = debugger.layout;
    sputs(formatted("# l=%d sl=%d c=%d sc=%d sp=%d swin=%d\n", layout.frame_lines, layout.stack_lines,
                    layout.frame_columns, layout.stack_columns, layout.split_rows, layout.separate_stack),
          *file);
    // Slot 0 is the line being typed, and may be empty while older ones follow.
    for (size_t slot = debugger.history[0].empty() ? 1 : 0; slot < kHistorySize; ++slot) {
        const std::string& command = debugger.history[slot];
        // The first empty slot ends the history.
        if (command.empty()) break;
        // Commands of one character are left out of the file.
        if (command.size() > 1) sputs(command + "\n", *file);
    }
    sclose(file);
}

// Has three arrangements: own windows with a separate stack window, a single own window in object
// mode, and fixed panes inside the process's current window. The history and the layout are set up
// even when there is no screen for this record. Only command and stack panes are made here,
// because the source pane needs a source name for its title.
void debug_windows_create(DebugRecord& record) {
    record.history = &the_debugger().history;
    debug_layout_load(record);
    if (!has_windows(record)) return;
    DebuggerScreen& out = *screen();
    mir_process& process = *record.state.process;
    const Layout& layout = the_debugger().layout;
    if (own_windows() && !out.object_mode()) {
        record.frame_lines = layout.frame_lines;
        record.frame_columns = layout.frame_columns;
        record.split_rows = layout.split_rows;
        record.stack_lines = layout.stack_lines;
        record.stack_columns = layout.stack_columns;
        record.debugger_window = out.main_window(process, process.group, mr_text(MR_DEBUGGER), false);
        record.source_parent_window = record.debugger_window;
        out.button_bar(record.debugger_window, command_buttons());
        // Must exist before make_command_pane, which otherwise points the stack's fields at the
        // command pane.
        record.stack_window = out.main_window(process, process.group, mr_text(MR_DEBUGGER), true);
        const std::array<Button, 3> stack_buttons = {
            {{14, "Close"}, {11, mr_text(MR_DBG_STACK_BUT)}, {12, "Stack Detailed"}}};
        out.button_bar(record.stack_window, stack_buttons);
        make_command_pane(record, record.split_rows, record.frame_columns, 0, 0);
        make_stack_pane(record);
        const std::array<int32_t, 2> windows = {record.debugger_window, record.stack_window};
        record.window_group = out.new_group(process, windows);
        record.own_group = record.window_group != 0;
        // When no group could be made, the debugger works in the process's own group, and
        // own_group stays false to record that the group is not the debugger's.
        if (!record.own_group) record.window_group = process.group;
    } else if (own_windows()) {
        record.frame_columns = kObjectModeColumns;
        record.split_rows = kDefaultSplit;
        record.frame_lines = out.screen_rows();
        record.debugger_window = out.main_window(process, process.group, mr_text(MR_DEBUGGER), false);
        record.source_parent_window = record.debugger_window;
        make_command_pane(record, kDefaultSplit, kObjectModeColumns, 0, 0);
        const std::array<int32_t, 1> windows = {record.debugger_window};
        record.window_group = out.new_group(process, windows);
        record.own_group = record.window_group != 0;
        if (!record.own_group) record.window_group = process.group;
        out.set_status_field(record.debugger_window, 0, mr_text(MR_DBG_STATUS));
    } else {
        // The panes have fixed places here; the user's layout is kept as it was.
        record.frame_lines = layout.frame_lines;
        record.frame_columns = layout.frame_columns;
        record.split_rows = layout.split_rows;
        record.stack_lines = layout.stack_lines;
        record.stack_columns = layout.stack_columns;
        record.debugger_window = out.current_window(process);
        record.source_parent_window = record.debugger_window;
        make_command_pane(record, kDefaultSplit, kEmbeddedColumns, 0, kEmbeddedColumn);
        record.window_group = process.group;
    }
    record.windows_created = true;
}

// Titles the window with the source, the process's first instance and its pid, and makes the
// source pane. In own windows the pane takes what the command pane leaves, less one row: 37 - 11 -
// 1 = 25 rows with the default layout.
void debug_source_view_open(DebugRecord& record, std::string_view source) {
    if (!has_windows(record)) return;
    mir_process& process = *record.state.process;
    const std::string main = process.instances.empty() ? "" : process.instances.front()->name();
    const std::string title =
        formatted(mr_text(MR_DBG_SRCTIT), std::string(source).c_str(), main.c_str(), static_cast<long>(process.pid));
    if (own_windows()) {
        make_source_pane(record, record.frame_lines - record.split_rows - 1, record.frame_columns, record.split_rows,
                         0);
        screen()->set_status_field(record.source_parent_window, 1, debug_short_name(source));
        if (record.stack_window) screen()->set_title(record.stack_window, title + " (stack and variables)");
    } else {
        make_source_pane(record, kEmbeddedSourceRows, kEmbeddedColumns, kDefaultSplit, kEmbeddedColumn);
    }
    screen()->set_title(record.source_parent_window, title);
}

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines, while "a\n\n" gives
// "a" and an empty one. Empty text gives no lines at all, which debug_show_line treats as nothing
// to draw. Carriage returns before the newline are dropped.
std::vector<std::string> debug_split_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.emplace_back(trim_right(text.substr(0, end), "\r"));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

namespace {

struct SourceText {
    std::string text;
    bool enciphered = false;
};

// Returns nothing when no candidate can be opened, and remembers the name in missing_sources so
// that later calls do not search the directories again.
std::optional<SourceText> read_source(DebugRecord& record, std::string_view name) {
    DebugState& state = record.state;
    if (state.missing_sources.contains(name)) return std::nullopt;
    // The logical source directory, the name as it stands, the temporary directory, and last the environment's root.
    // Each is tried alone: a logical name without a definition must not hide the others.
    const std::string plain(name);
    const std::string temporary = al_get_qrv_tmp().value_or(".") + "/" + plain;
    std::string path = plain;
    for (const std::string& candidate : {"F_SRC:" + plain, plain, temporary, get_qrv_dir() + "/" + plain}) {
        if (StreamPtr found = sopen("{nolog}" + candidate, "rt")) {
            // The name under which the stream was really opened is kept, because the status and
            // the second open below need the resolved file and not the logical name.
            path = sopen_last_name().substr(0, kMaxSourcePath);
            sclose(found);
            break;
        }
    }
    const std::optional<platform::FileStatus> status = stream_stat(path);
    StreamPtr file = status ? sopen(path, "rt") : nullptr;
    if (!file) {
        state.missing_sources.emplace(name);
        return std::nullopt;
    }
    SourceText source;
    char buffer[4096];
    for (int64_t got; (got = sread(buffer, sizeof buffer, *file)) > 0;) {
        source.text.append(buffer, static_cast<size_t>(got));
        // A remote record keeps no lines, so reading stops as soon as there are the four bytes
        // that the enciphered test looks at.
        if (record.remote() && source.text.size() >= 4) break;
    }
    sclose(file);
    // Text counts as enciphered when it is longer than four bytes and the first four all have
    // their high bit set.
    source.enciphered = source.text.size() > 4 && std::all_of(source.text.begin(), source.text.begin() + 4, [](char c) {
                            return (static_cast<uint8_t>(c) & 0x80) != 0;
                        });
    const oic_instance* const instance = state.process->cpu.instance;
    // The time of change is cut to whole days to be comparable with startdate. Only a later day
    // warns; a change on the same day does not.
    const int64_t modified_day = status->modified / 86400 + kUnixEpochDay;
    if (instance && modified_day > static_cast<int64_t>(instance->object->file.header.startdate) && !record.remote()) {
        debug_write(
            formatted("\r\n \aWARNING: Source file \"%s\" more recent than object file.", std::string(name).c_str()));
    }
    return source;
}

}  // namespace

// Reads a source, registers it in the record's state and opens the source pane if there is none
// yet. The map owns the object; the returned pointer is borrowed. Null means that the source was
// not found, which is reported only the first time for each record, whatever the name.
DebugObject* debug_object_load(DebugRecord& record, std::string_view source) {
    const std::optional<SourceText> text = read_source(record, source);
    if (!text) {
        if (!record.source_missing_reported) debug_message_local(source, 0, kSourceNotFound);
        record.source_missing_reported = true;
        record.redraw = true;
        return nullptr;
    }
    std::pmr::memory_resource* const memory = record.state.memory ? record.state.memory.get() : nullptr;
    auto object = memory ? std::make_unique<DebugObject>(memory) : std::make_unique<DebugObject>();
    object->name = std::string(source);
    object->enciphered = text->enciphered;
    object->code = debug_code_of_source(*record.state.process, source);
    // For a remote record line_count stays -1, so no line number is ever beyond the object and
    // breakpoints are not limited by a text that is not held.
    if (!record.remote()) {
        object->lines = debug_split_lines(text->text);
        object->line_count = static_cast<int32_t>(object->lines.size());
    }
    // emplace keeps an object already registered under this name, and the new one is then
    // discarded. From here on only the registered object may be used, since the local pointer may
    // have been moved from.
    DebugObject& registered = *record.state.objects.emplace(object->name, std::move(object)).first->second;
    debug_notify(20, 0, registered.name);
    // Comes after the registration: breakpoints that were waiting for this source can now be
    // attached to its object.
    debug_pending_apply(registered);
    if (!record.source_window) debug_source_view_open(record, source);
    if (record.source_window) set_paging(record);
    record.redraw = true;
    return &registered;
}

// Makes the line the cursor line and, if needed, brings it into view. The page is repainted only
// when a redraw is pending or the line lies outside the scroll limits; otherwise just cursor_line
// changes. A line beyond the text gives a message and leaves the cursor where it was. Without a
// window, or for an empty source, the line is merely remembered.
void debug_show_line(DebugRecord& record, DebugObject& object, int32_t line) {
    if (!record.source_window || object.line_count == 0 || !has_windows(record)) {
        record.cursor_line = line;
        return;
    }
    if (object.line_count >= 0 && object.line_count < line) {
        debug_message_local(object.name, line, kNoLine);
        return;
    }
    if (!record.redraw && line != record.cursor_line) {
        const int32_t offset = line - record.top_line;
        if (offset < record.scroll_margin || offset > record.scroll_bottom) {
            record.redraw = true;
        } else {
            record.cursor_line = line;
        }
    }
    if (record.redraw) {
        record.cursor_line = line;
        int32_t top = record.top_line;
        if (record.scroll_margin >= line) {
            top = 1;
        } else if (record.top_line == 0 || line < record.top_line + record.scroll_margin ||
                   line > record.top_line + record.scroll_bottom) {
            top = std::max(1, line - ((record.scroll_bottom - record.scroll_margin) / 2 + record.scroll_margin));
        }
        debug_draw_page(record, object, top);
    }
    screen()->flush(record.source_window);
}

// Takes the pending redraw off and sets top_line before looking for a window, so the paging state
// stays right without one. debug_draw_line places its rows relative to top_line and therefore
// depends on this order.
void debug_draw_page(DebugRecord& record, const DebugObject& object, int32_t first) {
    record.redraw = false;
    record.top_line = first;
    if (!record.source_window || !has_windows(record)) return;
    int32_t drawn = 0;
    // A first line of 0 draws nothing. Where the text is not held, no line is beyond the object,
    // so the whole window fills with bare line numbers.
    for (int32_t line = first; line != 0 && !object.beyond(static_cast<uint32_t>(line)) && drawn < record.window_rows;
         ++line, ++drawn) {
        debug_draw_line(record, object, line);
    }
    // The page ended before the window did, so rows are left over that no line was drawn on.
    if (drawn < record.window_rows) screen()->change_window(record.source_window, kResetWindow);
    screen()->flush(record.source_window);
}

// Paints one row: the execution marker, the line number and the expanded text. The marker is
// highlighted on a marked cursor line, the number on a line with a breakpoint or beyond the end.
// Lines below the page are ignored; a caller must not pass one above top_line.
void debug_draw_line(DebugRecord& record, const DebugObject& object, int32_t line) {
    if (!record.source_window || !has_windows(record) || line - record.top_line >= record.window_rows) return;
    screen()->move_cursor(record.source_window, line - record.top_line, 0);
    std::string text;
    const bool marked = record.has(kLineMarked) && line == record.cursor_line;
    const char marker = line == record.exec_line ? '>' : ' ';
    if (marked) {
        text += kHighlightOn;
        text += marker;
        text += kHighlightOff;
    } else {
        text += marker;
    }
    const std::string number = formatted("%04d", line);
    if (object.has_break(static_cast<uint32_t>(line)) || object.beyond(static_cast<uint32_t>(line))) {
        text += kHighlightOn + number + kHighlightOff;
    } else {
        text += number;
    }
    text += ": ";
    if (line >= 1 && static_cast<size_t>(line) <= object.lines.size()) {
        text += expanded_line(object.lines[static_cast<size_t>(line) - 1], kMaxLineCharacters);
    }
    std::string fitted(text.size() + 1, '\0');
    // The text is fitted to the pane's inside width, which is its columns less the two of the
    // border.
    const FittedText fit = TSSmbs_fit_width(fitted, text, record.source_columns - 2, ' ', 0);
    fitted.resize(fit.length);
    screen()->print(record.source_window, fitted);
}

// Objects are compared by address, so another source with the same line numbers does not count as
// visible.
bool debug_line_visible(const DebugRecord& record, const DebugObject& object, int32_t line) {
    return &object == record.shown_object && line >= record.top_line && line < record.top_line + record.window_rows;
}

namespace {

void write_marker(DebugRecord& record, int32_t line, char marker) {
    const int32_t row = line - record.top_line;
    if (line == 0 || row < 0 || row >= record.window_rows) return;
    const char start = record.has(kLineMarked) && line == record.cursor_line ? kHighlightOn : kHighlightOff;
    screen()->move_cursor(record.source_window, row, 0);
    screen()->print(record.source_window, std::string{start, marker, kHighlightOff});
}

}  // namespace

void debug_move_marker(DebugRecord& record, DebugObject& object, int32_t line) {
    const bool drawn = record.source_window && has_windows(record);
    // The old marker must be erased while exec_line still holds its line; after the assignment its
    // row would be lost.
    if (drawn) write_marker(record, record.exec_line, ' ');
    record.exec_line = line;
    record.exec_object = &object;
    if (!drawn) return;
    write_marker(record, line, '>');
    screen()->flush(record.source_window);
}

// Shows or hides the marker on the screen only; exec_line keeps its value, so the marker can be
// put back later.
void debug_show_marker(DebugRecord& record, bool on) {
    if (!record.source_window || !has_windows(record)) return;
    write_marker(record, record.exec_line, on ? '>' : ' ');
    screen()->flush(record.source_window);
}

void debug_move_cursor_line(DebugRecord& record, const DebugObject& object, int32_t line) {
    line = std::max(line, record.scroll_margin);
    const bool drawn = record.source_window && has_windows(record);
    // Reads cursor_line and top_line at the time of the call. It therefore runs once before they
    // change, to take the highlight off the old row, and once after, to put it on the new one.
    const auto highlight = [&](int32_t mode) {
        const int32_t row = record.cursor_line - record.top_line;
        if (!drawn || !record.has(kLineMarked) || row < 0 || row >= record.window_rows) return;
        const std::array<int32_t, 5> values = {row, 0, 1, kHighlightAttribute, mode};
        screen()->change_window(record.source_window, kLineHighlight, values);
    };
    highlight(2);
    int32_t diff = line - record.cursor_line;
    int32_t top = 0;
    if (line < record.top_line + record.scroll_margin - 1) {
        top = std::max(line - record.scroll_margin + 1, 1);
    } else if (line > record.top_line + record.scroll_bottom - 1) {
        top = diff == 1 ? line - record.scroll_bottom + 1
                        : std::max(1, line - (record.scroll_bottom - record.scroll_margin) / 2 - record.scroll_margin);
    }
    record.cursor_line = line;
    // Scrolling down draws the line at the window's bottom, which with margin 2 is the one after
    // the cursor line. At the last line there is none, so a difference of 0 forces a full page.
    // This must follow the choice of top above, which needs the real difference.
    if (object.line_count >= 0 && line >= object.line_count) diff = 0;
    if (top != 0) {
        record.top_line = top;
        if (drawn) {
            screen()->move_cursor(record.source_window, 0, 0);
            if (diff == -1) {
                screen()->print(record.source_window, kInsertLine);
                debug_draw_line(record, object, top);
            } else if (diff == 1) {
                screen()->print(record.source_window, kDeleteLine);
                debug_draw_line(record, object, top + record.window_rows - 1);
            } else {
                debug_draw_page(record, object, top);
            }
        }
    }
    highlight(1);
    if (drawn) screen()->flush(record.source_window);
}

// Finds the name under a screen column, in lower case. For "let name$ = 5", column 13 is cell 5,
// the "a"; the search goes back to "n" and then forward, giving "name$". Nothing comes back for a
// line without text, a column left of the text, or a character that cannot be part of a name.
std::optional<std::string> debug_word_at(const DebugObject& object, int32_t line, int32_t column) {
    if (line < 1 || static_cast<size_t>(line) > object.lines.size()) return std::nullopt;
    const std::string text =
        debug_lower_case(expanded_line(object.lines[static_cast<size_t>(line) - 1], kMaxLineCharacters));
    const std::u32string characters = TSSmbs2wcs(text);
    const CellSearch found = TSSwcs_width_ex(characters, column - kMarkerColumns);
    // Besides ASCII letters, digits, '$', '.' and '_', this accepts the Latin-1 letters and all
    // characters above 255. Codes 215 and 247, the multiplication and division signs, are left
    // out.
    const auto identifier = [](char32_t c) {
        return (c < 128 && (std::isalnum(static_cast<int>(c)) || c == '$' || c == '.' || c == '_')) ||
               (c >= 192 && c <= 214) || (c >= 216 && c <= 246) || (c >= 248 && c <= 255) || c > 255;
    };
    if (column < kMarkerColumns || found.index < 0) return std::nullopt;
    auto at = static_cast<size_t>(found.index);
    if (at >= characters.size() || !identifier(characters[at])) return std::nullopt;
    while (at > 0 && identifier(characters[at - 1])) --at;
    const char32_t first = characters[at];
    // A digit, '.' or '$' may be inside a name but not begin it, so pointing at a number such as
    // 12 gives nothing.
    const bool starts_well = (first < 128 && (std::isalpha(static_cast<int>(first)) || first == '_')) ||
                             (first >= 192 && first != 215 && first != 247) || first > 255;
    if (!starts_well) return std::nullopt;
    std::u32string word;
    for (; at < characters.size() && identifier(characters[at]); ++at) {
        word += characters[at];
        // '$' ends a name, so pointing at the "b" of "a$b" gives "a$".
        if (characters[at] == '$') break;
    }
    std::string result = TSSwcs2mbs(word);
    if (result.size() > kMaxWord) result.resize(kMaxWord);
    return result;
}

void debug_window_clear(int32_t window) {
    if (!screen() || window == 0) return;
    screen()->move_cursor(window, 0, 0);
    screen()->change_window(window, kResetWindow);
    screen()->flush(window);
}

// Rebuilds the command and source panes for a new frame size, held to 24 to 80 lines and 80 to 132
// columns. The contents of the old message window are not carried over; the source page is drawn
// anew. Does nothing where the panes share the process's window.
void debug_resize_frame(DebugRecord& record, int32_t columns, int32_t lines) {
    if (!own_windows() || !has_windows(record)) return;
    record.frame_lines = lines < 25 ? 24 : std::min(lines, 80);
    record.frame_columns = columns <= 80 ? 80 : columns >= 133 ? 132 : columns;
    // The old handles are copied first, because making the new panes overwrites them in the
    // record.
    const int32_t strip = record.command_window, frame = record.command_frame_window, text = record.message_window;
    const int32_t source = record.source_window, source_frame = record.source_frame_window;
    const bool had_source = source != 0;
    make_command_pane(record, record.split_rows, record.frame_columns, 0, 0);
    make_source_pane(record, record.frame_lines - record.split_rows, record.frame_columns, record.split_rows, 0);
    record.redraw = true;
    destroy_pane(strip, frame, text);
    destroy_pane(0, source_frame, source);
    // No source was open before, so the pane just made is taken away again. Its geometry stays in
    // the record.
    if (!had_source) {
        destroy_pane(0, record.source_frame_window, record.source_window);
        record.source_window = record.source_frame_window = 0;
    }
    if (record.shown_object) debug_show_line(record, *record.shown_object, record.cursor_line);
}

void debug_set_split(DebugRecord& record, int32_t rows) {
    if (!own_windows() || !has_windows(record)) return;
    // Leaves the source at least 4 rows, two of them border: a frame of 37 lines allows 5 to 33.
    // The inner max keeps the upper bound from falling below 5, as std::clamp requires ordered
    // bounds.
    record.split_rows = std::clamp(rows, 5, std::max(5, record.frame_lines - 4));
    debug_resize_frame(record, record.frame_columns, record.frame_lines);
}

// Holds the stack window to 40 to 160 columns and 5 to 80 lines. It has nothing to do when the
// stack shares the command pane.
void debug_resize_stack(DebugRecord& record, int32_t columns, int32_t lines) {
    if (!own_windows() || !has_windows(record) || !record.stack_window) return;
    record.stack_columns = std::clamp(columns, 40, 160);
    record.stack_lines = lines < 6 ? 5 : std::min(lines, 80);
    const int32_t strip = record.stack_command_window, frame = record.stack_frame_window;
    const int32_t text = record.stack_message_window;
    make_stack_pane(record);
    destroy_pane(strip, frame, text);
    screen()->flush(record.stack_message_window);
}

namespace {

constexpr int32_t kDialogRows = 10, kDialogColumns = 24, kDialogValueColumn = 18, kConfirmRow = 7;
constexpr int32_t kRefuseValue = 10;
constexpr int32_t kPreviousFieldKey = 11, kEscapeKey = 27;
constexpr std::array<const char*, 4> kDialogLabels = {
    "start line    :", "start column  :", "no of lines   :", "no of columns :"};

/// Start line and column (from 1), lines and columns.
using Geometry = std::array<int32_t, 4>;

// The limits follow the field order of Geometry. The upper ones for lines and columns are further
// reduced while the dialog runs.
struct Dialog {
    const char* title;
    Geometry low, high;
};

/// Reads the four values until the user confirms them.
Geometry run_dialog(DebugRecord& record, const Dialog& dialog, Geometry values) {
    DebuggerScreen& out = *screen();
    mir_process& process = *record.state.process;
    const int32_t window = out.char_window(out.current_window(process), kDialogRows, kDialogColumns, 0, 0);
    out.box(window, 0, 0, kDialogColumns, kDialogRows, 1);
    const std::string title = dialog.title;
    out.move_cursor(window, 0, std::max(0, (kDialogColumns - static_cast<int32_t>(title.size())) / 2));
    out.print(window, std::string(1, kHighlightOn) + title + kHighlightOff);
    for (size_t field = 0; field < kDialogLabels.size(); ++field) {
        out.move_cursor(window, static_cast<int32_t>(field) + 2, 1);
        out.print(window, kDialogLabels[field]);
    }
    out.move_cursor(window, kConfirmRow, 1);
    out.print(window, "input ok (y/n):");
    // A working copy, since the room for lines and columns depends on the start that the user
    // enters.
    Geometry high = dialog.high;
    while (true) {
        for (size_t field = 0; field < values.size();) {
            out.move_cursor(window, static_cast<int32_t>(field) + 2, kDialogValueColumn);
            const DebuggerScreen::Input input =
                out.read_in_place(process, window, std::to_string(values[field]), 3, "\"NL='^J^K'\"");
            const int32_t value = std::atoi(input.text.c_str());
            // A value out of range is moved to the nearest limit, and the same field is asked
            // again with that value. Input that is no number reads as 0 and so ends up at the
            // lower limit.
            if (value < dialog.low[field] || value > high[field]) {
                out.change_window(window, kRefuseValue);
                values[field] = std::clamp(value, dialog.low[field], high[field]);
                continue;
            }
            values[field] = value;
            // A pane that starts far down or right has less room, but never less than the smallest pane.
            if (field == 0) high[2] = std::max(dialog.low[2], std::min(dialog.high[2], 25 - value));
            if (field == 1) high[3] = std::max(dialog.low[3], std::min(dialog.high[3], 133 - value));
            if (input.key == kPreviousFieldKey) {
                field = field == 0 ? 0 : field - 1;
            } else if (input.key == kEscapeKey) {
                // Escape keeps the value just read and goes straight to the question below.
                break;
            } else {
                ++field;
            }
        }
        out.move_cursor(window, kConfirmRow, kDialogValueColumn);
        // Any answer but "y" starts again at the first field, with the values entered so far.
        if (out.read_in_place(process, window, "y", 1, "T='yn'L='yn'").text == "y") break;
    }
    out.destroy_window(window);
    return values;
}

}  // namespace

void debug_dim_source(DebugRecord& record) {
    if (!has_windows(record)) return;
    // Own windows have no dialog: their source pane follows the frame and the split, so it is only
    // opened here if it is absent.
    if (own_windows()) {
        if (!record.source_window) {
            make_source_pane(record, record.frame_lines - record.split_rows - 1, record.frame_columns,
                             record.split_rows, 0);
        }
        return;
    }
    // The dialog counts rows and columns from 1 and the record from 0, hence the one added here
    // and taken off again below.
    const Geometry current = record.source_window ? Geometry{record.source_row + 1, record.source_column + 1,
                                                             record.source_rows, record.source_columns}
                                                  : Geometry{14, 81, 10, 52};
    const Geometry chosen = run_dialog(record, {"Dim source window", {1, 1, 3, 32}, {22, 130, 24, 132}}, current);
    if (chosen == current && record.source_window) return;
    destroy_pane(0, record.source_frame_window, record.source_window);
    record.source_window = record.source_frame_window = 0;
    make_source_pane(record, chosen[2], chosen[3], chosen[0] - 1, chosen[1] - 1);
    record.redraw = true;
    // The cursor line may still be 0 when no line has been shown, and the page needs a line of at
    // least 1.
    if (record.shown_object) debug_show_line(record, *record.shown_object, std::max(1, record.cursor_line));
}

void debug_dim_command(DebugRecord& record) {
    if (!has_windows(record) || own_windows()) return;
    // For the embedded pane as first made this shows 1, 81, 11 and 52.
    const Geometry current = {record.command_row + 1, record.command_column + 1, record.command_rows + 1,
                              record.input_width + 1};
    const Geometry chosen = run_dialog(record, {"Dim command window", {1, 1, 8, 52}, {22, 130, 23, 132}}, current);
    if (chosen == current) return;
    destroy_pane(record.command_window, record.command_frame_window, record.message_window);
    make_command_pane(record, chosen[2], chosen[3], chosen[0] - 1, chosen[1] - 1);
}

// A change of 0 rebuilds the panes with their present sizes. Either way the command strip is a new
// window, so the status line has to be written again.
void debug_relayout(DebugRecord& record, int32_t split_change) {
    if (split_change != 0) {
        debug_set_split(record, record.split_rows + split_change);
    } else {
        debug_resize_frame(record, record.frame_columns, record.frame_lines);
    }
    debug_status_line(record);
}

// Writes the executing source and line and the shown source into the top row of the command strip.
// A name is left empty while the record has no such object.
void debug_status_line(DebugRecord& record) {
    if (!has_windows(record) || !record.command_window) return;
    const std::string executing = record.exec_object ? debug_short_name(record.exec_object->name) : "";
    const std::string source = shown(record) ? debug_short_name(shown(record)->name) : "";
    std::string text = formatted(" Executing:%s:%05d - Source:%s", executing.c_str(), record.exec_line, source.c_str());
    DebuggerScreen& out = *screen();
    out.move_cursor(record.command_window, 0, 0);
    out.print(record.command_window, text);
    if (record.has(kBrowsingHistory)) {
        // Pushes the word to the right, two columns short of the edge. In a 90-column pane a text
        // of 40 gets 90 - 40 - 2 - 7 = 41 spaces, so the word ends at column 88. A text that is
        // too long gets no padding.
        const int32_t padding = std::max(0, record.input_width + 1 - static_cast<int32_t>(text.size()) - 2 -
                                                static_cast<int32_t>(std::string_view("history").size()));
        out.print(record.command_window, std::string(static_cast<size_t>(padding), ' ') + "history");
    } else {
        // Removes what a longer status text, or the word "history", left in the row.
        out.clear_to_end_of_line(record.command_window);
    }
    out.flush(record.command_window);
}

}  // namespace tarv::debugger
