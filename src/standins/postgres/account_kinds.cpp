#include "standins/postgres/account_kinds.h"

#include "standins/postgres/quoting.h"

namespace tarv::postgres {

std::string marked_with_kind(const std::string& role, std::string_view kind) {
    return "ALTER ROLE " + quoted_identifier(role) + " SET " + std::string(kKindSetting) + " = " +
           quoted_literal(std::string(kind));
}

std::string has_kind_mark(std::string_view role_oid) {
    return "EXISTS (SELECT FROM pg_db_role_setting s, unnest(s.setconfig) c WHERE s.setrole = " +
           std::string(role_oid) + " AND s.setdatabase = 0 AND c LIKE '" + std::string(kKindSetting) + "=%')";
}

}  // namespace tarv::postgres
