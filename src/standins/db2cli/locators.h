#pragma once

#include <memory>
#include <optional>
#include <string>

#include "standins/postgres/connection.h"

namespace tarv::db2cli {

/// The reads of one column's large values, row version by row version, for a query of that column in one table's
/// rows of one key (`SELECT c FROM t WHERE k = ?`, as the driver reads a BLOB through a locator). The query leaves a
/// large value at the server: its first column is the value only when that is small, and three more name the row
/// version and say whether the value stayed behind.
struct ValuesAtServer {
    std::string query;
    std::string whole;   // of the row version $1 (its ctid), $2 (its xmin)
    std::string length;  // in bytes, of the same
    std::string piece;   // $4 bytes from byte $3 on, of the same
};

/// The columns that a query of `ValuesAtServer` adds behind the value.
inline constexpr int kRowColumn = 1, kVersionColumn = 2, kStayedColumn = 3;

/// A value that the server keeps, named by the version of its row that held it when it was read. What another
/// transaction commits makes a row version anew, so the value is read whole or in pieces from that version as it was,
/// or, once that version is gone, not at all.
struct ValueAtServer {
    std::shared_ptr<const ValuesAtServer> reads;
    std::string row, version;

    /// The value, or what says why it is not to be had.
    postgres::Outcome read_whole(postgres::Connection& database, postgres::Reply& reply) const;
    postgres::Outcome read_length(postgres::Connection& database, int64_t& length) const;
    /// `count` bytes from byte `position` on, counted from 1, into `data`; a range past the value's end fails.
    postgres::Outcome read_piece(postgres::Connection& database, int64_t position, int64_t count, char* data) const;

private:
    postgres::Outcome read(postgres::Connection& database, const std::string& sql, postgres::Reply& reply,
                           std::optional<std::pair<int64_t, int64_t>> range = std::nullopt) const;
};

/// What a locator stands for: a value that it holds, or one that the server keeps.
struct Locator {
    std::string value;
    std::optional<ValueAtServer> at_server;
};

/// The reads for `column` of `table`, as they stand in a query of `key`.
std::shared_ptr<const ValuesAtServer> values_at_server(std::string_view column, std::string_view table,
                                                       std::string_view key);

}  // namespace tarv::db2cli
