#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/export.h"
#include "standins/postgres/tokens.h"

namespace tarv::db2cli {

/// A GRANT or REVOKE of the authorities on the database, whose schema is `schema`, or of the privileges on one of its
/// tables, as the statements of PostgreSQL that give it effect: CONNECT is the use of the schema, CREATETAB the
/// creation of tables in it, DATAACCESS the reading and writing of its tables, of those made later too; BINDADD has
/// nothing to give. A grant to a name that the server does not know makes a role without login. A database authority
/// granted to PUBLIC gives nothing (no statements), since this server's PUBLIC is every account of every database kind.
/// A revoke of a database authority that is not held fails with the state `kNotHeld`. Nothing for a statement of
/// another form.
TARV_EXPORT std::optional<std::vector<std::string>> authority_statements(std::span<const postgres::Token> tokens,
                                                                         const std::string& schema);

constexpr const char* kNotHeld = "42504";

}  // namespace tarv::db2cli
