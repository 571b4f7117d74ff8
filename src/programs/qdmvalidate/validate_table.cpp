/*
 * Scans one table in one company with an SQL select and tests the checked columns of the rows,
 * showing findings on the screen and writing them to the report if there is one. validate_table
 * settles the cases that need no scan and leaves the rest to RowCheck, which prepares, executes
 * and fetches in that order. The value stores of the running statement are tied to the column
 * checks once, after execution, so a fetch is enough to bring the next row under check. With a
 * report, a faulty row can start a second select that lists the rows holding the same values.
 * Settings and message text are shared by the whole program.
 */
#include <cstdarg>
#include <memory>

#include "db/dictionary/dictionary.h"
#include "programs/qdmvalidate/validate.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/statement/statement.h"
#include "sql/wire/column_descriptor.h"
#include "table_tools/tool_output.h"
#include "table_tools/tool_stop.h"
#include "util/strings.h"

namespace tarv {
namespace {

// Longest message kept, in bytes; validate_message cuts off the rest.
constexpr size_t kLongestMessage = 10240;
constexpr int32_t kStatementMode = 0;
enum FetchResult { kFetchedRow = 0, kFetchEnd = 1, kFetchError = -1 };

/// `qdm_errno` from the statement's first diagnostic record: its native error, or E_QDM_ILLEGAL_STATE.
void take_statement_error(const SQLStatement& statement) {
    int32_t native = 0;
    qdm_errno = statement.GetDiagRec(1, nullptr, &native, nullptr, 0, nullptr, nullptr) == 0 && native != 0
                    ? native
                    : E_QDM_ILLEGAL_STATE;
}

// Fetch answers 0 for a row and 100 at the end of the data. In both other outcomes than a row the
// statement is destroyed and the pointer left empty, so value stores obtained from it must not be
// used afterwards. An error is read from the statement before that happens.
FetchResult fetch(std::unique_ptr<SQLStatement>& statement) {
    const int32_t fetched = statement->Fetch();
    if (fetched == 0) return kFetchedRow;
    if (fetched == 100) {
        qdm_errno = E_QDM_END_OF_FILE;
    } else {
        take_statement_error(*statement);
    }
    statement->Break();
    statement.reset();
    return fetched == 100 ? kFetchEnd : kFetchError;
}

std::string name_proper(const qpd_column& column) {
    return std::string(column.name_proper());
}

std::string full_name(const qpd_column& column) {
    return std::string(column.name.view());
}

/// Reads a table in one company and checks every row.
class RowCheck {
public:
    // The table is kept by reference and must outlive the object. The report field joins name and
    // company: "dbtst100" and 112 give "dbtst100112".
    RowCheck(const qpd_table& table, Compnr compnr, std::vector<ColumnCheck> checks)
        : table_(table),
          compnr_(compnr),
          checks_(std::move(checks)),
          field_(formatted("%s%03d", table.name.c_str(), compnr)) {}

    int run() {
        // Eight blanks reserve the space that print_count later steps back over.
        qdm_print_at(kCountColumn, false, "        ");
        if (!prepare_scan()) {
            validate_message("SQL prepare failed");
            validate_report_line(field_, "Error", qdm_errno, validate_message_text());
            return -1;
        }
        // A failed execution is treated like a failed fetch, so both share the handling behind the
        // loop, including the case of a missing table.
        FetchResult result = execute_scan() ? kFetchedRow : kFetchError;
        bool more = true;
        while (result == kFetchedRow && errors_ < validate_settings().error_limit && more) {
            qdm_stop_check();
            result = fetch(scan_);
            if (result != kFetchedRow) break;
            ++rows_;
            // report_row answers false when no column has a check left to make. Reading further
            // rows could then find nothing, and the scan ends.
            if (validate_check_row(checks_)) more = report_row();
            if (rows_ % validate_settings().counter_rate == 0) print_count();
        }
        print_count();
        // `errors_` grows only when report lines are written. Without a report the limit is
        // therefore not what ends the scan; running out of checks is.
        if (errors_ >= validate_settings().error_limit) {
            qdm_print_at(kTextColumn, false, "error limit exceeded, skipped to the next table");
        } else if (!more) {
            qdm_print_at(kTextColumn, false, "all errors reported, skipped to the next table");
        }
        scan_.reset();
        // The end of the data leaves E_QDM_END_OF_FILE in qdm_errno, and a scan stopped early
        // still has kFetchedRow as its result. Neither is an error, so the code is cleared.
        if (result == kFetchEnd || result == kFetchedRow) qdm_errno = 0;
        if (result == kFetchError) {
            // A table that is not there holds no faulty row. It gets a message but passes, and its
            // OK line carries the error number.
            if (qdm_errno != E_QDM_NO_TABLE) {
                validate_message("SQL fetch failed");
                validate_report_line(field_, "Error", qdm_errno, validate_message_text());
                return -1;
            }
            validate_message("Table does not exist");
        }
        // Without a report the findings were only shown; they fail the table all the same.
        if (errors_ > 0 || findings_ > 0) return -1;
        validate_report_line(field_, "OK", qdm_errno, validate_message_text());
        validate_message_text().clear();
        return 0;
    }

private:
    bool prepare_scan() {
        std::string text = "select";
        // The select list follows the order of `checks_`, and execute_scan depends on that. Two
        // columns c1 and c2 give "select a.c1, a.c2", with the comma put before each name but the
        // first.
        for (size_t i = 0; i < checks_.size(); ++i)
            text += formatted("%s a.%s", i > 0 ? "," : "", name_proper(*checks_[i].column).c_str());
        text += formatted("\nfrom   %s a", table_.name.c_str());
        text += "\nhint all rows and array fetching   and array size 400   and buffer 200 rows ";
        scan_ = std::make_unique<SQLStatement>();
        if (scan_->Prepare(text.c_str(), validate_settings().trans_id, kStatementMode) != 0) {
            take_statement_error(*scan_);
            scan_.reset();
            return false;
        }
        qdm_errno = 0;
        return true;
    }

    bool execute_scan() {
        if (scan_->Exec(compnr_, nullptr) != 0) {
            take_statement_error(*scan_);
            scan_.reset();
            return false;
        }
        // Result column i belongs to check i. The addresses are taken once and stay in use for all
        // later fetches, so `scan_` must live as long as the values are read.
        for (size_t i = 0; i < checks_.size(); ++i) {
            SQLValueStore* value = nullptr;
            scan_->GetValueStoreAddr(static_cast<int32_t>(i), &value);
            checks_[i].value = value;
        }
        return true;
    }

    // Steps back over the eight places of the former count and prints the new one equally wide: 42
    // appears as six blanks and two digits, leaving nothing of the old number.
    void print_count() { qdm_print_at(kCountColumn, false, "\b\b\b\b\b\b\b\b%8d", rows_); }

    /// Shows and reports the failing row; whether any check is left.
    bool report_row() {
        print_count();
        ++findings_;
        al_stream* const report = validate_settings().report;
        bool multi_language = false;
        for (ColumnCheck& check : checks_) {
            if (check.mask == 0) continue;
            // Set by any multi-language column still under check, even one without an error in
            // this row. It rules out the search for equal values, and the row gets a single line.
            multi_language |= (check.mask & ColumnCheck::kMultiLanguage) != 0;
            if (check.errors == 0) continue;
            const std::string text =
                formatted("Error: Column %s, Domain %s: %s%s%s", full_name(*check.column).c_str(),
                          check.column->domain ? check.column->domain->qualified_name().c_str() : "",
                          (check.errors & ColumnCheck::kEmpty) != 0 ? "FILL" : "",
                          (check.errors & ColumnCheck::kDomainError) != 0 ? c_dd_error_name(check.code) : "",
                          (check.errors & ColumnCheck::kMultiLanguageError) != 0 ? check.message.c_str() : "");
            qdm_print_at(kTextColumn, true, "%s", text.c_str());
            qdm_print_at(kCountColumn, false, "        ");
            if (report) {
                validate_report_line(field_, c_dd_error_name(check.code), E_QDM_OUT_OF_RANGE, text);
            } else {
                // Without a report one finding per column is enough, so its mandatory and domain
                // checks are switched off together. A multi-language check stays on, and such a
                // column keeps the scan going to the end.
                check.mask &= ~(ColumnCheck::kMandatory | ColumnCheck::kDomain);
            }
        }
        if (report) {
            const bool listed = !multi_language && report_same_values();
            // Also the way out when the search for equal values could not run or found nothing, so
            // a faulty row does not go unreported.
            if (!listed) report_single_line();
        }
        return std::ranges::any_of(checks_, [](const ColumnCheck& check) { return check.mask != 0; });
    }

    void report_single_line() {
        ++errors_;
        std::string text;
        int32_t code = 0;
        for (const ColumnCheck& check : checks_) {
            if (check.mask == 0 || check.errors == 0) continue;
            // The text is empty only at the first faulty column, so the line's status names that
            // column's error while the text lists all of them.
            if (text.empty()) code = check.code;
            if (!text.empty()) text += ", ";
            text += name_proper(*check.column) + " = " + validate_value_text(*check.value);
        }
        validate_report_line(field_, c_dd_error_name(code), E_QDM_OUT_OF_RANGE, text);
    }

    /// Every row that holds one of the current row's faulty values; whether it wrote any.
    bool report_same_values() {
        // Null when no condition could be built or the statement failed; the caller then writes a
        // single line for the current row.
        std::unique_ptr<SQLStatement> same = prepare_same_values();
        if (!same) return false;
        bool wrote = false;
        // The limit is tested before each fetch, so it also ends this inner list and not only the
        // outer scan.
        while (errors_ < validate_settings().error_limit) {
            // At the end fetch has already destroyed `same`, so the loop must be left before the
            // statement is used again.
            if (fetch(same) != kFetchedRow) break;
            ++errors_;
            if (!wrote) qdm_print_at(kTextColumn, false, "Updating report ... ");
            wrote = true;
            int32_t code = 0;
            const std::string text = same_row_text(*same, code);
            validate_report_line(field_, c_dd_error_name(code), E_QDM_OUT_OF_RANGE, text);
        }
        if (wrote) {
            qdm_print_at(kTextColumn, true, "%d errors reported", errors_);
            qdm_print_at(kCountColumn, false, "        ");
        }
        print_count();
        return wrote;
    }

    std::unique_ptr<SQLStatement> prepare_same_values() {
        std::string select = "select   a._index1";
        std::string conditions;
        // The list holds pointers into `checks_`, which must not grow or shrink while they are in
        // use.
        same_columns_.clear();
        int32_t parameter = 0;
        for (ColumnCheck& check : checks_) {
            check.first_parameter = -1;
            if (check.mask == 0 || check.errors == 0) continue;
            // The query looks for all rows with this empty value, so the mandatory check need not
            // fail again for later ones.
            if (check.value->IsEmpty()) check.mask &= ~ColumnCheck::kMandatory;
            const std::string name = name_proper(*check.column);
            select += ", a." + name;
            same_columns_.push_back(&check);
            if (!conditions.empty()) conditions += "\nOR";
            check.first_parameter = parameter;
            // Parameters are numbered through all columns. A plain column x followed by an array y
            // of three gives "( a.x = :b0 )", OR, then y[1] to y[3] against :b1 to :b3 joined by
            // AND. AND binds tighter than OR, so a row matches if it shares one whole faulty
            // value. A multi-language column is compared as one value.
            if (check.column->dept <= 1 || check.column->multi_language()) {
                conditions += formatted("\t( a.%s = :b%d )", name.c_str(), parameter++);
                continue;
            }
            conditions += "\t";
            for (int element = 1; element <= check.column->dept; ++element)
                conditions +=
                    formatted("%s( a.%s[%d] = :b%d )", element > 1 ? " AND " : "", name.c_str(), element, parameter++);
        }
        if (conditions.empty()) return nullptr;
        const std::string text = select + formatted("\nfrom   %s a", table_.name.c_str()) + "\nwhere  " + conditions +
                                 "\n" + "\nhint array fetching   and array size 400   and buffer 50 rows ";
        auto statement = std::make_unique<SQLStatement>();
        if (statement->Prepare(text.c_str(), validate_settings().trans_id, kStatementMode) != 0) {
            take_statement_error(*statement);
            return nullptr;
        }
        // Binding follows the numbers given out above, so it must use the same columns and come
        // before Exec.
        for (const ColumnCheck* check : same_columns_) {
            if (check->first_parameter < 0) continue;
            bind(*statement, check->first_parameter, *check->value);
        }
        if (statement->Exec(compnr_, nullptr) != 0) {
            take_statement_error(*statement);
            return nullptr;
        }
        return statement;
    }

    void bind(SQLStatement& statement, int32_t number, const SQLValueStore& value) {
        switch (value.GetType()) {
            case QUARL_INTEGER: statement.BindInteger(number, value.GetInteger()); return;
            case QUARL_STRING:
                statement.BindString(number, value.GetData(), static_cast<uint32_t>(value.GetLength()));
                return;
            case QUARL_REAL: statement.BindReal(number, value.GetReal()); return;
            case QUARL_DATE: statement.BindDate(number, value.GetDate()); return;
            case QUARL_TIMESTAMP: statement.BindTimestamp(number, value.GetTimestamp()); return;
            case QUARL_RAW:
                statement.BindRaw(number, value.GetData(), static_cast<uint32_t>(value.GetLength()));
                return;
            case QUARL_ARRAY:
                // The elements take consecutive numbers from the first on, just as the conditions
                // were written: an array of three that starts at 1 binds 1, 2 and 3.
                for (int32_t i = 0; i < value.GetCount(); ++i) bind(statement, number + i, value.GetElement(i));
                return;
            default: sql_internal_error(__FILE__, __LINE__, "Unexpected tye %d", value.GetType());
        }
    }

    std::string same_row_text(SQLStatement& statement, int32_t& code) {
        int32_t count = 0;
        statement.NumResultCols(&count);
        // The number of columns behind _index1 is not known beforehand, so it is found by
        // subtraction. Five result columns with two faulty ones leave 3 keys at positions 0 to 2,
        // and positions 3 and 4 belong to same_columns_[0] and [1].
        const int32_t keys = count - static_cast<int32_t>(same_columns_.size());
        std::string text = "_index1 = { ";
        for (int32_t i = 0; i < keys; ++i) {
            SQLValueStore* value = nullptr;
            statement.GetValueStoreAddr(i, &value);
            if (i > 0) text += ", ";
            text += validate_value_text(*value);
        }
        text += " }";
        for (int32_t i = keys; i < count; ++i) {
            SQLValueStore* value = nullptr;
            statement.GetValueStoreAddr(i, &value);
            ColumnCheck& check = *same_columns_[static_cast<size_t>(i - keys)];
            // The conditions are joined by OR, so a row may match through one column and be
            // correct in another. Each value is checked again and only faulty ones are listed;
            // `code` ends up as that of the last one.
            const int found = validate_check_value(*check.column, *value, check);
            if (found == kDomainOk) continue;
            code = found;
            const ColumnDescriptor* descriptor = nullptr;
            statement.GetColumnDescriptor(i, &descriptor);
            // The name comes from the statement's own description of the column, or from the
            // dictionary if there is none.
            text += formatted(", %s = %s", descriptor ? descriptor->name.c_str() : name_proper(*check.column).c_str(),
                              validate_value_text(*value).c_str());
        }
        return text;
    }

    const qpd_table& table_;
    Compnr compnr_;
    std::vector<ColumnCheck> checks_;
    std::vector<ColumnCheck*> same_columns_;
    std::string field_;
    std::unique_ptr<SQLStatement> scan_;
    // Three separate counts: rows read, error lines written to the report, and faulty rows met by
    // the scan. The last alone is enough to fail a table when there is no report.
    int32_t rows_ = 0;
    int32_t errors_ = 0;
    int32_t findings_ = 0;
};

std::vector<ColumnCheck> checks_of(const qpd_table& table) {
    std::vector<ColumnCheck> checks;
    for (const qpd_column* column : table.stored_columns) {
        // Columns that begin at or behind the real length of the row are left out.
        if (column->offset >= table.real_len) continue;
        ColumnCheck check{.column = column};
        if (column->has(kColumnMandatory)) check.mask |= ColumnCheck::kMandatory;
        if (c_dd_has_checks(*column)) check.mask |= ColumnCheck::kDomain;
        if (column->multi_language()) check.mask |= ColumnCheck::kMultiLanguage;
        // A column without any check is not even selected. If none remains, the caller skips the
        // scan altogether.
        if (check.mask != 0) checks.push_back(std::move(check));
    }
    return checks;
}

}  // namespace

ValidateSettings& validate_settings() {
    static ValidateSettings settings;
    return settings;
}

void validate_message(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Formatted into a local string first, so the arguments may point into the current message
    // text without being overwritten while they are read.
    std::string text = vformatted(format, arguments);
    va_end(arguments);
    if (text.size() > kLongestMessage) text.resize(kLongestMessage);
    validate_message_text() = std::move(text);
}

std::string& validate_message_text() {
    static std::string message;
    return message;
}

void validate_report_line(std::string_view field, const char* status, int32_t number, std::string_view text) {
    al_stream* const report = validate_settings().report;
    // Callers need not ask whether a report was requested; without one the call does nothing.
    if (!report) return;
    // The precision limits the output to the view's length, because the text need not end in a
    // zero byte. Status and number are padded, so that "OK" and "Error" lines stay aligned.
    sfprintf(*report, "%.*s %-6s %5d %.*s\n", static_cast<int>(field.size()), field.data(), status, number,
             static_cast<int>(text.size()), text.data());
    // Flushed after each line, so that the findings so far are in the file even if the run is
    // stopped.
    sflush(*report);
}

int validate_table(std::string_view name, Compnr compnr) {
    const std::string field = formatted("%.*s%03d", static_cast<int>(name.size()), name.data(), compnr);
    const qpd_table* const table = qpd_get_table(name);
    if (!table) {
        validate_message("Unknown table '%.*s'", static_cast<int>(name.size()), name.data());
        validate_report_line(field, "Error", qdm_errno, validate_message_text());
        return -1;
    }
    const Compnr physical = c_map_compnr(name, compnr);
    // The company's data for this table lies in another company, so there are no rows of its own
    // to check. This passes, with E_QDM_MAPPED_COMPNR noted in the report.
    if (physical != kNoCompnr && physical != compnr) {
        validate_message("No checks needed for logical (mapped) tables");
        qdm_errno = E_QDM_MAPPED_COMPNR;
        validate_report_line(field, "OK", E_QDM_MAPPED_COMPNR, validate_message_text());
        return 0;
    }
    std::vector<ColumnCheck> checks = checks_of(*table);
    if (checks.empty()) {
        validate_message("No domain checks needed");
        validate_report_line(field, "OK", 0, validate_message_text());
        return 0;
    }
    // Tells the signal code which table is in work before the long scan begins.
    qdm_signal_set_table(name, compnr);
    return RowCheck(*table, compnr, std::move(checks)).run();
}

}  // namespace tarv
