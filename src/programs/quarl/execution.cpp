// Running statements, the actions on statement slots and parameter binding.

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "programs/quarl/console.h"
#include "sql/base/logger.h"

namespace tarv {
namespace {

// Executes SQL in two ways. RunStatement takes one text from prepare to break on a local statement
// object, while PerformActions drives the longer-lived statement in the slot that
// current_statement_ selects, one action letter at a time. Both get result columns through
// ReadColumns, whose pointers are taken once after execution and then reused for each fetched row.
// Interactive and direct parameter values meet in Bind, which converts text by a type letter.
// Results follow one convention: kSQLError leads to PrintDiagnostics, while kSQLNoData is an
// ordinary end of data.
constexpr size_t kConsoleLine = 2000;

/// The number after an action letter: an optional "-" and digits; 0 when none follow.
int32_t action_number(std::string_view actions, size_t& position, bool with_sign) {
    size_t end = position;
    if (with_sign && end < actions.size() && actions[end] == '-') ++end;
    while (end < actions.size() && std::isdigit(static_cast<unsigned char>(actions[end])) != 0) ++end;
    const int32_t number = std::atoi(std::string(actions.substr(position, end - position)).c_str());
    position = end;
    return number;
}

// Lets a caller tell an omitted number from an explicit 0, which action_number alone cannot do.
bool has_digits(std::string_view actions, size_t position) {
    return position < actions.size() && std::isdigit(static_cast<unsigned char>(actions[position])) != 0;
}

}  // namespace

// The vectors hold pointers obtained from the statement and do not own them. On false they may be
// partly filled with null entries, so the caller must not print from them.
bool SQLConsole::ReadColumns(SQLStatement& statement, std::vector<const ColumnDescriptor*>& columns,
                             std::vector<SQLValueStore*>& values) {
    int32_t count = 0;
    if (statement.NumResultCols(&count) != kSQLSuccess) return false;
    columns.assign(static_cast<size_t>(count), nullptr);
    values.assign(static_cast<size_t>(count), nullptr);
    for (int32_t column = 0; column < count; ++column) {
        if (statement.GetColumnDescriptor(column, &columns[static_cast<size_t>(column)]) != kSQLSuccess ||
            statement.GetValueStoreAddr(column, &values[static_cast<size_t>(column)]) != kSQLSuccess)
            return false;
    }
    return true;
}

void SQLConsole::RunStatement(std::string_view text, int32_t session_id) {
    SQLStatement statement;
    const std::string statement_text(text);
    int32_t result = statement.Prepare(statement_text.c_str(), session_id, prepare_mode_);
    if (result == kSQLSuccess) {
        int32_t parameters = 0;
        result = statement.NumParameters(&parameters);
        for (int32_t number = 0; result == kSQLSuccess && number < parameters; ++number) {
            // The outcome is kept apart from `result`, so a failed binding ends the prompting but
            // still lets Exec run. A skipped parameter counts as success, and the loop moves on to
            // the next one.
            const int32_t bound = BindInteractive(statement, number);
            if (bound == kSQLError) PrintDiagnostics(statement);
            if (bound != kSQLSuccess) break;
        }
    }
    // After a failed binding the execution tells what is missing.
    if (result == kSQLSuccess) {
        uint32_t rows = 0;
        result = statement.Exec(compnr_, &rows);
        int32_t type = 0;
        if (result == kSQLNoData) {
            Output("Processed 0 rows.\n");
            return;
        }
        if (result == kSQLSuccess) result = statement.GetStatementType(&type);
        // Type 0 is the case that goes on to fetch rows; any other type just reports its row
        // count.
        if (result == kSQLSuccess && type != 0) {
            Output("Processed %d rows.\n", static_cast<int>(rows));
            return;
        }
        std::vector<const ColumnDescriptor*> columns;
        std::vector<SQLValueStore*> values;
        if (result == kSQLSuccess && !ReadColumns(statement, columns, values)) result = kSQLError;
        if (result == kSQLSuccess) {
            int32_t fetched = 0;
            while ((result = statement.Fetch()) == kSQLSuccess) {
                // The header waits for the first row, so an empty result prints only "No rows
                // selected".
                if (fetched++ == 0 && schema_) PrintHeader(columns);
                PrintRow(columns, values);
            }
            if (result == kSQLNoData && fetched == 0) Output("No rows selected\n");
            if (result == kSQLNoData && fetched > 0 && prompt_) std::fprintf(output_, "Fetched %d rows.\n", fetched);
            // A fetch error must be reported here because the next line overwrites `result` with
            // the outcome of Break. The check at the end of the method then covers Break itself
            // and the failures before the fetch loop.
            if (result == kSQLError) PrintDiagnostics(statement);
            result = statement.Break();
        }
    }
    if (result == kSQLError) PrintDiagnostics(statement);
}

// Creates the slot's statement on first use and keeps it for later actions. current_statement_
// must already be a valid index, as no range check is made here. The returned pointer refers into
// statements_, so it must not be kept across a resize of that vector.
SQLConsole::StatementSlot* SQLConsole::CurrentSlot() {
    StatementSlot& slot = statements_[static_cast<size_t>(current_statement_)];
    if (!slot.statement) {
        try {
            slot.statement = std::make_unique<SQLStatement>();
        } catch (const std::bad_alloc&) {
            Error("Cannot create a new SQLStatement\n");
            failed_ = true;
            return nullptr;
        }
    }
    return &slot;
}

// Each letter in `actions` may be followed by its own argument, which its case consumes. "p2ef*"
// prepares `text` with mode 2, executes it and fetches all rows. A failing action prints its
// diagnostics but does not stop the ones after it.
void SQLConsole::PerformActions(int32_t session_id, std::string_view text, std::string_view actions) {
    StatementSlot* slot = CurrentSlot();
    if (slot == nullptr) return;
    SQLStatement& statement = *slot->statement;
    const std::string statement_text(text);
    for (size_t position = 0; position < actions.size();) {
        const char letter = actions[position++];
        int32_t result = kSQLSuccess;
        switch (letter) {
            case 'p': {
                // "p0" asks for mode 0, while a bare "p" falls back to prepare_mode_.
                const uint32_t mode = has_digits(actions, position)
                                          ? static_cast<uint32_t>(action_number(actions, position, false))
                                          : prepare_mode_;
                result = statement.Prepare(statement_text.c_str(), session_id, mode);
                break;
            }
            case 'd': result = statement.SetBufferSize(action_number(actions, position, true)); break;
            case 't': result = statement.SetTimeOut(action_number(actions, position, true)); break;
            case 'e': {
                // Stays set until the first row is fetched. That gives one header per execution,
                // even when rows are fetched by separate 'f' actions.
                slot->heading_pending = true;
                uint32_t rows = 0;
                result = statement.Exec(compnr_, &rows);
                int32_t type = 0;
                if (result == kSQLSuccess) result = statement.GetStatementType(&type);
                if (result == kSQLSuccess && type == 0) {
                    slot->FreeArrays();
                    if (!ReadColumns(statement, slot->columns, slot->values)) {
                        slot->FreeArrays();
                        result = kSQLError;
                    } else {
                        slot->column_count = static_cast<int32_t>(slot->columns.size());
                    }
                } else if (result == kSQLSuccess) {
                    Output("Processed %d rows.\n", static_cast<int>(rows));
                } else if (result == kSQLNoData) {
                    Output("Processed 0 rows.\n");
                    result = kSQLSuccess;
                }
                break;
            }
            case 'f': {
                const bool all = position < actions.size() && actions[position] == '*';
                if (all) ++position;
                // A plain "f" runs the body once; "f*" repeats until Fetch returns something other
                // than success. The break inside leaves this loop, not the switch, so the
                // end-of-data check below still runs.
                do {
                    result = statement.Fetch();
                    if (result != kSQLSuccess) break;
                    if (slot->heading_pending && schema_) PrintHeader(slot->columns);
                    slot->heading_pending = false;
                    PrintRow(slot->columns, slot->values);
                } while (all);
                if (result == kSQLNoData) {
                    // A heading still pending means no row has come since the last execution;
                    // otherwise the rows have simply run out.
                    if (slot->heading_pending) {
                        Output("No rows selected\n");
                    } else if (prompt_) {
                        std::printf("SQL info: NO DATA\n");
                    }
                }
                break;
            }
            case 'k': {
                uint32_t skipped = 0;
                result = statement.SkipRows(static_cast<uint32_t>(action_number(actions, position, true)), &skipped);
                if (result == kSQLNoData) {
                    Output("No rows to skip\n");
                    result = kSQLSuccess;
                }
                break;
            }
            // The number is zero-based, while the prompt for an unnamed parameter shows it plus
            // one: "i0" asks for parameter number 1.
            case 'i': result = BindInteractive(statement, action_number(actions, position, false)); break;
            // Changes the console's own member, so the value also applies to later statements and
            // to RunStatement.
            case 'n': compnr_ = static_cast<uint16_t>(action_number(actions, position, false)); break;
            case 'r':
                result = statement.Retry();
                if (result == kSQLSuccess) {
                    // The column descriptors are kept, but the value addresses are asked for again
                    // after a retry, since PrintRow reads through them.
                    slot->values.assign(slot->columns.size(), nullptr);
                    for (size_t column = 0; column < slot->columns.size(); ++column) {
                        if (statement.GetValueStoreAddr(static_cast<int32_t>(column), &slot->values[column]) !=
                            kSQLSuccess)
                            result = kSQLError;
                    }
                }
                break;
            case 's': result = statement.SaveRetryValues(); break;
            case 'b':
                result = statement.Break();
                // Drops the column and value pointers together with the result they were read for.
                slot->FreeArrays();
                break;
            case 'c':
                result = statement.SoftClose();
                slot->FreeArrays();
                break;
            default: Error("Warning: invalid statement action '%c' ignored\n", letter); break;
        }
        if (result == kSQLError) PrintDiagnostics(statement);
    }
}

int32_t SQLConsole::Bind(SQLStatement& statement, int32_t number, char type, std::string_view value) {
    // The C conversion functions need a terminated string, which a string_view does not promise.
    const std::string text(value);
    switch (type) {
        case 'd': return statement.BindDate(number, std::atoi(text.c_str()));
        // Conversion stops at the first character that does not fit: "12ab" binds 12 and "abc"
        // binds 0, without an error.
        case 'i': return statement.BindInteger(number, std::atoi(text.c_str()));
        case 'n': return statement.BindNull(number);
        case 'r': return statement.BindReal(number, std::strtod(text.c_str(), nullptr));
        case 's': return statement.BindString(number, text.data(), static_cast<uint32_t>(text.size()));
        case 't': return statement.BindTimestamp(number, static_cast<int32_t>(std::atol(text.c_str())));
        case 'w': {
            // Two hexadecimal digits make one byte, with an odd count rounded up: 5 digits need 3
            // bytes. One spare byte is added.
            std::unique_ptr<char[]> bytes(new (std::nothrow) char[(text.size() + 1) / 2 + 1]);
            if (!bytes) {
                Error("Error: Cannot allocate memory for RAW buffer\n");
                failed_ = true;
                // Success is returned although nothing was bound, because the error has already
                // been printed and failed_ set. kSQLError would make the callers print the
                // statement's diagnostics as well.
                return kSQLSuccess;
            }
            if (!sql_hex_to_bytes(text, bytes.get())) {
                Error("Error: incorrect hexadecimal string\n");
                failed_ = true;
                return kSQLSuccess;
            }
            return statement.BindRaw(number, bytes.get(), static_cast<uint32_t>((text.size() + 1) / 2));
        }
        default: return kSQLSuccess;
    }
}

void SQLConsole::BindValue(int32_t number, char type, std::string_view value) {
    StatementSlot* slot = CurrentSlot();
    if (slot == nullptr) return;
    if (Bind(*slot->statement, number, type, value) == kSQLError) PrintDiagnostics(*slot->statement);
}

std::optional<std::string> SQLConsole::ReadConsoleLine() {
    // The prompts end without a newline, so they could otherwise stay in the buffer while the
    // console waits for input.
    std::fflush(stdout);
    std::string line;
    // The length is tested before a character is read, so nothing is lost at the limit: a line of
    // 2500 characters comes back as 2000 and then 500.
    for (int c; line.size() < kConsoleLine && (c = std::fgetc(input_)) != EOF;) {
        if (c == '\n') return line;
        line += static_cast<char>(c);
    }
    // Only end of input with nothing read gives nullopt. An empty line returns an empty string,
    // and a last line without a newline is still delivered.
    if (line.empty()) return std::nullopt;
    return line;
}

// Asks until a usable type letter, '-' or end of input arrives. Skipping and end of input both
// return success with the parameter left unbound.
int32_t SQLConsole::BindInteractive(SQLStatement& statement, int32_t number) {
    const char* name = nullptr;
    int32_t parameter_type = 0;
    if (const int32_t result = statement.GetParameterName(number, &name, &parameter_type); result != kSQLSuccess)
        return result;
    const bool named = name != nullptr && *name != '\0';
    for (;;) {
        if (named) {
            std::printf("Enter type for parameter '%s' (? for info): ", name);
        } else {
            std::printf("Enter type for parameter number %d (? for info): ", number + 1);
        }
        const std::optional<std::string> type_line = ReadConsoleLine();
        if (!type_line) return kSQLSuccess;
        const char type =
            type_line->empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>((*type_line)[0])));
        if (type == '-') return kSQLSuccess;
        if (type == 'n') return Bind(statement, number, 'n', {});
        // strchr also finds the terminating zero, so the '\0' that stands for an empty line has to
        // be excluded first.
        if (type != '\0' && std::strchr("dirstw", type) != nullptr) {
            if (named) {
                std::printf("Enter value for parameter '%s': ", name);
            } else {
                std::printf("Enter value for parameter number %d (? for info): ", number + 1);
            }
            const std::optional<std::string> value = ReadConsoleLine();
            if (!value) return kSQLSuccess;
            return Bind(statement, number, type, *value);
        }
        // Reached for '?', an empty line or an unknown letter; the loop then asks for the type
        // again.
        std::printf("I=Integer, R=Real, S=String, D=Date, T=Timestamp, W=Raw, N=Null, -=Skip binding\n");
    }
}

// Stops at the first result other than success and returns it, leaving the diagnostics to the
// caller.
int32_t SQLConsole::BindAllInteractive(SQLStatement& statement) {
    int32_t count = 0;
    int32_t result = statement.NumParameters(&count);
    for (int32_t number = 0; result == kSQLSuccess && number < count; ++number)
        result = BindInteractive(statement, number);
    return result;
}

}  // namespace tarv
