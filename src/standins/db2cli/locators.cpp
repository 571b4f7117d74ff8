/*
 * Builds the SQL that reads a column's large values by row version, and runs it.
 * `values_at_server` writes the texts, and the public reads of `ValueAtServer` pass one of them to
 * `read`, which binds the row version and turns an empty result into a failure. A changed row thus
 * gives an error rather than newer bytes.
 */
#include "standins/db2cli/locators.h"

#include "standins/db2cli/diagnostics.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::db2cli {
namespace {

using postgres::Outcome;

/// Values up to this size, as the server stores them, come with the row; a compressed one may be larger.
constexpr int kLargestHeld = 32768;

}  // namespace

std::shared_ptr<const ValuesAtServer> values_at_server(std::string_view column, std::string_view table,
                                                       std::string_view key) {
    // A ctid alone could later name another row that reuses the place; the xmin tells the two
    // apart.
    const std::string version =
        formatted(" FROM %.*s WHERE ctid = $1 AND xmin = $2", static_cast<int>(table.size()), table.data());
    const std::string c(column);
    // A stored size of 32768 still comes with the row, while 32769 gives NULL and a true fourth
    // column. For a NULL value that column is NULL too, which keeps it distinct from a value left
    // behind.
    return std::make_shared<const ValuesAtServer>(ValuesAtServer{
        .query = formatted("SELECT CASE WHEN pg_column_size(%s) <= %d THEN %s END, ctid::text, xmin::text, "
                           "pg_column_size(%s) > %d FROM %.*s WHERE %.*s = $1",
                           c.c_str(), kLargestHeld, c.c_str(), c.c_str(), kLargestHeld, static_cast<int>(table.size()),
                           table.data(), static_cast<int>(key.size()), key.data()),
        .whole = "SELECT " + c + version,
        .length = "SELECT octet_length(" + c + ")" + version,
        .piece = "SELECT substring(" + c + " FROM $3::integer FOR $4::integer)" + version,
    });
}

Outcome ValueAtServer::read(postgres::Connection& database, const std::string& sql, postgres::Reply& reply,
                            std::optional<std::pair<int64_t, int64_t>> range) const {
    using postgres::Parameter, postgres::Type;
    std::vector<Parameter> parameters{{Type::kUnknown, row, true}, {Type::kUnknown, version, true}};
    if (range) {
        parameters.push_back({Type::kUnknown, std::to_string(range->first), true});
        parameters.push_back({Type::kUnknown, std::to_string(range->second), true});
    }
    reply = database.run(postgres::Effect::kReads, {sql, parameters});
    if (reply.failure) return reply.failure;
    // An UPDATE gives the row a new ctid, so the old pair finds nothing. The callers rely on this
    // check when they take row 0.
    if (reply.rows.size() == 0) {
        return postgres::Failure{kBadLocator, "the row that held the value has been changed since it was read"};
    }
    return std::nullopt;
}

Outcome ValueAtServer::read_whole(postgres::Connection& database, postgres::Reply& reply) const {
    return read(database, reads->whole, reply);
}

Outcome ValueAtServer::read_length(postgres::Connection& database, int64_t& length) const {
    postgres::Reply reply;
    if (Outcome failed = read(database, reads->length, reply)) return failed;
    const auto bytes = reply.rows.value(0, 0);
    // The server's octet_length is a four-byte integer, widened here; a NULL value counts as
    // length 0.
    length = bytes ? ByteReader(*bytes).read<int32_t>() : 0;
    return std::nullopt;
}

Outcome ValueAtServer::read_piece(postgres::Connection& database, int64_t position, int64_t count, char* data) const {
    postgres::Reply reply;
    if (Outcome failed = read(database, reads->piece, reply, std::pair{position, count})) return failed;
    const std::string_view bytes = reply.rows.value(0, 0).value_or("");
    // The server's substring cuts a range off at the value's end: 5 bytes from position 8 of a
    // 10-byte value yield 3, which fails before `data` is touched.
    if (std::ssize(bytes) != count) return postgres::Failure{kBadSubstring, "the range lies outside the BLOB"};
    bytes.copy(data, bytes.size());
    return std::nullopt;
}

}  // namespace tarv::db2cli
