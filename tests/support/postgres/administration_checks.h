#pragma once

#include <optional>
#include <string>

#include "standins/postgres/connection.h"
#include "support/postgres/direct_connection.h"

namespace tarv::test {

/// What a statement of administration must leave behind, whether the server did it or refused it: the connection
/// usable, every password that a role holds a SCRAM verifier and never the text that the statement gave, and a
/// role that it made (`made`: the name the statement gave it) existing under exactly that name. The first fault
/// found, or nothing.
std::optional<std::string> administration_fault(postgres::Connection& connection, const DirectConnection& direct,
                                                const std::optional<std::string>& made = std::nullopt);

}  // namespace tarv::test
