/*
 * Runs the debugger's dialogue with its user, one input per call of debug_command_loop. Entering
 * from a running process first marks the line it stopped at; then a line, click, button or resize
 * is read and dispatched. Typed commands and most buttons end in debug_command, whose result tells
 * whether the process resumes. The process's command mode carries the state between calls: it is
 * off while a command runs and on while the debugger waits for more. Unfinished input and the
 * chosen history entry are kept in the record for the next read.
 */
#include "debug/debugger/command_loop.h"

#include <algorithm>

#include "debug/debugger/commands.h"
#include "debug/debugger/debugger.h"
#include "debug/debugger/messages.h"
#include "debug/debugger/printing.h"
#include "debug/debugger/source_view.h"
#include "debug/debugger/stepping.h"
#include "vm/process/creation.h"
#include "vm/values/access.h"
#include "xml/node.h"

namespace tarv::debugger {
namespace {

constexpr std::string_view kInputOptions = "FL='^J^K^U^D\\E?'FILL=' '";
constexpr int32_t kCloseKey = 1027;
constexpr int32_t kLineHighlight = 20;
constexpr int32_t kHighlightAttribute = 1024;
constexpr size_t kSearchedHistory = 19;

enum InputCode : int32_t {
    kEntered = 1,
    kGoOn = 2,
    kWait = 3,
    kClicked = 4,
    kResized = 5,
    kSelected = 6,
    kPlaced = 8,
    kClientDone = 10,
};

enum ButtonItem : int32_t {
    kContinueButton = 1,
    kStepButton = 2,
    kNextButton = 3,
    kReturnButton = 4,
    kBackButton = 5,
    kQuitButton = 6,
    kHelpButton = 7,
    kStatusButton = 8,
    kPageUpButton = 9,
    kPageDownButton = 10,
    kStackButton = 11,
    kStackDetailedButton = 12,
    kCloseButton = 14,
    kSplitUpButton = 15,
    kSplitDownButton = 16,
    kBreakButton = 2148,
};

constexpr char kNewer = '\n', kOlder = '\v', kEscape = '\x1b';

void highlight_line(DebugRecord& record, int32_t mode) {
    DebuggerScreen* const screen = the_debugger().screen;
    const int32_t row = record.cursor_line - record.top_line;
    if (!screen || !record.source_window || row < 0 || row >= record.window_rows) return;
    const std::array<int32_t, 5> values = {row, 0, 1, kHighlightAttribute, mode};
    screen->change_window(record.source_window, kLineHighlight, values);
    screen->flush(record.source_window);
}

void end_browsing(DebugRecord& record) {
    record.flags &= ~kBrowsingHistory;
    // -1 means that no entry is chosen; debug_command_loop offers a history entry as preset only
    // from 0 on.
    record.history_index = -1;
}

/// ^J, ^K and ESC while browsing; whether the command was one of those.
bool browse(DebugRecord& record, std::string_view command) {
    // Outside browsing, or with more than one character, the input is an ordinary command and goes
    // on to run_command.
    if (!record.has(kBrowsingHistory) || command.size() != 1) return false;
    History& history = *record.history;
    switch (command.front()) {
        case kNewer: record.history_index = std::max(0, record.history_index - 1); break;
        case kOlder:
            // Index 0 is the newest entry. Going back stops at the last slot or before the first
            // empty one, so the index never lands on an entry without a command.
            if (record.history_index + 1 < static_cast<int32_t>(kHistorySize) &&
                !history[static_cast<size_t>(record.history_index) + 1].empty()) {
                ++record.history_index;
            }
            break;
        case kEscape:
            end_browsing(record);
            // end_browsing has set -1; 0 makes the next read start with the newest entry as its
            // preset, though browsing is over.
            record.history_index = 0;
            break;
        default: return false;
    }
    debug_status_line(record);
    return true;
}

// Leaves command mode on if the debugger is to go on asking, and off if the process resumes or
// exits; debug_command_loop reads the outcome from that.
void run_command(DebugRecord& record, int32_t line, const std::string& command) {
    mir_process& process = *record.state.process;
    end_browsing(record);
    set_command_mode(process, false);
    bool resumed = false;
    do {
        // Cleared before each round, so the same command runs again only if it asks for that anew.
        // A resumed process ends the repetition in any case.
        record.repeat_input = false;
        resumed = debug_command(record, line, command);
    } while (record.repeat_input && !resumed);
    // Empty input, input that starts with a blank or control character, and "?" are not
    // remembered. The cast keeps bytes above 127 from counting as negative and so as less than a
    // blank.
    if (!command.empty() && static_cast<uint8_t>(command.front()) > ' ' && command != "?" && record.history) {
        debug_history_add(*record.history, command);
    }
    if (!resumed && !(process.cpu.flags & CPU_EXIT)) set_command_mode(process, true);
}

void clicked(DebugRecord& record, const DsEvent& event) {
    if (event.data[0] != record.source_window || !record.shown_object) return;
    DebugObject& object = *record.shown_object;
    const int32_t column = event.data[1], row = event.data[2], button = event.data[3];
    const int32_t line = record.top_line + row - 1;
    // Columns 2 to 5 toggle the breakpoint of the line, columns from 6 on are the source text, and
    // those further left just move the cursor.
    if (column >= 2 && column <= 5) {
        debug_toggle_command(record, object, line, "b");
        return debug_show_line(record, object, line);
    }
    if (column >= 6) {
        const std::optional<std::string> word = debug_word_at(object, line, column);
        if (!word) return;
        // A LONG variable whose value is the id of an XML node also opens a viewer process for it.
        // The word is then handled like any other.
        if (mir_symbol* const symbol = debug_parse_symbol(*word); symbol && symbol->has(sym::LONG)) {
            if (xmlNodeByHashId(get_lval(*symbol))) {
                if (mir_process* const viewer = exec_process_ext("ottstpxmlshow", StartState::kRunning)) {
                    viewer->argv = {std::to_string(get_lval(*symbol))};
                }
            }
        }
        // Button 3 puts the word into the history, ready to be used as input, instead of printing
        // its value.
        if (button == 3) {
            if (!word->empty() && record.history) debug_history_add(*record.history, *word);
        } else {
            debug_print_expression(*word, kFormatDefault);
        }
        return;
    }
    if (line < 1 || object.beyond(static_cast<uint32_t>(line))) return debug_message_local(object.name, line, kNoLine);
    debug_move_cursor_line(record, object, line);
}

void page(DebugRecord& record, int32_t distance) {
    if (!record.shown_object) return;
    const int32_t line = record.cursor_line + distance;
    if (line < 1 || record.shown_object->beyond(static_cast<uint32_t>(line))) return;
    debug_move_cursor_line(record, *record.shown_object, line);
}

/// A button of the debugger's bar; whether the process resumes.
bool selected(DebugRecord& record, int32_t line, const DsEvent& event) {
    if (event.kind != DsNbuttonSelect) return false;
    mir_process& process = *record.state.process;
    switch (event.data[1]) {
        case kContinueButton: return debug_command(record, line, "c");
        case kStepButton: return debug_command(record, line, "s 1");
        case kNextButton: return debug_command(record, line, "S");
        case kReturnButton: return debug_command(record, line, "return");
        case kBackButton: return debug_command(record, line, "p");
        // A kill is not a resume, hence false; debug_command_loop looks at CPU_EXIT before it goes
        // back to command mode.
        case kQuitButton: debug_kill(process); return false;
        case kHelpButton: return debug_command(record, line, "?");
        case kStatusButton: return debug_command(record, line, "status");
        // One line less than the window holds: with 20 rows the cursor moves by 19.
        case kPageUpButton: page(record, -record.window_rows + 1); return false;
        case kPageDownButton: page(record, record.window_rows - 1); return false;
        case kStackButton: return debug_command(record, line, "f noname");
        case kStackDetailedButton: return debug_command(record, line, "f fullarg");
        case kCloseButton: return debug_command(record, line, "H");
        case kSplitUpButton:
        case kSplitDownButton:
            debug_set_split(record, record.split_rows + (event.data[1] == kSplitUpButton ? 5 : -5));
            debug_status_line(record);
            return false;
        case kBreakButton:
            // Drops the limits of a pending step without running a command, and the debugger keeps
            // waiting for input.
            record.step_count = 0;
            record.frame_limit.reset();
            return false;
        default: return false;
    }
}

}  // namespace

void debug_history_add(History& history, std::string_view command) {
    if (command == "H") return;
    const std::string text = command == "q" ? "" : std::string(command);
    // An empty newest entry holds no command: it would leave a gap that ends the history when it is saved.
    if (history[0].empty()) std::rotate(history.begin(), history.begin() + 1, history.end());
    // A one-letter command takes the place of a one-letter newest entry, and a longer command does
    // so too, so runs of single steps do not fill the history. After "p x", typing "s", "n" and "b
    // 12" leaves "b 12" and "p x".
    if (command.size() == 1) {
        if (history[0].size() < 2) {
            history[0] = text;
            return;
        }
    } else if (history[0].size() == 1) {
        history[0] = text;
        return;
    }
    // Without a match the last slot is given up, so the oldest entry drops out. A match gives up
    // its own slot instead, and the text moves to the front without a duplicate: adding c1 to a1,
    // b1, c1 gives c1, a1, b1.
    size_t found = kHistorySize - 1;
    for (size_t index = 0; index < kSearchedHistory; ++index) {
        if (history[index] == text) {
            found = index;
            break;
        }
    }
    // Goes from the old end to the front, so that each entry is moved on before its slot is
    // overwritten.
    for (size_t index = found; index > 0; --index) history[index] = std::move(history[index - 1]);
    history[0] = text;
}

void debug_enter_line(DebugRecord& record, int32_t line) {
    DebugObject* const object = record.shown_object;
    if (!object) return;
    // The page is redrawn before the marker and the highlight, which would otherwise be drawn
    // over.
    if (record.redraw) debug_draw_page(record, *object, std::max(1, record.top_line));
    record.flags |= kLineMarked;
    debug_move_marker(record, *object, line);
    debug_show_line(record, *object, line);
    // Works from cursor_line and top_line, so it follows the calls that place the line on the
    // page.
    highlight_line(record, 1);
    end_browsing(record);
    debug_status_line(record);
}

void debug_command_loop(DebugRecord& record, int32_t line) {
    mir_process& process = *record.state.process;
    DebuggerScreen* const screen = the_debugger().screen;
    // Still being in command mode means that this call continues a dialogue, and the line has been
    // shown already.
    if (!in_command_mode(process)) {
        debug_enter_line(record, line);
        if ((process.cpu.flags & CPU_FATAL) && !record.remote()) debug_message("", 0, kCannotContinue);
    }
    if (!screen || !record.command_window) return;
    // Text kept from an interrupted read comes first and is taken out of the record, so it is
    // offered once. Only without it is the chosen history entry used.
    std::string preset = std::exchange(record.typed, std::string());
    if (preset.empty() && record.history_index >= 0) {
        if (record.windows_created) {
            // Freshly created windows start with an empty input line once; the history entry is
            // offered again from the next read on.
            record.windows_created = false;
        } else {
            preset = (*record.history)[static_cast<size_t>(record.history_index)];
        }
    }
    if (record.debugger_window) screen->raise_window(record.debugger_window);
    if (std::exchange(record.clear_input, false)) preset.clear();
    DebuggerScreen::Input input =
        screen->read_line(process, record.command_window, 1, 0, preset, record.input_width - 1, kInputOptions);
    bool resumed = false;
    switch (input.code) {
        case kEntered:
        case kClientDone: {
            std::string command = input.text;
            if (input.key == kCloseKey && input.event.kind == DsNkeyPress) {
                // Closing the debugger's main window acts as "q", closing another of its windows
                // as "H".
                command = input.event.data[0] == record.debugger_window ? "q" : "H";
            }
            if (browse(record, command)) break;
            run_command(record, line, command);
            // run_command turns command mode on again unless the process resumed or exits; the
            // exit is sorted out below.
            resumed = !in_command_mode(process);
            break;
        }
        case kWait:
        case kGoOn:
        case kPlaced:
            // An event interrupted the input: its text is kept for the next read.
            record.typed = input.text;
            if (input.code == kWait) process.end_slice();
            break;
        case kClicked: clicked(record, input.event); break;
        case kResized:
            // The event's two sizes are the window's new width and height.
            if (input.event.data[0] == record.debugger_window) {
                debug_resize_frame(record, input.event.data[3], input.event.data[4]);
                debug_status_line(record);
            } else if (input.event.data[0] == record.stack_window) {
                debug_resize_stack(record, input.event.data[3], input.event.data[4]);
            }
            break;
        case kSelected:
            // Buttons run with command mode off, like typed commands; it is turned on again below
            // unless the process resumes.
            set_command_mode(process, false);
            resumed = selected(record, line, input.event);
            break;
        default: break;
    }
    // An exiting process gets neither the resume marking nor command mode back, so this test comes
    // before both.
    if (process.cpu.flags & CPU_EXIT) return;
    if (resumed) {
        // The highlight changes while cursor_line still names the line stopped at, and clearing
        // kLineMarked records that the process is no longer stopped there.
        highlight_line(record, 2);
        record.flags &= ~kLineMarked;
        end_browsing(record);
        return;
    }
    set_command_mode(process, true);
    debug_status_line(record);
}

}  // namespace tarv::debugger
