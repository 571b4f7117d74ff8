/*
 * Lists what a process holds, for the debugger's user: its symbols, its open database tables, or a
 * full dump of its symbol and function tables. The survey and the table list work on the
 * debugger's current state and go either to the command window, where the pager may end them
 * early, or to a spool file. The dump takes a process number and always goes to a file. The entry
 * points give 0 when done, also after the reader ended a listing, and -1 when there is nothing to
 * work on or the file cannot be opened.
 */
#include <cstdio>

#include "debug/debugger/debugger.h"
#include "debug/debugger/messages.h"
#include "debug/debugger/printing.h"
#include "util/strings.h"
#include "vm/machine.h"
#include "vm/objects/instance.h"
#include "vm/process/scheduler.h"
#include "vm/symbol_texts.h"
#include "vm/values/access.h"
#include "vm/values/validity.h"
#include "vm/values/views.h"

namespace tarv::debugger {
namespace {

constexpr size_t kMaxValueText = 8192;
constexpr size_t kMaxWindowValue = 4093;
// A cut value is 4088 characters plus the four of " ...", so 4092 in all and below the limit; a
// value of 4092 is still shown whole.
constexpr size_t kCutWindowValue = 4088;

bool valid(const mir_symbol& symbol) {
    // Asks for no fault report, so that a broken symbol shows up in the listing and does not raise
    // an error while the user is only looking.
    return is_valid_symbol(symbol, ReportFault::kNo, CheckBase::kNo);
}

/// "(10,3)": a string's length first, then the dimensions.
std::string dimensions_of(const mir_symbol& symbol) {
    std::vector<int32_t> counts = symbol.has(sym::ARRAY) ? symbol_dimensions(symbol) : std::vector<int32_t>{};
    if (symbol.has(sym::STRING)) {
        // For a string array the last count is dropped and the string's length goes to the front:
        // counts 3 and 10 with length 10 give "(10,3)". A plain string of length 10 gives "(10)".
        if (!counts.empty()) counts.pop_back();
        counts.insert(counts.begin(), static_cast<int32_t>(symbol.length));
    }
    std::vector<std::string> texts;
    for (const int32_t count : counts) texts.push_back(std::to_string(count));
    return "(" + join(texts, ",") + ")";
}

/// False when the reader ended the listing.
bool survey_symbol_to_window(const mir_symbol& symbol, bool with_values, int32_t& counter) {
    // Symbols without a name or a type are passed over; true means that the listing goes on.
    if (!*symbol.name || !symbol.has(sym::kType | sym::BOOLEAN)) return true;
    if (!valid(symbol)) {
        debug_write_output(
            formatted("\n\r %-17s = *** INVALID SYMBOL %p ***", symbol.name, static_cast<const void*>(&symbol)));
        return true;
    }
    if (symbol.has(sym::STRING) || symbol.has(sym::ARRAY)) {
        // Strings and arrays with values are left to the element printer, which shares the counter
        // so that paging runs on across symbols.
        if (with_values) return debug_print_elements(symbol, counter, kFormatDefault) != kPagerStop;
        const std::string text = formatted("\n\r %s%s", symbol.name, dimensions_of(symbol).c_str());
        if (debug_pager(counter, static_cast<int32_t>(text.size())) == kPagerStop) return false;
        debug_write_output(text);
        return true;
    }
    std::string value;
    if (with_values) {
        value = get_bounded_text(symbol, kMaxValueText, kCutSilently);
        // Leaves out values that are empty or all zeros, such as "0" or "000"; "0.0" has a point
        // and is listed. The test must come before the boolean prefix, whose letters would let
        // every boolean through.
        if (value.find_first_not_of('0') == std::string::npos) return true;
        if (symbol.has(sym::BOOLEAN)) value.insert(0, get_lval(symbol) ? "true  " : "false ");
        value = debug_escape_text(value);
        // Measured after escaping, which can change the length of the text.
        if (value.size() >= kMaxWindowValue) {
            value.resize(kCutWindowValue);
            value.append(" ...");
        }
    }
    std::string text = formatted("\n\r %-17s", symbol.name);
    if (with_values) text.append(" = ").append(value);
    // The pager is asked before the line is written, so a stop leaves this symbol out.
    if (debug_pager(counter, static_cast<int32_t>(text.size()) + 18) == kPagerStop) return false;
    debug_write_output(text);
    return true;
}

void survey_symbol_to_file(std::FILE* file, const mir_symbol& symbol, bool with_values, int32_t& lines) {
    if (!*symbol.name || !symbol.has(sym::kType | sym::BOOLEAN)) return;
    if (!with_values) {
        const bool shaped = symbol.has(sym::STRING) || symbol.has(sym::ARRAY);
        // Only strings and arrays get dimensions; for a plain variable dimensions_of would give an
        // empty pair of brackets.
        const std::string name = symbol.name + (shaped ? dimensions_of(symbol) : std::string());
        return debug_survey_write(file, formatted("%-7s %s \n\r", debug_type_name(symbol), name.c_str()), lines);
    }
    // The symbol may come as several lines. Trailing newlines are trimmed from each so that they
    // all end in the same "\n\r".
    debug_survey_symbol(symbol, [&](const std::string& line) {
        debug_survey_write(file, std::string(trim_right(line, "\n")) + "\n\r", lines);
    });
}

}  // namespace

int debug_survey(bool to_file, bool with_values) {
    DebugState* const state = the_debugger().current_state;
    if (!state || state->process->instances.empty()) return -1;
    std::FILE* const file = to_file ? debug_spool_open() : nullptr;
    if (to_file && !file) return -1;
    // One counter for all objects, so that a new object does not start a new page.
    int32_t lines = 0;
    for (const auto& instance : state->process->instances) {
        for (const mir_symbol* const symbol : instance->symbols) {
            // The symbol table can have empty slots.
            if (!symbol) continue;
            if (file) {
                survey_symbol_to_file(file, *symbol, with_values, lines);
            } else if (!survey_symbol_to_window(*symbol, with_values, lines)) {
                // Leaves both loops at once; this branch runs only without a file, so there is
                // none to close.
                return 0;
            }
        }
    }
    if (file) std::fclose(file);
    return 0;
}

int debug_list_tables(bool to_file) {
    DebugState* const state = the_debugger().current_state;
    if (!state) return -1;
    // Without a database port the list is empty, and the result is still 0.
    const std::vector<DatabasePort::OpenTable> tables =
        ports().database ? ports().database->open_tables(*state->process) : std::vector<DatabasePort::OpenTable>{};
    std::FILE* const file = to_file ? debug_spool_open() : nullptr;
    if (to_file && !file) return -1;
    int32_t counter = 0;
    for (const DatabasePort::OpenTable& table : tables) {
        // The "0x" of the listing is the one that %p writes here.
        const std::string line = formatted("      table name '%s' cursor %p", table.name.c_str(), table.cursor);
        if (file) {
            debug_survey_write(file, line + "\n\r", counter);
            continue;
        }
        // A stop only leaves the loop, and the function still gives 0.
        if (debug_pager(counter, static_cast<int32_t>(line.size())) == kPagerStop) break;
        debug_write_output("\n\r " + line);
    }
    if (file) std::fclose(file);
    return 0;
}

namespace {

// Bytes that the values take up: a string of length 10 with 3 elements gives 30, an array of 5
// longs 20, a single double 8. Types other than these three give 0.
int32_t value_size(const mir_symbol& symbol) {
    const int32_t count = symbol.has(sym::ARRAY) ? static_cast<int32_t>(element_count(symbol)) : 1;
    if (symbol.has(sym::STRING)) return static_cast<int32_t>(symbol.length) * count;
    if (symbol.has(sym::LONG)) return 4 * count;
    if (symbol.has(sym::DOUBLE)) return 8 * count;
    return 0;
}

void dump_object(std::FILE* file, const oic_instance& instance) {
    std::fprintf(file, "****** object: %s ; start of symboltbl *******\n\r", instance.name());
    std::fputs("SYMBOLS:\n", file);
    int32_t number = 0;
    for (const mir_symbol* const symbol : instance.symbols) {
        if (!symbol) continue;
        // Numbers count the symbols written, not the slots, so an empty slot leaves no gap. The
        // flags are in octal.
        std::fprintf(file, "(%d)-> flags %lo ", ++number, static_cast<unsigned long>(symbol->flags));
        // A symbol without a type gets no size, dimensions or value, only its flags and name.
        if (symbol->has(sym::kType)) {
            std::fprintf(file, "size %d ", value_size(*symbol));
            if (symbol->has(sym::ARRAY)) {
                const std::vector<int32_t> counts = symbol_dimensions(*symbol);
                std::fprintf(file, "nr_dims %d ", static_cast<int32_t>(counts.size()));
                for (size_t index = 0; index < counts.size(); ++index) {
                    std::fprintf(file, "[%d] %d ", static_cast<int32_t>(index), counts[index]);
                }
            } else if (symbol->has(sym::STRING)) {
                // A single string is written as one dimension holding its length: length 10 gives
                // "nr_dims 1 [0] 10".
                std::fprintf(file, "nr_dims %d [%d] %d ", 1, 0, static_cast<int32_t>(symbol->length));
            }
            // A BASED variable without storage has no value to show; a plain number keeps its own.
            const bool shown =
                symbol->contents ? valid(*symbol) : has_readable_value(*symbol) && !symbol->has(sym::BASED);
            // A value that may not be read is written as empty brackets, so the line keeps its
            // form.
            const std::string value = shown ? get_bounded_text(*symbol, kMaxValueText, kCutSilently) : "";
            std::fprintf(file, " value (%s)", value.c_str());
        }
        if (*symbol->name) std::fprintf(file, " name (%s)", symbol->name);
        std::fputs("\n\r", file);
    }
    std::fputs("FUNCTIONS:\n", file);
    number = 0;
    for (const FunctionEntry& function : instance.functions) {
        // The offset is taken from the code of the instance that holds the function, which for a
        // dll function is not the object being dumped. An unresolved one has no code and gets 0.
        const long pc = function.code ? static_cast<long>(function.code - function.instance->code_start) : 0;
        std::fprintf(file, "(%d)-> flags %lo ", ++number, function.external ? 1UL : 0UL);
        std::fprintf(file, " name (%s) refcount (%d) pc (%ld)", function.name, function.active_calls, pc);
        if (!function.code) {
            std::fputs(" unresolved dll function\n", file);
        } else if (function.instance != &instance) {
            std::fprintf(file, " function in dll: %s\n", function.instance->name());
        } else {
            std::fputs("\n", file);
        }
    }
    std::fprintf(file, "****** object: %s ; end of symboltbl *******\n\r", instance.name());
}

}  // namespace

int debug_dump_symbol_table(int32_t pid) {
    const mir_process* target = nullptr;
    // Any living process can be dumped, whether or not it is being debugged. An unknown number or
    // a process without objects gives -1 before a file is opened.
    for (const mir_process* const process : living_processes()) {
        if (process->pid == pid) target = process;
    }
    if (!target || target->instances.empty()) return -1;
    std::FILE* const file = debug_spool_open();
    if (!file) return -1;
    for (const auto& instance : target->instances) dump_object(file, *instance);
    std::fclose(file);
    return 0;
}

}  // namespace tarv::debugger
