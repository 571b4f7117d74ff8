#pragma once

#include <string>

#include "standins/postgres/pipeline.h"

namespace tarv::test {

/// Plain libpq to the database server of $QRV, past the client and the driver. Table tccom001 of company 0 is
/// ttccom001000 here, and its column `name` is t_name. Every failure is thrown.
class DirectConnection {
public:
    /// The environment's own account, or the server's superuser, which only the server's upkeep uses: a case takes it
    /// to change the server's settings, to see the passwords' verifiers, and to make an administrator.
    enum class As { kOwner, kSuperuser };

    /// Starts the server if it does not run. `database` names another database than the environment's.
    explicit DirectConnection(const std::string& database = "", As as = As::kOwner);

    PGconn* link() const { return link_.get(); }

    /// Takes over the result of a call on link().
    postgres::Rows checked(PGresult* result) const;
    postgres::Rows execute(const std::string& sql) const { return checked(PQexec(link(), sql.c_str())); }
    /// The answer to a query for one whole number.
    int64_t number(const std::string& sql) const;
    /// The SCRAM verifier of the role's password, made here as a client makes it.
    std::string verifier(const std::string& role, const std::string& password) const;
    /// A role that logs on with `password`, which reaches the server only as its verifier; `options` as CREATE ROLE
    /// takes them, SUPERUSER for an administrator, which only the superuser's connection can make.
    void make_account(const std::string& name, const std::string& password, const std::string& options = "") const;

private:
    postgres::Link link_;
};

/// A connection of the server's superuser.
inline DirectConnection superuser(const std::string& database = "") {
    return DirectConnection(database, DirectConnection::As::kSuperuser);
}

}  // namespace tarv::test
