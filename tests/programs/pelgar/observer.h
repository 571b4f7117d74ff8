#pragma once

#include <stdexcept>
#include <string>

#include "standins/postgres/connection.h"

namespace tarv::test {

/// A connection of its own to the environment's database, which sees what is really there.
class Observer {
public:
    Observer() {
        if (const auto failed = connection_.open({.search_path = "public", .is_installed = "SELECT true"})) {
            throw std::runtime_error(failed->message);
        }
    }

    /// The number of rows of a query.
    int count(const std::string& sql) {
        const postgres::Reply reply = connection_.run(postgres::Effect::kReads, {sql});
        if (reply.failure) throw std::runtime_error(reply.failure->message);
        return reply.rows.size();
    }

private:
    postgres::Connection connection_;
};

}  // namespace tarv::test
