#include "support/postgres/direct_connection.h"

#include <stdexcept>

#include "standins/postgres/cluster.h"
#include "standins/postgres/quoting.h"
#include "util/strings.h"

namespace tarv::test {

DirectConnection::DirectConnection(const std::string& database) {
    postgres::Cluster cluster;
    if (const postgres::Outcome failed = cluster.start()) throw std::runtime_error(failed->message);
    link_.reset(PQconnectdb((cluster.address() + (database.empty() ? "" : " dbname=" + database)).c_str()));
    if (PQstatus(link()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(link()));
    execute("SET search_path = tarv");
}

postgres::Rows DirectConnection::checked(PGresult* result) const {
    postgres::Rows rows(result);
    if (const postgres::Outcome failed = postgres::failure_of(rows, link())) throw std::runtime_error(failed->message);
    return rows;
}

int64_t DirectConnection::number(const std::string& sql) const {
    return parse_integer<int64_t>(execute(sql).at(0, 0).bytes.value()).value();
}

void DirectConnection::make_account(const std::string& name, const std::string& password,
                                    const std::string& options) const {
    char* verifier = PQencryptPasswordConn(link(), password.c_str(), name.c_str(), "scram-sha-256");
    if (!verifier) throw std::runtime_error(PQerrorMessage(link()));
    const std::string literal = postgres::quoted_literal(verifier);
    PQfreemem(verifier);
    execute("CREATE ROLE " + postgres::quoted_identifier(name) + " LOGIN PASSWORD " + literal + " " + options);
}

}  // namespace tarv::test
