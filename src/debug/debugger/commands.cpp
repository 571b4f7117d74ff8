/*
 * Interprets one debugger command line and acts on the stopped process, its breakpoints, its trace
 * and stop entries, or the debugger's windows. The line is cut into words once, then its form
 * picks the path: assignment, search, print with a format, single letter or whole word, and a word
 * that matches no command is printed as an expression. Handlers share the words and the debug
 * record, whose shown object and cursor line stand in for arguments left out. The result is true
 * just when a continue, step or return command has resumed the process; the others leave it in
 * command mode.
 */
#include "debug/debugger/commands.h"

#include <charconv>
#include <functional>

#include "debug/debugger/breakpoints.h"
#include "debug/debugger/command_loop.h"
#include "debug/debugger/debugger.h"
#include "debug/debugger/entries.h"
#include "debug/debugger/messages.h"
#include "debug/debugger/printing.h"
#include "debug/debugger/source_view.h"
#include "debug/debugger/stepping.h"
#include "memory/report.h"
#include "util/strings.h"
#include "vm/process/creation.h"
#include "vm/process/scheduler.h"
#include "vm/settings.h"
#include "vm/stack_traces.h"

namespace tarv::debugger {
namespace {

constexpr size_t kMaxWord = 143;
constexpr int32_t kSlowdownStep = 15000;
constexpr std::string_view kHelpProgram = "ottstpdebughelp";

/// A command line taken apart as "%s %s %s" would.
struct Words {
    // Words beyond the third are counted but not kept. In a one-word command run() puts the shown
    // object's name into the second, so a handler that must know whether an argument was typed has
    // to look at the total.
    std::string first, second, third;
    int count = 0;  // of the three
    int total = 0;  // of all the words of the line
    bool too_long = false;
    // The cursor line, filled in by run() for a one-word command while an object is shown.
    // Otherwise it stays 0, which the breakpoint command rejects as a line.
    int32_t default_line = 0;
};

// Cuts at runs of white space. For "b foo 12 x" it keeps "b", "foo" and "12", with a count of 3
// and a total of 4, which is how handlers notice surplus words.
Words split(std::string_view text) {
    Words words;
    std::string* const slots[] = {&words.first, &words.second, &words.third};
    size_t at = 0;
    while (true) {
        at = text.find_first_not_of(" \t\n\v\f\r", at);
        if (at == std::string_view::npos) break;
        // The last word has no blank after it, so the search gives npos, and the minimum turns
        // that into the end of the text.
        const size_t end = std::min(text.find_first_of(" \t\n\v\f\r", at), text.size());
        // A word of 143 characters still passes and one of 144 marks the whole line, even when it
        // stands after the third word and is not stored.
        if (end - at > kMaxWord) words.too_long = true;
        if (words.count < 3) *slots[words.count++] = std::string(text.substr(at, end - at));
        ++words.total;
        at = end;
    }
    return words;
}

/// A number as the commands take one: digits with an optional sign; nothing for anything else.
std::optional<int32_t> number_of(std::string_view text) {
    // from_chars takes a minus sign but no plus sign, so the plus is dropped first; "+5" then
    // reads as 5.
    if (text.starts_with('+')) text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both checks are needed: the error covers an empty text and a value outside 32 bits, such as
    // 3000000000, while the end pointer catches trailing characters, as in "12x".
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Lives for one command and holds a reference to the record and a view of the text, so both must
// outlast run(). Nothing is carried to the next command except through the record or the state the
// called functions change.
class Interpreter {
public:
    Interpreter(DebugRecord& record, int32_t line, std::string_view text)
        : record_(record), line_(line), text_(text), words_(split(text)) {}

    bool run();

private:
    mir_process& process() const { return *record_.state.process; }
    // Null for a remote record as well as when there is no screen, so each use has to be guarded.
    // Going through this method keeps window operations away from remote sessions.
    DebuggerScreen* screen() const { return record_.remote() ? nullptr : the_debugger().screen; }

    void illegal() const { debug_message_local(words_.first, 0, kIllegalFormat); }
    void cannot_continue() const { debug_message_local("", 0, kCannotContinue); }

    // Null means that no object of that name is loaded. The breakpoint commands then turn to the
    // pending breakpoints, while others report an error or, for "cs", try to load it.
    DebugObject* object_named(std::string_view name) const {
        const auto found = record_.state.objects.find(name);
        return found == record_.state.objects.end() ? nullptr : found->second.get();
    }

    void running() const {
        if (!screen() || !record_.command_window) return;
        screen()->move_cursor(record_.command_window, 0, 1);
        screen()->print(record_.command_window, "Running...");
        screen()->clear_to_end_of_line(record_.command_window);
        screen()->flush(record_.command_window);
    }

    // Moves the source display to a line. The full redraw and the new status line are asked for
    // when the object changes; within the same object just the line is passed on.
    void show(DebugObject& object, int32_t line) {
        const bool changed = record_.shown_object != &object;
        if (changed) {
            record_.shown_object = &object;
            record_.redraw = true;
            debug_status_line(record_);
        }
        debug_show_line(record_, object, line);
    }

    bool single_letter();
    bool word_command();
    void search();
    void print_with_format();
    void breakpoint();
    void list_breakpoints();
    void delete_breakpoints();
    void delete_all_breakpoints();
    bool resume(int32_t result, bool counted);
    /// The count that the second word gives, or `fallback` without one; nothing, after the message, for a bad one.
    std::optional<int32_t> count_or(int32_t fallback) const;
    bool continue_command();
    void stack();
    void go_to();
    void trace(bool halt);
    void untrace();
    void view();
    void cursor_by(int32_t distance);
    void help() const;
    void status();
    void delete_entries();
    void slow();

    DebugRecord& record_;
    int32_t line_;
    std::string_view text_;
    Words words_;
};

// The order of the tests decides what an ambiguous line means, so a new form must be placed with
// care. Returns whether the process was resumed.
bool Interpreter::run() {
    // This comes before the length check, so an assignment may contain words longer than the
    // limit. It also wins over a search or a format suffix in the same line.
    if (text_.find(":=") != std::string_view::npos) {
        debug_assign(text_);
        return false;
    }
    if (text_.empty() || text_.front() == '\0') return false;
    if (words_.too_long) {
        illegal();
        return false;
    }
    // A line of white space alone has no words, yet newline and vertical tab are cursor keys. Up
    // to two raw characters are kept so that single_letter() can see which key came first.
    if (words_.count == 0) words_.first = std::string(text_.substr(0, 2));
    // Supplies defaults for a command without arguments. The total stays 1, so handlers that test
    // it still see that nothing was typed, while "cs" on its own picks up the shown object through
    // this name.
    if (words_.count == 1 && record_.shown_object) {
        words_.second = record_.shown_object->name;
        words_.default_line = record_.cursor_line;
    }
    const std::string& first = words_.first;
    if (first.starts_with('/')) {
        search();
        return false;
    }
    if (first.ends_with('/')) {
        std::string line(text_);
        // Blanks the slash, so "x/" is printed as plain "x" in the default format. The first word
        // ends in a slash here, so the find cannot fail.
        line[line.find('/')] = ' ';
        debug_print_expression(line, kFormatDefault);
        return false;
    }
    // A slash before the last character marks a format letter: "x/d" is the expression "x" with
    // letter 'd'. A division typed without blanks, such as "a/b", therefore also lands here.
    if (first.size() >= 2 && first[first.size() - 2] == '/') {
        print_with_format();
        return false;
    }
    if (first.size() == 1 || (words_.count == 0 && first.size() <= 2 && first.front() <= ' ')) return single_letter();
    return word_command();
}

// Looks for the text after the slash, blanks included, from the line below the cursor and round to
// the cursor line itself, which is tried last.
void Interpreter::search() {
    const std::string_view pattern = text_.substr(text_.find('/') + 1);
    DebugObject* const object = record_.shown_object;
    if (!object || object->lines.empty()) return debug_message_local(pattern, 0, kPatternNotFound);
    const auto count = static_cast<int32_t>(object->lines.size());
    const int32_t start = std::clamp(record_.cursor_line, 0, count);
    for (int32_t step = 1; step <= count; ++step) {
        // Lines count from 1, the remainder from 0. With 10 lines and the cursor on 9, step 1
        // gives 9 % 10 + 1 = 10, step 2 gives 10 % 10 + 1 = 1, and step 10 gives 18 % 10 + 1 = 9.
        const int32_t line = (start + step - 1) % count + 1;
        if (object->lines[static_cast<size_t>(line) - 1].find(pattern) != std::string::npos) {
            return show(*object, line);
        }
    }
    debug_message_local(pattern, 0, kPatternNotFound);
}

// Takes the first word as expression, slash and letter. The rest of the line matters just for the
// domain format, where it names the domain; without one the value is printed in the default format
// with a note.
void Interpreter::print_with_format() {
    const std::string& first = words_.first;
    const char letter = first.back();
    const std::string expression = first.substr(0, first.size() - 2);
    const int32_t format = debug_format_of(letter);
    if (format < 0) return illegal();
    if (format != kFormatDomain) {
        debug_print_expression(expression, format);
        return;
    }
    const std::string_view domain = trim(text_.substr(text_.find(first) + first.size()));
    if (domain.empty()) {
        debug_print_expression(expression, kFormatDefault);
        debug_write(" (no domain specified)");
        return;
    }
    debug_set_domain(domain);
    debug_print_expression(expression, kFormatDomain);
}

// Common end of the commands that let the process go on. A zero result means it could not be
// resumed, so the message is shown and command mode is kept. The second argument says whether to
// show "Running...".
bool Interpreter::resume(int32_t result, bool counted) {
    if (!result) {
        cannot_continue();
        return false;
    }
    if (counted) running();
    return true;
}

// An empty result means that the error has already been reported, so callers just return. The
// total is tested because the second word may hold the object name that run() filled in.
std::optional<int32_t> Interpreter::count_or(int32_t fallback) const {
    if (words_.total < 2) return fallback;
    const std::optional<int32_t> given = number_of(words_.second);
    if (!given) illegal();
    return given;
}

bool Interpreter::continue_command() {
    // Without a count, -1 is handed on to debug_continue(), where the step commands use 1.
    const std::optional<int32_t> count = count_or(-1);
    if (!count || !resume(debug_continue(process(), *count), true)) return false;
    // The process's own window is brought forward just for a plain continue, and not while the
    // record is still marked as not shown yet.
    if (words_.total == 1 && screen() && record_.has(kSwap) && !record_.has(kNotShownYet)) {
        screen()->raise_window(screen()->current_window(process()));
    }
    return true;
}

void Interpreter::breakpoint() {
    const bool with_object = words_.total >= 3;
    const std::string& line_text = words_.total == 1 ? "" : with_object ? words_.third : words_.second;
    // With no object shown the default line is 0, so a bare "b" fails the range check below.
    const std::optional<int32_t> line =
        words_.total == 1 ? std::optional<int32_t>(words_.default_line) : number_of(line_text);
    if (!line || *line <= 0) return illegal();
    DebugObject* object = record_.shown_object;
    if (with_object) {
        object = object_named(words_.second);
        if (!object) {
            debug_pending_add(words_.second, static_cast<uint32_t>(*line));
            return debug_message_local(words_.first, 0, kBreakpointPending);
        }
    }
    if (!object) return debug_message_local(words_.first, *line, kNoStatement);
    debug_toggle_command(record_, *object, *line, words_.first);
    // A breakpoint in another object switches the display to it. In the shown object it is enough
    // to draw that one line again, and just if it is on the page.
    if (object != record_.shown_object) {
        record_.shown_object = object;
        record_.redraw = true;
        debug_status_line(record_);
        debug_show_line(record_, *object, *line);
    } else if (debug_line_visible(record_, *object, *line)) {
        debug_draw_line(record_, *object, *line);
    }
}

// The counter is passed through all the lists of one command, so the count carries on from object
// to object and into the pending breakpoints. A false result from an object's list ends the whole
// listing, pending ones included.
void Interpreter::list_breakpoints() {
    int32_t counter = 0;
    if (words_.total == 1) {
        for (const auto& [name, object] : record_.state.objects) {
            if (!debug_break_list(*object, counter)) return;
        }
        return debug_pending_list(std::nullopt, counter);
    }
    if (words_.total > 2) return illegal();
    if (DebugObject* const object = object_named(words_.second)) {
        record_.shown_object = object;
        debug_break_list(*object, counter);
        return;
    }
    debug_pending_list(words_.second, counter);
}

// A bare "d" goes to debug_break_delete_ask() for the shown object. For a named object that is not
// loaded, the pending breakpoint of that name and line is cancelled instead.
void Interpreter::delete_breakpoints() {
    if (words_.total == 1) {
        if (record_.shown_object) debug_break_delete_ask(*record_.shown_object);
        return;
    }
    const bool with_object = words_.total >= 3;
    const std::optional<int32_t> line = number_of(with_object ? words_.third : words_.second);
    if (!line || *line == 0) return illegal();
    DebugObject* const object = with_object ? object_named(words_.second) : record_.shown_object;
    if (!object) {
        if (with_object) {
            debug_pending_cancel(words_.second, static_cast<uint32_t>(*line));
            debug_message_local(words_.second, *line, kBreakpointDeleted);
        }
        return;
    }
    debug_break_delete(static_cast<uint32_t>(*line), *object);
    if (object == record_.shown_object && debug_line_visible(record_, *object, *line)) {
        debug_draw_line(record_, *object, *line);
    }
}

// Without a name this clears the loaded objects that have breakpoints and then the pending ones;
// with a name, either that object or the pending breakpoints under that name.
void Interpreter::delete_all_breakpoints() {
    if (words_.total == 1) {
        for (const auto& [name, object] : record_.state.objects) {
            if (!object->breaks.empty()) debug_break_delete_all(*object);
        }
        if (debug_pending_cancel(std::nullopt, 0)) debug_message_local("", 0, kPendingCancelledAll);
    } else if (DebugObject* const object = object_named(words_.second)) {
        debug_break_delete_all(*object);
    } else {
        debug_pending_cancel(words_.second, 0);
        debug_message_local(words_.second, 0, kPendingCancelledFor);
    }
    // Marks may have gone from any line of the page, so the whole page is drawn again rather than
    // single lines.
    record_.redraw = true;
    if (record_.shown_object) debug_show_line(record_, *record_.shown_object, record_.cursor_line);
}

// Accepts a mode, a depth, or both: "f noarg 5" shows at most five frames without arguments. A
// number as second word is a depth, which a third word then overrides, so "f 3 5" uses 5.
void Interpreter::stack() {
    if (words_.total > 3) return illegal();
    ArgumentMode mode = ArgumentMode::kNamesAndValues;
    size_t depth = SIZE_MAX;
    if (words_.total >= 2) {
        if (words_.second == "noarg") {
            mode = ArgumentMode::kNone;
        } else if (words_.second == "noname") {
            mode = ArgumentMode::kValues;
        } else if (const std::optional<int32_t> count = number_of(words_.second); count && *count > 0) {
            depth = static_cast<size_t>(*count);
        } else if (words_.second != "fullarg") {
            return illegal();
        }
    }
    if (words_.total == 3) {
        const std::optional<int32_t> count = number_of(words_.third);
        if (!count || *count <= 0) return illegal();
        depth = static_cast<size_t>(*count);
    }
    debug_write_output("\n\rStacktrace:");
    int32_t counter = 0;
    // The frames are read for the current process, so the debugged one is made current here, and
    // it stays so until the method returns, paging included.
    CurrentProcessScope current(process());
    for (const std::string& frame : debug_stack_window_lines(mode, depth)) {
        if (debug_pager(counter, static_cast<int32_t>(frame.size()) + 5) != kPagerPrint) break;
        debug_write_output(frame);
    }
}

void Interpreter::go_to() {
    const bool with_object = words_.total >= 3;
    const std::optional<int32_t> line = number_of(with_object ? words_.third : words_.second);
    DebugObject* const object = with_object ? object_named(words_.second) : record_.shown_object;
    // The jump is the last operand, so it is tried only after the words, line and object have
    // passed. A bare "g" is stopped by the total, since its second word may be the filled-in
    // object name.
    if (words_.total < 2 || !line || *line <= 0 || !object ||
        debug_goto_line(object, static_cast<uint32_t>(*line)) != 0) {
        return debug_message_local(words_.first, line.value_or(0), kNoStatement);
    }
    debug_move_marker(record_, *object, *line);
    show(*object, *line);
}

void Interpreter::trace(bool halt) {
    if (words_.total != 2 && words_.total != 3) return illegal();
    TraceResult result = kTraceStarted;
    debug_trace_create(words_.second, halt, words_.total == 3 ? std::string_view(words_.third) : std::string_view(),
                       result);
}

// A bare "u" does nothing, in contrast to "U", which removes the trace entries.
void Interpreter::untrace() {
    if (words_.total == 1) return;
    if (words_.total > 2) return illegal();
    mir_symbol* const symbol = debug_parse_symbol(words_.second);
    if (!symbol) return debug_message_local(words_.second, 0, kUnknownIdentifier);
    if (!debug_trace_untrace(*symbol)) debug_message_local(words_.second, 0, kNotTraced);
}

void Interpreter::cursor_by(int32_t distance) {
    DebugObject* const object = record_.shown_object;
    if (!object) return;
    const int32_t line = record_.cursor_line + distance;
    // A move outside the source is dropped silently and not shortened to the first or last line. A
    // page key near the end therefore leaves the cursor where it is.
    if (line < 1 || object->beyond(static_cast<uint32_t>(line))) return;
    debug_move_cursor_line(record_, *object, line);
}

void Interpreter::view() {
    if (words_.total == 1) return illegal();
    DebugObject* object = record_.shown_object;
    const std::string& target = words_.second;
    // The sign is looked at before number_of(), which would read "+5" as plain 5 and lose the
    // difference between a distance and a line.
    if (words_.total == 2 && (target.starts_with('+') || target.starts_with('-'))) {
        const std::optional<int32_t> distance = number_of(target);
        if (!distance || !object) return illegal();
        const int32_t line = record_.cursor_line + *distance;
        if (line < 1 || object->beyond(static_cast<uint32_t>(line))) {
            debug_message_local(object->name, line, kNoLine);
        } else {
            debug_move_cursor_line(record_, *object, line);
        }
        return debug_status_line(record_);
    }
    int32_t line = 1;
    if (const std::optional<int32_t> number = number_of(target); number && words_.total == 2) {
        if (*number == 0 || !object) return illegal();
        line = *number;
        // An absolute line past the end is reported and then replaced by the last line, whereas a
        // relative move past the end leaves the cursor alone.
        if (object->beyond(static_cast<uint32_t>(line))) {
            debug_message_local(object->name, line, kNoLine);
            line = object->line_count;
        }
    } else {
        object = object_named(target);
        if (!object) return debug_message_local(target, 0, kObjectNotLoaded);
        if (words_.total == 3) {
            const std::optional<int32_t> number = number_of(words_.third);
            if (!number || *number == 0) return illegal();
            line = *number;
        }
    }
    show(*object, line);
    debug_status_line(record_);
}

void Interpreter::help() const {
    debug_message_local("", 0, kStartingHelp);
    exec_process_ext(kHelpProgram, StartState::kRunning);
}

void Interpreter::status() {
    if (words_.total == 1) return debug_entries_list(EntryKind::kAll);
    // The two kinds of stop entries are kept apart, so "stop" needs two listings.
    if (words_.second == "stop") {
        debug_entries_list(EntryKind::kStopIn);
        return debug_entries_list(EntryKind::kStopIf);
    }
    if (words_.second == "trace") return debug_entries_list(EntryKind::kTrace);
    if (const std::optional<int32_t> number = number_of(words_.second)) {
        return debug_entry_show(static_cast<uint32_t>(*number));
    }
    illegal();
}

void Interpreter::delete_entries() {
    if (words_.second == "all") return debug_entries_delete(EntryKind::kAll);
    const std::optional<int32_t> number = number_of(words_.second);
    if (words_.total < 2 || !number) return illegal();
    debug_entry_delete(static_cast<uint32_t>(*number));
}

// Stores the factor times 15000: "slow 3" gives 45000, and the highest factor, 100, gives 1500000.
// A missing or bad factor switches the slowdown off as well as reporting the range.
void Interpreter::slow() {
    const std::optional<int32_t> factor = number_of(words_.second);
    if (!factor || *factor < 0 || *factor > 100) {
        record_.slowdown = 0;
        return debug_message_local("", 0, kSlowdownRange);
    }
    record_.slowdown = *factor * kSlowdownStep;
    debug_message_local("", *factor, kSlowdownFactor);
}

// Cases that return are finished; a break leads to the format error at the end. Several letters
// break when further words follow, because they take no arguments.
bool Interpreter::single_letter() {
    const char letter = words_.first.front();
    // The total is 0 for the white space keys, so the test is not for exactly one word.
    const bool alone = words_.total <= 1;
    switch (letter) {
        case 'b': breakpoint(); return false;
        case 'B': list_breakpoints(); return false;
        case 'd': delete_breakpoints(); return false;
        case 'D': delete_all_breakpoints(); return false;
        case 'c':
        case 'C': return continue_command();
        case 's':
        case 'S': {
            const std::optional<int32_t> count = count_or(1);
            if (!count) return false;
            if (letter == 'S' && words_.total == 1) record_.redraw = false;
            const int result = letter == 's' ? debug_step(process(), *count) : debug_next(process(), *count);
            // A plain "s" resumes without "Running..."; "S", or either letter with a count, shows
            // it.
            return resume(result, letter == 'S' || words_.total >= 2);
        }
        case 'f': stack(); return false;
        case 'g': go_to(); return false;
        case 'H':
            if (screen() && record_.stack_window) screen()->hide_window(record_.stack_window);
            return false;
        case 'l':
        case 'L': debug_survey(false, letter == 'L'); return false;
        case 'p':
            if (!alone) break;
            if (record_.exec_object) {
                // The page is drawn anew even for the same object: the command also mends a spoilt pane.
                record_.redraw = true;
                show(*record_.exec_object, record_.exec_line);
            }
            return false;
        case 'q':
            if (!alone) break;
            debug_kill(process());
            return false;
        case 't':
        case 'T': trace(letter == 't'); return false;
        case 'u': untrace(); return false;
        case 'U':
            if (!alone) break;
            debug_entries_delete(EntryKind::kTrace);
            return false;
        case 'v': view(); return false;
        case '?': help(); return false;
        // Escape switches the record to browsing the history, starting at index 0, the newest
        // command. No command is run here.
        case '\x1b':
            record_.flags |= kBrowsingHistory;
            record_.history_index = 0;
            debug_status_line(record_);
            return false;
        case '\n': cursor_by(1); return false;
        case '\v': cursor_by(-1); return false;
        // Control-D and, below, Control-U move by one line less than the window has rows: 23 lines
        // in a window of 24.
        case '\x04': cursor_by(record_.window_rows - 1); return false;
        case '\x15': cursor_by(-(record_.window_rows - 1)); return false;
        case ' ': return false;
        default:
            // Any other single character is taken as an expression, so a variable with a
            // one-letter name can be printed unless the letter is a command.
            if (!alone) break;
            debug_print_expression(words_.first, kFormatDefault);
            return false;
    }
    illegal();
    return false;
}

// Compares the first word exactly and in upper and lower case. The last branch prints the whole
// line as an expression, so a mistyped command ends up there too.
bool Interpreter::word_command() {
    const std::string& word = words_.first;
    const std::optional<int32_t> argument = number_of(words_.second);
    if (word == "CC") return continue_command();
    if (word == "slow") {
        slow();
    } else if (word == "sym") {
        // Without a number the process being debugged is meant.
        const int32_t pid = words_.total >= 2 && argument ? *argument : process().pid;
        if (debug_dump_symbol_table(pid) != 0) debug_message_local("", 0, kOutputFileError);
    } else if (word == "dd") {
        if (debug_dump_dictionary() != 0) debug_message_local("", 0, kOutputFileError);
    } else if (word == "mem") {
        m_help_ex(15, __FILE__, __LINE__, "Debugger memory dump");
    } else if (word == "fdebug" || word == "Fdebug") {
        if (debug_list_tables(word == "Fdebug") != 0) debug_message_local("", 0, kOutputFileError);
    } else if (word == "lp" || word == "Lp") {
        if (debug_survey(true, word == "Lp") != 0) debug_message_local("", 0, kOutputFileError);
    } else if (word == "split") {
        if (argument && *argument != 0) debug_set_split(record_, *argument);
    } else if (word == "status") {
        status();
    } else if (text_.starts_with("stop if")) {
        debug_stop_if_create(text_.substr(7), [](std::string_view line) { debug_write("\n\r " + std::string(line)); });
    } else if (text_.starts_with("stop in")) {
        debug_stop_in_create(text_.substr(7));
    } else if (word == "delete") {
        delete_entries();
    } else if (word == "width") {
        if (argument && *argument != 0) debug_resize_frame(record_, *argument, record_.frame_lines);
    } else if (word == "swap" || word == "hide") {
        // One expression serves both opposite words. "swap" gives true != false, on, and "swap
        // off" gives true != true, off; "hide" gives false != false, off, and "hide on" gives
        // false != true, on.
        const bool on = (word == "swap") != (words_.second == (word == "swap" ? "off" : "on"));
        record_.flags = on ? record_.flags | kSwap : record_.flags & ~kSwap;
    } else if (word == "swin") {
        // Ignored when the screen is in object mode. Otherwise any word but "off", or none, asks
        // for the separate stack window.
        if (!the_debugger().screen || !the_debugger().screen->object_mode()) {
            record_.separate_stack = words_.second != "off";
            if (!record_.separate_stack && screen() && record_.stack_window)
                screen()->hide_window(record_.stack_window);
        }
    } else if (word == "clear") {
        debug_window_clear(record_.message_window);
    } else if (word == "return") {
        record_.redraw = true;
        return resume(debug_return(process()), true);
    } else if (word == "help") {
        help();
    } else if (word == "cs") {
        DebugObject* object = object_named(words_.second);
        // Loading is tried just for a name that was typed, not for the one filled in from the
        // shown object.
        if (!object && words_.total >= 2) object = debug_object_load(record_, words_.second);
        if (!object) return debug_message_local(words_.second, 0, kUnknownFile), false;
        record_.shown_object = object;
        record_.redraw = true;
        debug_dim_source(record_);
        debug_show_line(record_, *object, std::max(1, record_.cursor_line));
    } else if (word == "cc") {
        debug_dim_command(record_);
    } else if (word == "ds") {
        if (screen()) {
            if (record_.source_window) screen()->destroy_window(record_.source_window);
            if (record_.source_frame_window) screen()->destroy_window(record_.source_frame_window);
        }
        // Zero stands for no window. The handles are cleared even without a screen, so that
        // destroyed windows are not used again.
        record_.source_window = record_.source_frame_window = 0;
        debug_status_line(record_);
    } else if (word == "trap") {
        if (words_.second == "on") record_.trap = true;
        if (words_.second == "off") record_.trap = false;
    } else if (word == "pending.events") {
        // The flag is taken off while the events are counted. Putting back the saved bit, rather
        // than setting the flag, leaves it clear if it was clear before.
        const uint32_t mark = process().cpu.flags & CPU_GROUP_FROM_DEBUGGER;
        process().cpu.flags &= ~CPU_GROUP_FROM_DEBUGGER;
        const int32_t count = the_debugger().screen ? the_debugger().screen->pending_events(process()) : 0;
        process().cpu.flags |= mark;
        debug_write(formatted("\n\rPending Events: %d", count));
    } else {
        debug_print_expression(text_, kFormatDefault);
    }
    return false;
}

}  // namespace

void debug_toggle_command(DebugRecord& /*record*/, DebugObject& object, int32_t line, std::string_view word) {
    // Read before the toggle, which changes the answer; afterwards it tells which of the two
    // messages is right.
    const bool had_break = object.has_break(static_cast<uint32_t>(line));
    if (debug_break_toggle(object, static_cast<uint32_t>(line)) != 0) {
        return debug_message_local(word, line, kNoStatement);
    }
    debug_message_local(object.name, line, had_break ? kBreakpointDeleted : kBreakpointSet);
}

bool debug_command(DebugRecord& record, int32_t line, std::string_view text) {
    return Interpreter(record, line, text).run();
}

}  // namespace tarv::debugger
