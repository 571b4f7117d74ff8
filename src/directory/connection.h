// One bound connection to a directory server, and what is read through it.
#pragma once

#include "directory/ldap_library.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarv::directory {

/// "LDAP://host[:port]/dn" or "LDAP://dn"; the DN of "RootDSE" is empty.
struct Path {
    std::string server;  // host[:port], or empty for the configured one
    std::string dn;
};

/// Nothing when the text is not an LDAP path.
std::optional<Path> parse_path(std::string_view path);

struct Credentials {
    std::string user;  // empty: SASL GSSAPI with the caller's ticket
    std::string password;
};

/// The attribute types of a server's subschema: the element type of each attribute, by its name in lower case.
struct Schema {
    std::map<std::string, int32_t> types;
    std::set<std::string> utc_times;  // the time attributes of the UTC time syntax, whose years have two digits
};

/// One entry of a search's answer, its values in the order the server sent them.
struct Row {
    std::string dn;
    std::vector<std::pair<std::string, std::vector<std::string>>> attributes;
};

class Connection {
public:
    /// Connects and binds, or stays anonymous without `credentials`; on failure returns null and sets `result` to
    /// the LDAP result code.
    static std::unique_ptr<Connection> open(const std::string& server, const Credentials* credentials, int& result);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    LDAP* ldap() const { return ldap_; }
    /// host[:port] as given, for the schema cache.
    const std::string& server() const { return server_; }

    /// A search that waits for all of its rows; the LDAP result code.
    int search_all(const std::string& base, int scope, const std::string& filter,
                   const std::vector<std::string>& attributes, std::vector<Row>& rows);

private:
    Connection(LDAP* ldap, std::string server) : ldap_(ldap), server_(std::move(server)) {}
    LDAP* ldap_;
    std::string server_;
};

/// The entry's DN and attributes with all their values.
Row read_entry(LDAP* ldap, LDAPMessage* entry);
/// The schema of the connection's server, read through its root DSE's subschemaSubentry.
Schema read_schema(Connection& connection);
/// The naming context from the root DSE: defaultNamingContext, else the first of namingContexts.
/// `result` is the search's LDAP result code.
std::optional<std::string> read_naming_context(Connection& connection, int& result);

bool is_loopback_host(std::string_view server);

}  // namespace tarv::directory
