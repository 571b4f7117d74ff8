/*
 * Opens a libpq link to the test server and turns failures into exceptions. The constructor starts
 * the server before it connects, and statements then pass through checked, on which number and
 * make_account build.
 */
#include "support/postgres/direct_connection.h"

#include <stdexcept>

#include "standins/postgres/cluster.h"
#include "standins/postgres/quoting.h"
#include "util/strings.h"

namespace tarv::test {

DirectConnection::DirectConnection(const std::string& database, As as) {
    postgres::Cluster cluster;
    if (const postgres::Outcome failed = cluster.start()) throw std::runtime_error(failed->message);
    const std::string user = as == As::kSuperuser ? std::string(" user=") + postgres::kSuperuserRole : "";
    link_.reset(PQconnectdb((cluster.address() + user + (database.empty() ? "" : " dbname=" + database)).c_str()));
    // libpq hands back a connection object even when connecting failed, and the message is read
    // from it.
    if (PQstatus(link()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(link()));
    execute("SET search_path = tarv");
}

postgres::Rows DirectConnection::checked(PGresult* result) const {
    postgres::Rows rows(result);
    if (const postgres::Outcome failed = postgres::failure_of(rows, link())) throw std::runtime_error(failed->message);
    return rows;
}

int64_t DirectConnection::number(const std::string& sql) const {
    // An answer that is null or no whole number ends in an exception from value().
    return parse_integer<int64_t>(execute(sql).at(0, 0).bytes.value()).value();
}

std::string DirectConnection::verifier(const std::string& role, const std::string& password) const {
    // The salt is random, so two calls with the same password give different verifiers.
    char* made = PQencryptPasswordConn(link(), password.c_str(), role.c_str(), "scram-sha-256");
    if (!made) throw std::runtime_error(PQerrorMessage(link()));
    std::string text = made;
    PQfreemem(made);
    return text;
}

void DirectConnection::make_account(const std::string& name, const std::string& password,
                                    const std::string& options) const {
    // The name and verifier are quoted, but `options` goes into the statement as it stands.
    execute("CREATE ROLE " + postgres::quoted_identifier(name) + " LOGIN PASSWORD " +
            postgres::quoted_literal(verifier(name, password)) + " " + options);
}

}  // namespace tarv::test
