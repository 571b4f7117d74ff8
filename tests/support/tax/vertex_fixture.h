#pragma once

// The Vertex databases as schemas of the environment's own server, loaded from CSV, and the bridge over them.

#include <string>

#include "support/postgres/direct_connection.h"
#include "support/tax/bridge_fixture.h"

namespace tarv::test {

class VertexBridgeTest : public BridgeTest {
protected:
    VertexBridgeTest();

    /// Makes the four schemas and fills them.
    void install_vertex();
    /// Loads CSV with its head line into a table, by COPY.
    void copy_into(const std::string& table, const std::string& csv);
    /// One value that the server works out.
    std::string server_value(const std::string& sql);

    /// The result row of the default request (ship-to geo code 440310000, a line of 200), as the server works it out
    /// from the rate tables: a standard request adds the district to the city.
    std::string expected_vertex_row(bool enhanced);

    std::optional<DirectConnection> database;
};

/// The statements that make the four schemas and their tables, empty.
std::string vertex_schema_statements();

/// A standard (fields up to 47) or enhanced (up to 57) Vertex tax request.
std::string vertex_tax(const std::vector<std::pair<int, std::string>>& fields, bool enhanced = false);

}  // namespace tarv::test
