#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "standins/postgres/tokens.h"

namespace tarv::esqllib {

/// GRANT and REVOKE of the database's privileges and of roles, CREATE ROLE and DROP ROLE, as the statements of
/// PostgreSQL that give them effect on the database's schema, which is the current one: CONNECT is the use of the
/// schema, RESOURCE the creation of tables in it, DBA every right on it and on its tables, those that its owner makes
/// later too (never membership in the role that owns it, which is often the environment's own). A grant to a name that
/// the server does not know makes a role without login. Names fold to lower case, as the server's accounts do. Nothing
/// for a statement of another form.
std::optional<std::vector<std::string>> authority_statements(std::span<const postgres::Token> tokens);

}  // namespace tarv::esqllib
