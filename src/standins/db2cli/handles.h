#pragma once

#include <list>
#include <map>
#include <span>
#include <utility>

#include "driver/db2/cli/cli.h"
#include "standins/call_level/bindings.h"
#include "standins/call_level/held_read.h"
#include "standins/call_level/rows_behind.h"
#include "standins/db2cli/diagnostics.h"
#include "standins/db2cli/dialect.h"
#include "standins/db2cli/held_appends.h"

namespace tarv::db2cli {

using call_level::Buffer;
using call_level::ColumnWriter;
using call_level::Fault;
using call_level::FieldRoom;
using cli::SQLRETURN;

/// DB2 fills a text's buffer, and writes U+FFF8 as its highest character.
constexpr call_level::TextForm kTextForm{.swaps_highest = true};

struct Handle {
    /// Notes the failure, if there is one, for SQLGetDiagRec.
    SQLRETURN report(const postgres::Outcome& failure);
    SQLRETURN refuse(const char* sqlstate, std::string message) {
        return report(postgres::Failure{sqlstate, std::move(message)});
    }

    std::vector<Diagnostic> diagnostics;  // of the last call
};

struct Environment : Handle {};

class Statement;

// The changes and transaction ends of all connections in this process are counted, so that a read that is held for
// a later execution knows whether what it has read may have changed since.
using call_level::note_change;

struct Connection : Handle {
    postgres::Connection database;
    std::string schema;                   // of the database
    std::map<int32_t, Locator> locators;  // the BLOBs that this transaction has fetched
    int32_t last_locator = 0;
    int64_t retained_bytes = 0;  // of the reads that closed statements hold for their next execution
    HeldAppends held_appends;
    std::list<Statement> statements;
};

class Statement : public Handle {
public:
    explicit Statement(Connection& connection) : connection_(connection), held_read_(connection.retained_bytes) {}
    Statement(const Statement&) = delete;

    Connection& connection() const { return connection_; }

    SQLRETURN set_attribute(cli::SQLINTEGER attribute, cli::SQLPOINTER value);
    SQLRETURN bind_parameter(size_t number, const Buffer& buffer) { return bind(parameters_, number, buffer); }
    SQLRETURN bind_column(size_t number, const Buffer& buffer) { return bind(columns_, number, buffer); }
    SQLRETURN release(cli::SQLUSMALLINT what);

    SQLRETURN prepare(std::string_view sql);
    SQLRETURN execute();
    /// Nearly every fetch of a row of whole numbers finds it at hand, and needs none of the general road: the
    /// call-level function has it inline.
    [[gnu::always_inline]] SQLRETURN fetch() {
        if (!cursor_ || !has_result_ || connection_.held_appends.holds() || !writes_whole_numbers() ||
            !cursor_->rows_at_hand(static_cast<int64_t>(rows_per_fetch_))) {
            return fetch_rows();
        }
        if (const Fault fault = write_whole_numbers()) return report(fault.failure());
        if (rows_fetched_) *rows_fetched_ = static_cast<cli::SQLUINTEGER>(rows_per_fetch_);
        return cli::SQL_SUCCESS;
    }
    int64_t changed_rows() const { return changed_rows_; }

    /// Asks for the next parameter that is supplied at execution, or executes when there is none left.
    SQLRETURN next_late_parameter(cli::SQLPOINTER* token);
    SQLRETURN put_data(std::string_view bytes);

private:
    using Parameters = std::vector<postgres::Parameter>;

    SQLRETURN bind(std::vector<Buffer>& buffers, size_t number, const Buffer& buffer);
    postgres::Outcome read_parameters();
    SQLRETURN run();
    SQLRETURN open_cursor();
    bool goes_on_behind_a_row(int64_t limit);
    SQLRETURN change();
    bool inserts_rows_together() const;
    std::vector<postgres::Request> requests_of_rows(bool past_duplicates);
    std::vector<postgres::Request> request_of_each_row() const;
    SQLRETURN change_authorities();
    SQLRETURN change_catalog();
    SQLRETURN append();
    void choose_writers();
    bool writers_follow_result_types() const;
    /// A fetch by the general road.
    SQLRETURN fetch_rows();
    /// Only the fetch writes rows, and it has the loop over the columns inline, as a call costs as much as a column.
    [[gnu::always_inline]] inline postgres::Outcome write_row(size_t row);
    /// Whether the rows of the cursor's current result go through `write_whole_numbers`.
    bool writes_whole_numbers() const {
        return writes_whole_numbers_only_ && writers_chosen_for_ && writers_checked_for_ == cursor_->page_number();
    }
    /// Writes the rows of a fetch, which are at hand: they need no call to the server, and so stay in the result
    /// whose writers were chosen.
    [[gnu::always_inline]] Fault write_whole_numbers() {
        PGresult* const result = cursor_->rows().result();
        // Held apart from the members, which the stores into the caller's buffers could otherwise change.
        const std::span<const WholeNumberColumn> columns(whole_numbers_);
        const auto write_long = [](const WholeNumberColumn& bound, size_t row, int32_t number) {
            store_native(bound.values + row * sizeof(int32_t), number);
            if (bound.lengths) bound.lengths.set(row, sizeof(int32_t));
        };
        for (size_t rows = 0; rows < rows_per_fetch_; ++rows) {
            cursor_->next_at_hand();
            const int row = cursor_->current_row();
            for (size_t column = 0; column < columns.size(); ++column) {
                const WholeNumberColumn& bound = columns[column];
                const auto length = static_cast<size_t>(PQgetlength(result, row, bound.column));
                if (length == sizeof(int32_t)) [[likely]] {
                    write_long(bound, rows, load_big_endian<int32_t>(PQgetvalue(result, row, bound.column)));
                    continue;
                }
                if (length == sizeof(int64_t)) {
                    const auto number = load_big_endian<int64_t>(PQgetvalue(result, row, bound.column));
                    if (number == static_cast<int32_t>(number)) {
                        write_long(bound, rows, static_cast<int32_t>(number));
                        continue;
                    }
                }
                // NULL, or a value that the column's writer refuses, as a long does not hold it.
                if (const Fault fault = write_value(column, rows)) return fault;
            }
        }
        return {};
    }
    /// The current row's value of a bound column, by its writer.
    Fault write_value(size_t column, size_t row);
    /// The columns of the result that the caller sees; a query that leaves large values at the server has more.
    int result_width() const { return translation_->values_at_server ? 1 : cursor_->width(); }
    /// Makes `value`, the current row's value of a column in the result, the value kept at the server in its stead or
    /// the number of a new locator of it; `held` keeps what the value's view shows when it does not come from the
    /// result. A plain value of the result needs no call.
    postgres::Outcome value_for(bool is_locator, std::optional<std::string_view>& value, std::string& held);

    Connection& connection_;
    std::shared_ptr<const Translation> translation_;
    std::vector<Buffer> parameters_, columns_;
    size_t parameter_rows_ = 1, rows_per_fetch_ = 1;
    int64_t max_rows_ = 0;
    cli::SQLUINTEGER *rows_processed_ = nullptr, *rows_fetched_ = nullptr;

    std::vector<Parameters> values_;  // for each row of parameters
    // An array insert goes as few statements of many rows, whose texts are kept by their rows and whether they pass
    // duplicates, and whose parameters are those of all rows in turn.
    std::map<std::pair<size_t, bool>, std::string> rows_inserts_;
    Parameters rows_values_;
    std::optional<size_t> next_late_;  // while data are awaited: where to look for the next such parameter
    Parameters cursor_parameters_;     // the values that the cursor was opened with
    // After the result is closed, a paged read stays for an execution that asks for the rows behind one of its own,
    // as a blocking cursor of DB2 serves a read without locks from the rows that it has read ahead.
    std::optional<postgres::Cursor> cursor_;
    postgres::FirstRead first_read_;  // of the prepared query's cursors
    call_level::HeldRead held_read_;
    bool has_result_ = false;
    int64_t changed_rows_ = 0;
    struct BoundColumn {
        int column;
        bool is_locator;  // takes the number of a locator that stands for the value
        ColumnWriter writer;
    };
    std::vector<BoundColumn> writers_;                               // of the bound columns, in their order
    size_t writers_in_result_ = 0;                                   // the first, whose columns the result has
    std::optional<std::vector<postgres::Type>> writers_chosen_for_;  // the result's column types
    uint64_t writers_checked_for_ = 0;                               // the cursor's page whose types they follow
    // Each bound column is in the result, is no locator and takes whole numbers of four bytes as they are, and no
    // value stays at the server: a row of such values needs none of the other roads.
    bool writes_integers_only_ = false;
    // So with whole numbers of four or eight bytes, into long buffers: the fetch's road when its rows are at hand.
    bool writes_whole_numbers_only_ = false;
    /// Where such a row's values and lengths go, entry for entry with `writers_`: a value of four or eight bytes is
    /// a whole number of the column's type; NULL goes to the column's writer, and so does a number that a long does
    /// not hold, which it refuses.
    struct WholeNumberColumn {
        int column;
        char* values;
        call_level::Indicators lengths;  // or none
    };
    std::vector<WholeNumberColumn> whole_numbers_;
    FieldRoom room_;
};

}  // namespace tarv::db2cli
