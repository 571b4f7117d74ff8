/*
 * Keeps the numbered entries of the debugged process in hash buckets of the current state and
 * decides at each line whether one of them stops it. An entry is made first and then matched
 * against the loaded objects or the symbols in view. Stop-in entries and traces that find nothing
 * are kept and tried again later, while a stop-if condition must run without error before its
 * entry exists. Results go out as terminal messages and as notifications to a remote debugger.
 * Nearly everything here reads the debugger's current state through one unchecked helper, so that
 * state must be set before a call.
 */
#include "debug/debugger/entries.h"

#include "debug/debugger/debugger.h"
#include "debug/debugger/messages.h"
#include "debug/debugger/printing.h"
#include "expr/diagnostics.h"
#include "expr/evaluate.h"
#include "object/instruction.h"
#include "util/strings.h"
#include "vm/expression_hooks.h"
#include "vm/objects/instance.h"
#include "vm/stack_traces.h"
#include "vm/values/access.h"

namespace tarv::debugger {
namespace {

// The kinds that debug_notify passes on to a remote debugger. An entry resolved when it is made
// has another kind than one resolved later, so the receiver can tell the two apart.
enum Notification : int32_t {
    kStopInResolved = 30,
    kStopInUnresolvedNote = 31,
    kStopInLater = 32,
    kStoppedInFunction = 33,
    kStopInDeleted = 34,
    kStopIfCreated = 40,
    kEntryOutput = 41,
    kStoppedOnConditionNote = 42,
    kStopIfDeleted = 43,
    kTraceResolved = 50,
    kTraceUnresolvedNote = 51,
    kTraceLater = 52,
    kTraceStopValue = 53,
    kTraceHalted = 54,
    kTraceDeleted = 55,
    kTraceAlreadyNote = 56,
    kTraceFailedNote = 57,
};

constexpr size_t kMaxValueText = 1023;
// The length in bytes of a LINE instruction. check_entry subtracts it from the program counter,
// which has already moved past the LINE, to get back to where that instruction starts.
constexpr size_t kLineLength = 6;

// Dereferences the current state without a check. A caller that may run while another process's
// state is current, or none, must set it first, as debug_check_conditions does.
DebugState& state() {
    return *the_debugger().current_state;
}

// Takes the next number, and the number alone picks the bucket, so it must not change afterwards.
// The buckets hold owning pointers, so the returned reference stays valid while other entries come
// and go, until unlink_entry removes this one.
DebugEntry& new_entry(EntryKind kind, std::string_view text) {
    auto entry = std::make_unique<DebugEntry>();
    entry->number = static_cast<uint32_t>(state().next_number++);
    entry->kind = kind;
    entry->text = std::string(text);
    auto& bucket = state().entries[entry->number % DebugState::kEntryBuckets];
    bucket.push_front(std::move(entry));
    ++state().entry_count;
    return *bucket.front();
}

// Destroys the entry, since the bucket owns it; the caller's reference is dead afterwards. The
// count must fall with it, because DebugHold::needs_lines asks for line stops as long as it is
// above zero.
void unlink_entry(const DebugEntry& entry) {
    auto& bucket = state().entries[entry.number % DebugState::kEntryBuckets];
    bucket.remove_if([&](const std::unique_ptr<DebugEntry>& held) { return held.get() == &entry; });
    --state().entry_count;
}

// Visits bucket by bucket, the newest first within a bucket, so the order is not that of the
// numbers. The visitor must not remove entries, as that would destroy the node the loop stands on;
// callers that delete gather their targets first.
template <class Visit>
void for_each_entry(EntryKind kind, Visit visit) {
    for (auto& bucket : state().entries) {
        for (auto& entry : bucket) {
            if (kind == EntryKind::kAll || entry->kind == kind) visit(*entry);
        }
    }
}

/// The first LINE instruction of a function, or null.
const uint8_t* first_line_of(const FunctionEntry& function) {
    if (!function.routine || !function.instance) return nullptr;
    const object::Code code(function.instance->object->file.code);
    for (uint32_t position = function.routine->start, length; position < function.routine->end; position += length) {
        length = object::instruction_length(code, position);
        // A length of zero means the instruction could not be measured; without the break the loop
        // would stay at this position for ever.
        if (length == 0) break;
        if (code[position] == static_cast<uint8_t>(object::Opcode::LINE))
            return function.instance->code_start + position;
    }
    return nullptr;
}

// The entry's text was put in lower case when it was made, so only the function's name is
// converted here. The first match in the order of the instances wins, and external functions are
// passed over.
bool resolve_stop_in(DebugEntry& entry) {
    for (const auto& instance : state().process->instances) {
        for (const FunctionEntry& function : instance->functions) {
            if (function.external || debug_lower_case(function.name) != entry.text) continue;
            // This pointer is what marks the entry as resolved. A function without a LINE
            // instruction still sets it but leaves the entry point null, so the entry is not tried
            // again and check_entry never stops on it.
            entry.function_object = instance.get();
            entry.entry_point = first_line_of(function);
            return true;
        }
    }
    return false;
}

void print_stop_in(const DebugEntry& entry) {
    debug_message_local(entry.text, static_cast<int32_t>(entry.number),
                        entry.function_object ? kStopInEntry : kStopInUnresolved);
}

/// Runs a lookup of names as the debugged function sees them, with the entries' output.
class DebuggerScope {
public:
    // Saves the old flag and log hook while setting its own, and the destructor puts both back on
    // every way out, so scopes can be nested.
    explicit DebuggerScope(ExpressionOutput output)
        : was_debugger_(std::exchange(expression_scope().as_debugger, true)), previous_log_(yy_set_log_hook(output)) {}
    DebuggerScope(const DebuggerScope&) = delete;
    DebuggerScope& operator=(const DebuggerScope&) = delete;
    ~DebuggerScope() {
        yy_set_log_hook(previous_log_);
        expression_scope().as_debugger = was_debugger_;
    }

private:
    bool was_debugger_;
    ExprLogHook previous_log_;
};

// The stop-if entry whose condition was evaluated last in the running check. entry_output has no
// other way to learn whose number belongs to a line; with null it sends 0.
const DebugEntry* evaluated_entry = nullptr;

void entry_output(std::string_view line) {
    const DebugRecord* const record = current_record();
    if (record && record->remote()) {
        return debug_notify(kEntryOutput, evaluated_entry ? static_cast<int32_t>(evaluated_entry->number) : 0, line);
    }
    debug_write("\n\r " + std::string(line));
}

/// The value as the stop value is compared with: "1" or "0" for a boolean.
std::string value_text(const mir_symbol& symbol) {
    return get_bounded_text(symbol, kMaxValueText, kCutSilently);
}

// Compares text, not numbers: a stop value of "1.0" does not match a value shown as "1". For a
// boolean the words are translated first, in any case, so "TRUE" becomes "1" and matches a true
// value.
bool reaches_stop_value(const DebugEntry& entry) {
    std::string expected = *entry.stop_value;
    if (entry.symbol->has(sym::BOOLEAN)) {
        const std::string lower = debug_lower_case(expected);
        if (lower == "true") expected = "1";
        if (lower == "false") expected = "0";
    }
    return value_text(*entry.symbol) == expected.substr(0, kMaxValueText + 1);
}

/// The symbol's name, but a local one as the function calls it.
const char* shown_name(const DebugEntry& entry) {
    if (!entry.symbol || !*entry.symbol->name) return entry.text.c_str();
    const std::string_view name = entry.symbol->name;
    // For example, with the symbol "f.total" and the typed text "Total", the part after the last
    // dot equals the typed name in lower case, so "Total" is shown. If the two differ, the full
    // symbol name is shown.
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && name.substr(dot + 1) == debug_lower_case(entry.text) ? entry.text.c_str()
                                                                                                 : entry.symbol->name;
}

// Only a change since the saved copy counts. A variable that already holds the stop value
// therefore does not stop the process until it changes. A trace with halt stops on any change, and
// its stop value is not looked at.
bool check_trace(DebugRecord& record, DebugEntry& entry) {
    if (!entry.resolved || !entry.symbol || !entry.symbol->contents) return false;
    mir_process& process = *state().process;
    if (process.watched_variables.saved_copy_changed(*entry.symbol, false) != SavedCopies::kChanged) return false;
    if (!record.remote()) debug_print_expression(shown_name(entry), kFormatDefault);
    const auto number = static_cast<int32_t>(entry.number);
    if (entry.halt) {
        debug_message_local(shown_name(entry), number, kStoppedOnVariable);
        debug_notify(kTraceHalted, number, shown_name(entry));
        return true;
    }
    if (entry.stop_value && reaches_stop_value(entry)) {
        debug_message_local(shown_name(entry), number, kStoppedOnVariable);
        debug_notify(kTraceStopValue, number, value_text(*entry.symbol));
        return true;
    }
    return false;
}

bool check_entry(DebugRecord& record, DebugEntry& entry) {
    const auto number = static_cast<int32_t>(entry.number);
    switch (entry.kind) {
        case EntryKind::kStopIn:
            // With the entry point at address X, this matches when the program counter is X + 6,
            // just after the function's first LINE. Later lines of the function do not match.
            if (!entry.entry_point || state().process->cpu.pc - kLineLength != entry.entry_point) return false;
            debug_message_local(entry.text, number, kStoppedIn);
            debug_notify(kStoppedInFunction, number, entry.text);
            return true;
        case EntryKind::kStopIf:
            // Set before the evaluation, because the condition's output arrives through the log
            // hook while it runs.
            evaluated_entry = &entry;
            if (yy_eval_long(entry.condition.get()) == 0) return false;
            debug_message_local(entry.text, number, kStoppedOnCondition);
            debug_notify(kStoppedOnConditionNote, number, entry.text);
            return true;
        case EntryKind::kTrace: return check_trace(record, entry);
        case EntryKind::kAll: break;
    }
    return false;
}

// The notification and the removal of the saved copy need the entry alive, so unlinking comes
// last. The caller must not touch the entry afterwards.
void release_entry(DebugEntry& entry) {
    const auto number = static_cast<int32_t>(entry.number);
    switch (entry.kind) {
        case EntryKind::kStopIn: debug_notify(kStopInDeleted, number, entry.text); break;
        case EntryKind::kStopIf: debug_notify(kStopIfDeleted, number, entry.text); break;
        case EntryKind::kTrace:
            debug_notify(kTraceDeleted, number, entry.text);
            // Only a resolved trace has a saved copy to give back; one whose copy could not be
            // made may have a symbol but is not resolved.
            if (entry.resolved && entry.symbol) state().process->watched_variables.saved_copy_remove(*entry.symbol);
            break;
        case EntryKind::kAll: break;
    }
    unlink_entry(entry);
}

/// Where a name of a scope is looked up: the function that holds the first line at or after `line` of the object.
std::optional<const uint8_t*> scope_position(std::string_view object_name, uint32_t line) {
    const auto found = state().objects.find(object_name);
    if (found == state().objects.end() || !found->second->code) return std::nullopt;
    const DebugObject& object = *found->second;
    const object::ObjectFile& file = object.code->object->file;
    const object::Code code(file.code);
    for (uint32_t position = 0, length; position < code.size(); position += length) {
        length = object::instruction_length(code, position);
        if (length == 0) break;
        if (code[position] != static_cast<uint8_t>(object::Opcode::LINE)) continue;
        const std::optional<object::Instruction> marker = object::decode_instruction(code, position);
        if (marker && marker->second >= line && file.strings.at(marker->operand) == object.name) {
            return object.code->code_start + position;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string debug_lower_case(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        const auto byte = static_cast<uint8_t>(c);
        // The bounds leave out 215, the multiplication sign, which lies among the Latin-1 capitals
        // but has no small form. Small letters lie 32 higher, so 'A' at 65 becomes 97 and 192
        // becomes 224. The unsigned byte is needed because char may be signed.
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 192 && byte <= 214) || (byte >= 216 && byte <= 222)) {
            c = static_cast<char>(byte + 32);
        }
    }
    return lower;
}

DebugEntry* debug_entry_find(uint32_t number) {
    for (auto& entry : state().entries[number % DebugState::kEntryBuckets]) {
        if (entry->number == number) return entry.get();
    }
    return nullptr;
}

// A function that is not found is no error: the entry is kept unresolved, and debug_stop_in_retry
// looks for it again.
void debug_stop_in_create(std::string_view function) {
    const std::string_view name = trim(function);
    if (name.empty()) return;
    DebugEntry& entry = new_entry(EntryKind::kStopIn, debug_lower_case(name));
    const bool resolved = resolve_stop_in(entry);
    debug_notify(resolved ? kStopInResolved : kStopInUnresolvedNote, static_cast<int32_t>(entry.number), entry.text);
    print_stop_in(entry);
}

void debug_stop_in_retry() {
    for_each_entry(EntryKind::kStopIn, [](DebugEntry& entry) {
        if (entry.function_object || !resolve_stop_in(entry)) return;
        const DebugRecord* const record = current_record();
        if (record && record->remote())
            return debug_notify(kStopInLater, static_cast<int32_t>(entry.number), entry.text);
        print_stop_in(entry);
    });
}

// Compiles the condition and runs it once as a trial, whose result is dropped, so a condition that
// is already true does not stop the process here. No entry or number is used up when the trial
// fails.
void debug_stop_if_create(std::string_view condition, ExpressionOutput output) {
    const std::string_view text = trim(condition);
    if (text.empty()) return;
    Expression compiled;
    bool failed = false;
    {
        // The evaluator finds a fault of syntax or an unknown name only when it runs the expression.
        DebuggerScope scope(output);
        compiled = Expression(text, debug_alloc);
        if (!compiled.get()) {
            failed = true;
        } else {
            yy_eval_long(compiled.get());
            failed = expr_err() != 0;
        }
    }
    if (failed) return debug_message_local(text, 0, kIllegalExpression);
    DebugEntry& entry = new_entry(EntryKind::kStopIf, text);
    entry.condition = std::move(compiled);
    debug_notify(kStopIfCreated, static_cast<int32_t>(entry.number), entry.text);
    debug_message_local(entry.text, static_cast<int32_t>(entry.number), kStopIfEntry);
}

// Tries to bind the trace to a symbol and start watching it. It changes the entry only once a
// symbol is found that no other resolved trace holds, so an unresolved one can be passed in again.
TraceResult debug_trace_resolve(mir_process& process, DebugEntry& entry) {
    mir_interp_state& cpu = debug_process_state(process);
    const uint8_t* const position = cpu.pc;
    if (entry.scope_object) {
        const std::optional<const uint8_t*> scope = scope_position(*entry.scope_object, entry.scope_line);
        if (!scope) return kTraceUnresolved;
        // The lookup takes the function that holds the position as the running one.
        cpu.pc = *scope;
    }
    mir_symbol* const symbol = [&] {
        CurrentProcessScope current(process);
        return debug_lookup_symbol(entry.text);
    }();
    // Put back straight after the lookup, or the process would go on from the scope's line instead
    // of its own.
    cpu.pc = position;
    if (!symbol) {
        bool same_name = false;
        // The names are compared as typed, so a second "total" is refused even while the first is
        // unresolved, but "Total" beside "total" is not caught here.
        for_each_entry(EntryKind::kTrace, [&](const DebugEntry& other) {
            same_name = same_name || (&other != &entry && other.text == entry.text);
        });
        return same_name ? kTraceNameTwice : kTraceUnresolved;
    }
    bool taken = false;
    // Different names can lead to one symbol, which must have only one trace: deleting either
    // would remove the saved copy that both rely on.
    for_each_entry(EntryKind::kTrace, [&](const DebugEntry& other) {
        taken = taken || (&other != &entry && other.resolved && other.symbol == symbol);
    });
    if (taken) return kTraceTwice;
    // Set before the copy is attempted, so that after kTraceNotStarted debug_check_conditions can
    // still name the symbol in its message. Only the resolved flag says that the trace is running.
    entry.symbol = symbol;
    if (process.watched_variables.saved_copy_set(*symbol) != SavedCopies::kDone) return kTraceNotStarted;
    entry.resolved = true;
    return kTraceStarted;
}

DebugEntry* debug_trace_create(std::string_view variable, bool halt, std::string_view stop_value, TraceResult& result,
                               std::optional<std::string_view> scope_object, uint32_t scope_line) {
    DebugEntry& entry = new_entry(EntryKind::kTrace, variable);
    if (scope_object) entry.scope_object = std::string(*scope_object);
    entry.scope_line = scope_line;
    result = debug_trace_resolve(*state().process, entry);
    // An unresolved trace is kept for debug_check_conditions to try again; the other failures
    // remove the entry and return null, with the reason in the result.
    if (result != kTraceStarted && result != kTraceUnresolved) {
        // Named as typed: the symbol found may be a local's qualified name.
        const std::string name = entry.text;
        // Its number stays used up, on purpose: entry numbers only ever rise, so that none names two entries.
        unlink_entry(entry);
        if (result == kTraceNotStarted) debug_message_local(name, 0, kTraceStartError);
        if (result == kTraceTwice || result == kTraceNameTwice) debug_message_local(name, 0, kCannotTraceTwice);
        if (result == kTraceNameTwice) debug_message_local(name, 0, kAlreadyTraced);
        return nullptr;
    }
    entry.halt = halt;
    // An empty text means no stop value, so a trace cannot be asked to stop when its variable
    // becomes empty.
    if (!stop_value.empty()) entry.stop_value = std::string(stop_value);
    debug_notify(result == kTraceStarted ? kTraceResolved : kTraceUnresolvedNote, static_cast<int32_t>(entry.number),
                 entry.text);
    debug_trace_print(entry);
    return &entry;
}

void debug_check_conditions(DebugRecord& record) {
    // The helpers work on the current state, which may belong to another process here. It is
    // restored at the end, so the function must not be left early; the returns below leave only
    // the visitor.
    DebugState* const previous = std::exchange(the_debugger().current_state, &record.state);
    for_each_entry(EntryKind::kTrace, [&](DebugEntry& entry) {
        if (entry.resolved || entry.failed) return;
        const auto number = static_cast<int32_t>(entry.number);
        switch (debug_trace_resolve(*record.state.process, entry)) {
            case kTraceStarted:
                debug_notify(kTraceLater, number, entry.text);
                debug_trace_print(entry);
                break;
            case kTraceNotStarted:
                debug_notify(kTraceFailedNote, number, entry.text);
                if (entry.symbol) {
                    debug_message_local(entry.symbol->name, 0, kTraceStartError);
                    debug_trace_print(entry);
                }
                // Keeps later calls from trying this trace again and repeating the same
                // notification each time. An unresolved trace does not get the mark and stays open
                // for the next call.
                entry.failed = true;
                break;
            case kTraceTwice:
            case kTraceNameTwice:
                debug_notify(kTraceAlreadyNote, number, entry.text);
                entry.failed = true;
                break;
            case kTraceUnresolved: break;
        }
    });
    the_debugger().current_state = previous;
}

void debug_trace_print(const DebugEntry& entry) {
    std::string text = shown_name(entry);
    // The unresolved mark hides the halt mark. A resolved trace of "total" with halt reads "total
    // (halt) ", and one with stop value 5 and no halt has two spaces before the 5, as the mark is
    // empty.
    const char* const mark = !entry.resolved ? "(unresolved)" : entry.halt ? "(halt)" : "";
    text.append(" ").append(mark).append(" ").append(entry.stop_value.value_or(""));
    debug_message_local(text, static_cast<int32_t>(entry.number), kTraceEntry);
}

void debug_entry_delete(uint32_t number) {
    DebugEntry* const entry = debug_entry_find(number);
    if (!entry) return debug_message_local("", static_cast<int32_t>(number), kUnknownEntry);
    debug_message_local("", static_cast<int32_t>(number), kEntryDeleted);
    release_entry(*entry);
}

void debug_entries_delete(EntryKind kind) {
    // The numbers are gathered first because each deletion destroys a node of the lists being
    // walked.
    std::vector<uint32_t> numbers;
    for_each_entry(kind, [&](const DebugEntry& entry) { numbers.push_back(entry.number); });
    for (const uint32_t number : numbers) debug_entry_delete(number);
}

bool debug_trace_untrace(const mir_symbol& symbol) {
    DebugEntry* found = nullptr;
    for_each_entry(EntryKind::kTrace, [&](DebugEntry& entry) {
        // The entry is only remembered here and released after the walk, since releasing it inside
        // would break the loop.
        if (!found && entry.resolved && entry.symbol == &symbol) found = &entry;
    });
    if (!found) return false;
    debug_message_local("", static_cast<int32_t>(found->number), kEntryDeleted);
    release_entry(*found);
    return true;
}

void debug_entry_show(uint32_t number) {
    const DebugEntry* const entry = debug_entry_find(number);
    if (!entry) return debug_message_local("", static_cast<int32_t>(number), kUnknownEntry);
    switch (entry->kind) {
        case EntryKind::kStopIn: return print_stop_in(*entry);
        case EntryKind::kStopIf: return debug_message_local(entry->text, static_cast<int32_t>(number), kStopIfEntry);
        case EntryKind::kTrace: return debug_trace_print(*entry);
        case EntryKind::kAll: break;
    }
}

void debug_entries_list(EntryKind kind) {
    for_each_entry(kind, [](const DebugEntry& entry) { debug_entry_show(entry.number); });
}

// Goes through every entry even after one has asked for a stop, so all changed traces report at
// this line. The list is gathered before the checks, and the scope makes conditions look up names
// as the debugger and write through entry_output.
bool debug_entries_check(DebugRecord& record) {
    DebuggerScope scope(entry_output);
    bool stop = false;
    std::vector<DebugEntry*> all;
    for_each_entry(EntryKind::kAll, [&](DebugEntry& entry) { all.push_back(&entry); });
    for (DebugEntry* const entry : all) {
        if (check_entry(record, *entry)) {
            stop = true;
            record.step_count = 0;
        }
        record.redraw = true;
    }
    evaluated_entry = nullptr;
    return stop;
}

}  // namespace tarv::debugger
