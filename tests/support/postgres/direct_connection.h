#pragma once

#include <string>

#include "standins/postgres/pipeline.h"

namespace tarv::test {

/// Plain libpq to the database server of $QRV, past the client and the driver. Table tccom001 of company 0 is
/// ttccom001000 here, and its column `name` is t_name. Every failure is thrown.
class DirectConnection {
public:
    /// Starts the server if it does not run. `database` names another database than the environment's.
    explicit DirectConnection(const std::string& database = "");

    PGconn* link() const { return link_.get(); }

    /// Takes over the result of a call on link().
    postgres::Rows checked(PGresult* result) const;
    postgres::Rows execute(const std::string& sql) const { return checked(PQexec(link(), sql.c_str())); }
    /// The answer to a query for one whole number.
    int64_t number(const std::string& sql) const;
    /// The SCRAM verifier of the role's password, made here as a client makes it.
    std::string verifier(const std::string& role, const std::string& password) const;
    /// A role that logs on with `password`, which reaches the server only as its verifier; `options` as CREATE ROLE
    /// takes them, SUPERUSER for an administrator.
    void make_account(const std::string& name, const std::string& password, const std::string& options = "") const;

private:
    postgres::Link link_;
};

}  // namespace tarv::test
