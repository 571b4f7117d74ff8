/*
 * Keeps the line breakpoints of each source as a sorted list of lines, and those for sources not
 * yet loaded as a pending list in the debugger's current state. A line is accepted only if the
 * object's code has a LINE instruction for it, found by walking the instructions. Setting and
 * removing both go through one function each, which also keeps the total count, announces the
 * change and notifies the client side. When a source arrives, debug_pending_apply turns its
 * pending entries into real breakpoints.
 */
#include "debug/debugger/breakpoints.h"

#include <algorithm>

#include "debug/debugger/debugger.h"
#include "debug/debugger/entries.h"
#include "debug/debugger/messages.h"
#include "debug/debugger/printing.h"
#include "object/instruction.h"
#include "util/strings.h"
#include "vm/objects/instance.h"
#include "vm/process/process.h"

namespace tarv::debugger {
namespace {

// These codes for debug_notify are numbered apart from SetResult: 2 here means that a breakpoint
// was set, while 2 there means that the line has no statement.
enum Notification : int32_t { kPendingAdded = 0, kDeleted = 1, kBreakSet = 2, kNoStatementNote = 3, kAlreadyNote = 4 };

constexpr int32_t kAskYes = 'y';
constexpr int32_t kAskQuit = 'q';

// Dereferences current_state unchecked, so the functions that change breakpoints or the pending
// list need a current state.
DebugState& state() {
    return *the_debugger().current_state;
}

}  // namespace

bool DebugObject::has_break(uint32_t line) const {
    // The binary search needs ascending lines, which debug_break_set keeps by its place of
    // insertion.
    return std::binary_search(breaks.begin(), breaks.end(), line);
}

// Steps from instruction to instruction, so `first` must be the start of one; from the middle of
// an instruction, operand bytes would be taken for opcodes.
std::optional<uint32_t> debug_find_line_marker(const oic_instance& code, uint32_t first, uint32_t end,
                                               const std::function<bool(uint32_t, std::string_view)>& accept) {
    const object::ObjectFile& file = code.object->file;
    const object::Code bytes(file.code);
    // Callers pass UINT32_MAX for "to the end", which is cut to the code's real size here.
    end = static_cast<uint32_t>(std::min<size_t>(end, bytes.size()));
    for (uint32_t position = first, length; position < end; position += length) {
        length = object::instruction_length(bytes, position);
        // A length of zero would keep the position where it is and the loop would never end.
        if (length == 0) break;
        if (bytes[position] != static_cast<uint8_t>(object::Opcode::LINE)) continue;
        const std::optional<object::Instruction> marker = object::decode_instruction(bytes, position);
        if (marker && accept(marker->second, file.strings.at(marker->operand))) return position;
    }
    return std::nullopt;
}

// The result is null when no code names the source and nothing is running.
oic_instance* debug_code_of_source(const mir_process& process, std::string_view source) {
    oic_instance* const running = process.cpu.instance;
    const auto names = [&](const oic_instance& code) {
        return code.object && debug_find_line_marker(code, 0, UINT32_MAX, [&](uint32_t, std::string_view marked) {
                   return marked == source;
               });
    };
    if (running && names(*running)) return running;
    // The running object was tested above and is passed over here, which saves a second walk
    // through its code.
    for (const auto& instance : process.instances) {
        if (instance.get() != running && names(*instance)) return instance.get();
    }
    return running;
}

Statement debug_break_find_statement(const DebugObject& object, uint32_t line, uint32_t first, uint32_t end) {
    if (!object.code || !object.code->object) return {kNoCode};
    if (line == 0 || object.beyond(line)) return {kNoSuchStatement};
    // Both the line and the source name must match, because one object's code can hold markers of
    // several sources with the same line numbers. The first match in code order wins.
    const std::optional<uint32_t> found = debug_find_line_marker(
        *object.code, first, end,
        [&](uint32_t marked, std::string_view source) { return marked == line && source == object.name; });
    return found ? Statement{kFound, *found} : Statement{kNoSuchStatement};
}

int debug_break_check_line(uint32_t line, const DebugObject& object) {
    if (line < 1 || object.beyond(line)) return -1;
    return object.has_break(line) ? 1 : 0;
}

SetResult debug_break_set(DebugObject& object, uint32_t line) {
    // Looking for an existing breakpoint first spares the walk through the code and keeps the list
    // free of duplicates.
    if (object.has_break(line)) {
        debug_notify(kAlreadyNote, static_cast<int32_t>(line), object.name);
        return kAlreadySet;
    }
    if (debug_break_find_statement(object, line).result != kFound) {
        debug_notify(kNoStatementNote, static_cast<int32_t>(line), object.name);
        return kNoStatementThere;
    }
    // Inserting at the upper bound keeps the lines ascending: 20 put into 10, 30 gives 10, 20, 30.
    object.breaks.insert(std::upper_bound(object.breaks.begin(), object.breaks.end(), line), line);
    ++state().break_count;
    debug_breaks_changed(state());
    debug_notify(kBreakSet, static_cast<int32_t>(line), object.name);
    return kSet;
}

int debug_break_set_reported(uint32_t line, DebugObject& object) {
    switch (debug_break_set(object, line)) {
        case kSet: debug_message_local(object.name, static_cast<int32_t>(line), kBreakpointSet); return 0;
        case kAlreadySet: debug_message_local(object.name, static_cast<int32_t>(line), kBreakpointAlreadySet); return 0;
        // No message here, since the wording depends on the caller; debug_pending_apply, for one,
        // reports it as a pending break.
        case kNoStatementThere: return 1;
    }
    return 1;
}

namespace {

// The counterpart of debug_break_set: it undoes the list entry and the count together, and does
// nothing at all when the line has no breakpoint.
bool remove_break(DebugObject& object, uint32_t line) {
    const auto found = std::lower_bound(object.breaks.begin(), object.breaks.end(), line);
    if (found == object.breaks.end() || *found != line) return false;
    object.breaks.erase(found);
    --state().break_count;
    debug_breaks_changed(state());
    debug_notify(kDeleted, static_cast<int32_t>(line), object.name);
    return true;
}

}  // namespace

int debug_break_toggle(DebugObject& object, uint32_t line) {
    if (line == 0 || object.beyond(line)) return 1;
    if (remove_break(object, line)) return 0;
    // remove_break has just found nothing, so kAlreadySet cannot come back. A result of 0
    // therefore means either deleted or set, and 2 means that the line has no statement.
    return debug_break_set(object, line);
}

int debug_break_delete(uint32_t line, DebugObject& object, bool report) {
    const auto number = static_cast<int32_t>(line);
    if (line < 1 || object.beyond(line)) {
        if (report) debug_message_local(object.name, number, kNoLine);
        return 1;
    }
    if (!remove_break(object, line)) {
        if (report) debug_message_local(object.name, number, kNoBreakpoint);
        return 3;
    }
    if (report) debug_message_local(object.name, number, kBreakpointDeleted);
    return 0;
}

void debug_break_delete_all(DebugObject& object) {
    if (object.breaks.empty()) return debug_message_local(object.name, 0, kNoBreakpoints);
    // remove_break erases from object.breaks, which would upset a loop running over that list
    // itself, so the lines are copied first.
    const std::vector<uint32_t> lines(object.breaks.begin(), object.breaks.end());
    for (const uint32_t line : lines) remove_break(object, line);
    debug_message_local(object.name, 0, kAllBreakpointsDeleted);
}

void debug_break_delete_ask(DebugObject& object) {
    if (object.breaks.empty()) return debug_message_local(object.name, 0, kNoBreakpoints);
    DebugRecord* const record = current_record();
    DebuggerScreen* const screen = the_debugger().screen;
    // The question needs a key from a local screen; for a remote session, or without a screen,
    // nothing is asked or deleted.
    if (!record || record->remote() || !screen) return;
    const std::vector<uint32_t> lines(object.breaks.begin(), object.breaks.end());
    for (const uint32_t line : lines) {
        screen->move_cursor(record->command_window, 0, 0);
        screen->print(record->command_window,
                      formatted("Delete breakpoint %s: %d ?:", object.name.c_str(), static_cast<int32_t>(line)));
        screen->clear_to_end_of_line(record->command_window);
        const int32_t key = screen->read_key(*state().process, record->command_window, "", "KF");
        // Stops asking and leaves the remaining breakpoints in place. Keys other than y and q keep
        // just the current one.
        if (key == kAskQuit) break;
        if (key == kAskYes) debug_break_delete(line, object);
    }
}

bool debug_break_list(const DebugObject& object, int32_t& counter) {
    const std::string head =
        formatted("\n\r %d breakpoint(s) in %s", static_cast<int32_t>(object.breaks.size()), object.name.c_str());
    // The pager is asked before each piece is written, so a stop leaves that piece out. The
    // counter belongs to the caller and runs on from one listing to the next.
    if (debug_pager(counter, static_cast<int32_t>(head.size())) == kPagerStop) return false;
    debug_write_output(head);
    for (const uint32_t line : std::vector<uint32_t>(object.breaks.begin(), object.breaks.end())) {
        const std::string text = formatted("\n\r   %-14s %d", object.name.c_str(), static_cast<int32_t>(line));
        if (debug_pager(counter, static_cast<int32_t>(text.size())) == kPagerStop) return false;
        debug_write_output(text);
    }
    return true;
}

// Neither the line nor a duplicate is checked here, as the source may not be there to check
// against; debug_pending_apply finds out.
void debug_pending_add(std::string_view object_name, uint32_t line) {
    state().pending.push_back({std::string(object_name), line});
    debug_notify(kPendingAdded, static_cast<int32_t>(line), object_name);
}

bool debug_pending_cancel(std::optional<std::string_view> object_name, uint32_t line) {
    const size_t before = state().pending.size();
    state().pending.remove_if([&](const PendingBreak& pending) {
        return !object_name || (pending.object_name == *object_name && (line == 0 || pending.line == line));
    });
    // remove_if may drop several entries, so a change in size tells whether any matched; there is
    // one notification for all of them.
    if (state().pending.size() == before) return false;
    debug_notify(kDeleted, static_cast<int32_t>(line), object_name.value_or(""));
    return true;
}

void debug_pending_list(std::optional<std::string_view> object_name, int32_t& counter) {
    for (const PendingBreak& pending : state().pending) {
        if (object_name && pending.object_name != *object_name) continue;
        // This text serves only to tell the pager how much is coming; debug_message_local produces
        // the message that is shown.
        const std::string text =
            debug_message_format(kPendingBreakpoint, pending.object_name, static_cast<int32_t>(pending.line));
        if (debug_pager(counter, static_cast<int32_t>(text.size()) + 3) == kPagerStop) return;
        debug_message_local(pending.object_name, static_cast<int32_t>(pending.line), kPendingBreakpoint);
    }
}

void debug_pending_apply(DebugObject& object) {
    debug_stop_in_retry();
    for (auto pending = state().pending.begin(); pending != state().pending.end();) {
        if (pending->object_name != object.name) {
            ++pending;
            continue;
        }
        if (debug_break_set_reported(pending->line, object) != 0) {
            debug_message_local("pending break", static_cast<int32_t>(pending->line), kNoStatement);
        }
        // The entry goes whether or not the breakpoint could be set, so a line without a statement
        // is reported once and not tried again. erase gives the next entry, as the old iterator is
        // no longer valid.
        pending = state().pending.erase(pending);
    }
}

}  // namespace tarv::debugger
