#pragma once

#include <string>
#include <string_view>

namespace tarv::postgres {

/// The database kind whose administration made a role. The stand-ins of every kind share the server's roles, and each
/// sees and changes only those of its own kind: the Oracle and SQL Server stand-ins keep their users, logins and roles
/// in their catalogs, and mark each role so that the operating system's accounts, which DB2 and Informix share, leave
/// them alone. The mark is the role's own setting, which the server keeps for all its databases.
inline constexpr std::string_view kOracleKind = "oracle", kSqlServerKind = "msql";

/// The role whose members are the SQL Server stand-in's sysadmins beside the environment's own account, with no right
/// of a superuser: it holds the rights on the catalog of msql and makes schemas in the database, and has the use of
/// each database's schema. A member also needs CREATEROLE, by which it makes logins and roles and joins, for a
/// statement's while, the role that owns what it changes. The stand-in makes the role, of its own kind; the server's
/// administrator grants it to a login.
inline constexpr std::string_view kSqlServerSysadmin = "msql_sysadmin";

/// The setting that bears the mark.
inline constexpr std::string_view kKindSetting = "tarv.kind";

/// The statement that marks `role` as one of `kind`'s.
std::string marked_with_kind(const std::string& role, std::string_view kind);

/// An SQL condition: the role whose oid `role_oid` gives bears the mark of some kind.
std::string has_kind_mark(std::string_view role_oid);

}  // namespace tarv::postgres
