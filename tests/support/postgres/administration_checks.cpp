/*
 * Checks the connection first, then the stored passwords, then the role, and returns at the first
 * fault.
 */
#include "support/postgres/administration_checks.h"

#include "standins/postgres/quoting.h"

namespace tarv::test {

std::optional<std::string> administration_fault(postgres::Connection& connection, const DirectConnection& direct,
                                                const std::optional<std::string>& made) {
    const postgres::Reply alive = connection.run(postgres::Effect::kReads, {"SELECT 1", {}, false});
    if (alive.failure) return "The connection is broken";
    // The passwords are in pg_authid, which an ordinary account may not read, hence the
    // superuser's connection. Roles without a password are left out.
    if (superuser().number("SELECT count(*) FROM pg_authid WHERE rolpassword IS NOT NULL AND rolpassword NOT LIKE "
                           "'SCRAM-SHA-256$%'") != 0) {
        return "A password is kept as it was given";
    }
    if (!made) return std::nullopt;
    const std::optional<std::string> role = postgres::account_name(*made);
    if (!role) return "A name that no role can have was taken";
    // The name is compared as a literal, so a difference in case alone gives a count of 0.
    if (direct.number("SELECT count(*) FROM pg_roles WHERE rolname = " + postgres::quoted_literal(*role)) != 1) {
        return "The role made is not the one named";
    }
    return std::nullopt;
}

}  // namespace tarv::test
