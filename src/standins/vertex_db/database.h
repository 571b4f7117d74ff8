#pragma once

// A database of the Vertex stand-ins: a schema of a PostgreSQL database, on the usual server or on the one that the
// product's server setting names, with the product's user and password.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standins/postgres/connection.h"

namespace tarv::vertex_db {

enum class OpenFailure { kNone, kNoSchema, kNoRole, kBadPassword, kNoServer };

using TextRows = std::vector<std::vector<std::string>>;

class Database {
public:
    /// `server` is host[:port], or empty for the usual server, whose own login is then used.
    OpenFailure open(const std::string& schema, const std::string& server, const std::string& user,
                     const std::string& password);
    bool is_open() const { return connection_.is_open(); }

    /// The table of the schema, quoted.
    std::string table(std::string_view name) const;
    /// Each value of the answer as text; nothing when the statement failed. Every column must be text.
    std::optional<TextRows> query(const std::string& sql, const std::vector<std::string>& parameters);
    /// A change, committed at once.
    bool change(const std::string& sql, const std::vector<std::string>& parameters);

private:
    postgres::Connection connection_;
    std::string quoted_schema_;
};

/// A schema's name, or another identifier, as SQL quotes it.
std::string quoted_identifier(std::string_view name);

}  // namespace tarv::vertex_db
