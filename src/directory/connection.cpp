#include "directory/connection.h"

#include <ldap_schema.h>
#include <sasl/sasl.h>

#include <cstring>

#include "util/strings.h"

namespace tarv::directory {
namespace {

constexpr std::string_view kScheme = "LDAP://";
constexpr int kConnectSeconds = 10;

/// GSSAPI asks at most for an authorisation name, which stays the one of the ticket.
int answer_sasl(LDAP*, unsigned, void*, void* prompts) {
    for (auto* prompt = static_cast<sasl_interact_t*>(prompts); prompt->id != SASL_CB_LIST_END; ++prompt) {
        prompt->result = "";
        prompt->len = 0;
    }
    return LDAP_SUCCESS;
}

int bind_to(LDAP* ldap, const std::string& server, const Credentials& credentials) {
    if (credentials.user.empty())
        return ldap_library().sasl_interactive_bind_s(ldap, nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET,
                                                      answer_sasl, nullptr);
    // A name with an empty password is an unauthenticated bind, which a server may take as anonymous: refused
    // before it is sent.
    if (credentials.password.empty()) return LDAP_INVALID_CREDENTIALS;
    if (!is_loopback_host(server)) {
        int result = ldap_library().start_tls_s(ldap, nullptr, nullptr);
        if (result != LDAP_SUCCESS) return result;
    }
    berval password{static_cast<ber_len_t>(credentials.password.size()),
                    const_cast<char*>(credentials.password.data())};
    return ldap_library().sasl_bind_s(ldap, credentials.user.c_str(), LDAP_SASL_SIMPLE, &password, nullptr, nullptr,
                                      nullptr);
}

std::string host_of(std::string_view server) {
    if (server.starts_with('[')) return std::string(server.substr(1, server.find(']') - 1));
    size_t colon = server.find(':');
    return std::string(colon != std::string_view::npos && server.find(':', colon + 1) == std::string_view::npos
                           ? server.substr(0, colon)
                           : server);
}

}  // namespace

std::optional<Path> parse_path(std::string_view path) {
    if (path.size() < kScheme.size() || !equal_ignoring_case(path.substr(0, kScheme.size()), kScheme))
        return std::nullopt;
    std::string_view rest = path.substr(kScheme.size());
    Path parsed;
    // A server name has no '='; the first component of a DN has.
    size_t slash = rest.find('/');
    if (slash != std::string_view::npos && rest.substr(0, slash).find('=') == std::string_view::npos) {
        parsed.server = rest.substr(0, slash);
        rest = rest.substr(slash + 1);
    }
    if (!equal_ignoring_case(rest, "RootDSE")) parsed.dn = rest;
    return parsed;
}

bool is_loopback_host(std::string_view server) {
    std::string host = host_of(server);
    return host == "localhost" || host.starts_with("127.") || host == "::1";
}

std::unique_ptr<Connection> Connection::open(const std::string& server, const Credentials* credentials, int& result) {
    LDAP* ldap = nullptr;
    std::string uri = server.empty() ? std::string() : "ldap://" + server;
    result = ldap_library().initialize(&ldap, uri.empty() ? nullptr : uri.c_str());
    if (result != LDAP_SUCCESS) return nullptr;
    std::unique_ptr<Connection> connection(new Connection(ldap, server));
    int version = LDAP_VERSION3;
    timeval timeout{kConnectSeconds, 0};
    ldap_library().set_option(ldap, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_library().set_option(ldap, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    ldap_library().set_option(ldap, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    if (!credentials) return connection;
    std::string bound_server = server;
    if (bound_server.empty()) {
        char* name = nullptr;
        if (ldap_library().get_option(ldap, LDAP_OPT_HOST_NAME, &name) == LDAP_OPT_SUCCESS && name) {
            bound_server = name;
            ldap_library().memfree(name);
        }
    }
    result = bind_to(ldap, bound_server, *credentials);
    if (result != LDAP_SUCCESS) return nullptr;
    return connection;
}

Connection::~Connection() {
    ldap_library().unbind_ext_s(ldap_, nullptr, nullptr);
}

Row read_entry(LDAP* ldap, LDAPMessage* entry) {
    Row row;
    if (char* dn = ldap_library().get_dn(ldap, entry)) {
        row.dn = dn;
        ldap_library().memfree(dn);
    }
    BerElement* position = nullptr;
    for (char* name = ldap_library().first_attribute(ldap, entry, &position); name;
         name = ldap_library().next_attribute(ldap, entry, position)) {
        std::vector<std::string> values;
        if (berval** found = ldap_library().get_values_len(ldap, entry, name)) {
            for (berval** value = found; *value; ++value) values.emplace_back((*value)->bv_val, (*value)->bv_len);
            ldap_library().value_free_len(found);
        }
        row.attributes.emplace_back(name, std::move(values));
        ldap_library().memfree(name);
    }
    if (position) ldap_library().free_ber(position, 0);
    return row;
}

int Connection::search_all(const std::string& base, int scope, const std::string& filter,
                           const std::vector<std::string>& attributes, std::vector<Row>& rows) {
    std::vector<char*> names;
    for (const std::string& attribute : attributes) names.push_back(const_cast<char*>(attribute.c_str()));
    names.push_back(nullptr);
    LDAPMessage* answer = nullptr;
    int result = ldap_library().search_ext_s(ldap_, base.c_str(), scope, filter.c_str(),
                                             attributes.empty() ? nullptr : names.data(), 0, nullptr, nullptr, nullptr,
                                             LDAP_NO_LIMIT, &answer);
    if (answer) {
        for (LDAPMessage* entry = ldap_library().first_entry(ldap_, answer); entry;
             entry = ldap_library().next_entry(ldap_, entry))
            rows.push_back(read_entry(ldap_, entry));
        ldap_library().msgfree(answer);
    }
    return result;
}

namespace {

// The syntaxes of RFC 4517 that have an element type of their own; any other is kept as provider-specific bytes.
constexpr std::string_view kSyntaxPrefix = "1.3.6.1.4.1.1466.115.121.1.";
struct SyntaxType {
    int number;
    int32_t type;
};
constexpr SyntaxType kSyntaxTypes[] = {
    {12, 1},   // DN
    {15, 3},   // directory string
    {26, 3},   // IA5 string
    {44, 4},   // printable string
    {11, 4},   // country string
    {50, 4},   // telephone number
    {36, 5},   // numeric string
    {38, 6},   // OID, as object classes are named
    {7, 7},    // boolean
    {27, 8},   // integer
    {24, 9},   // generalized time
    {53, 9},   // UTC time
    {40, 10},  // octet string
    {5, 10},   // binary
    {8, 10},   // certificate
    {28, 10},  // JPEG
};

int32_t syntax_type(std::string_view syntax, std::string_view equality) {
    if (!syntax.starts_with(kSyntaxPrefix)) return 12;
    std::string_view number = syntax.substr(kSyntaxPrefix.size());
    number = number.substr(0, number.find('{'));
    for (const SyntaxType& known : kSyntaxTypes) {
        if (number != std::to_string(known.number)) continue;
        bool exact = equality.starts_with("caseExact");
        return known.type == 3 && exact ? 2 : known.type;
    }
    return 12;
}

struct AttributeType {
    std::vector<std::string> names;
    std::string syntax;
    std::string equality;
    std::string superior;
};

}  // namespace

Schema read_schema(Connection& connection) {
    Schema schema;
    std::vector<Row> root;
    connection.search_all("", LDAP_SCOPE_BASE, "(objectClass=*)", {"subschemaSubentry"}, root);
    std::string subentry = "cn=Subschema";
    for (const Row& row : root)
        for (const auto& [name, values] : row.attributes)
            if (equal_ignoring_case(name, "subschemaSubentry") && !values.empty()) subentry = values[0];
    std::vector<Row> rows;
    connection.search_all(subentry, LDAP_SCOPE_BASE, "(objectClass=subschema)", {"attributeTypes"}, rows);
    std::map<std::string, AttributeType> types;  // by lower-case name and OID
    for (const Row& row : rows) {
        for (const auto& [name, values] : row.attributes) {
            if (!equal_ignoring_case(name, "attributeTypes")) continue;
            for (const std::string& text : values) {
                int code = 0;
                const char* error = nullptr;
                LDAPAttributeType* parsed =
                    ldap_library().str2attributetype(text.c_str(), &code, &error, LDAP_SCHEMA_ALLOW_ALL);
                if (!parsed) continue;
                AttributeType type;
                if (parsed->at_syntax_oid) type.syntax = parsed->at_syntax_oid;
                if (parsed->at_equality_oid) type.equality = parsed->at_equality_oid;
                if (parsed->at_sup_oid) type.superior = to_lower(parsed->at_sup_oid);
                for (char** names = parsed->at_names; names && *names; ++names) type.names.push_back(to_lower(*names));
                types[parsed->at_oid] = type;
                for (const std::string& known : type.names) types[known] = type;
                ldap_library().attributetype_free(parsed);
            }
        }
    }
    for (const auto& [key, type] : types) {
        const AttributeType* found = &type;
        for (int depth = 0; found->syntax.empty() && !found->superior.empty() && depth < 16; ++depth) {
            auto superior = types.find(found->superior);
            if (superior == types.end()) break;
            found = &superior->second;
        }
        std::string equality = found->equality.empty() ? type.equality : found->equality;
        if (type.equality.size()) equality = type.equality;
        schema.types[key] = found->syntax.empty() ? 0 : syntax_type(found->syntax, equality);
        if (found->syntax.starts_with(kSyntaxPrefix) && found->syntax.substr(kSyntaxPrefix.size()) == "53")
            schema.utc_times.insert(key);
    }
    return schema;
}

std::optional<std::string> read_naming_context(Connection& connection, int& result) {
    std::vector<Row> rows;
    result =
        connection.search_all("", LDAP_SCOPE_BASE, "(objectClass=*)", {"defaultNamingContext", "namingContexts"}, rows);
    if (result != LDAP_SUCCESS) return std::nullopt;
    std::optional<std::string> first_context;
    for (const Row& row : rows) {
        for (const auto& [name, values] : row.attributes) {
            if (values.empty()) continue;
            if (equal_ignoring_case(name, "defaultNamingContext")) return values[0];
            if (equal_ignoring_case(name, "namingContexts") && !first_context) first_context = values[0];
        }
    }
    if (!first_context) result = LDAP_NO_SUCH_ATTRIBUTE;
    return first_context;
}

}  // namespace tarv::directory
