#include <cstdio>

#include "directory/publishing.h"
#include "directory/state.h"
#include "env/settings/registry.h"
#include "util/strings.h"

namespace tarv::directory {

std::unique_ptr<Connection> connect_for(const Path& path) {
    State& s = state();
    int result = LDAP_SUCCESS;
    auto connection = Connection::open(path.server.empty() ? s.server : path.server, &s.credentials, result);
    dir_note_result(result);
    return connection;
}

namespace {

const Schema& schema_of(Connection& connection) {
    auto& schemas = state().schemas;
    auto known = schemas.find(connection.server());
    if (known == schemas.end()) known = schemas.emplace(connection.server(), read_schema(connection)).first;
    return known->second;
}

}  // namespace

int32_t attribute_type(Connection& connection, std::string_view attribute) {
    const Schema& schema = schema_of(connection);
    auto type = schema.types.find(to_lower(attribute));
    return type == schema.types.end() ? kDirTypeNone : type->second;
}

bool attribute_has_utc_time(Connection& connection, std::string_view attribute) {
    return schema_of(connection).utc_times.contains(to_lower(attribute.substr(0, attribute.find(';'))));
}

}  // namespace tarv::directory

namespace tarv {

using namespace directory;

namespace {

constexpr std::string_view kServicesObject = "cn=Services,cn=Configuration";

void clear_slots() {
    for (int slot = 0; slot < kDirMaxSlots; ++slot) {
        if (state().slots[slot].kind == Kind::kSearch) dir_free_search(make_handle(slot, Kind::kSearch));
        free_slot(slot);
    }
}

/// The root DSE is read without a bind, as every LDAP server allows.
void read_root_dse() {
    State& s = state();
    int result = LDAP_SUCCESS;
    auto connection = Connection::open(s.server, nullptr, result);
    std::optional<std::string> context;
    if (connection) context = read_naming_context(*connection, result);
    if (!context) {
        std::printf("RootDSE failure: %x\n", static_cast<unsigned>(result));
        return;
    }
    s.naming_context = *context;
}

}  // namespace

int32_t dir_load() {
    State& s = state();
    clear_slots();
    s.loaded = true;
    s.schemas.clear();
    if (auto server = reg_query_value(kDirectoryKey, kDirectorySubkey, "DomainController"))
        s.server = server->substr(0, kDirMaxServerLength);
    read_root_dse();
    return 0;
}

bool dir_loaded() {
    return state().loaded;
}

int32_t dir_unload() {
    clear_slots();
    state().loaded = false;
    state().schemas.clear();
    return 0;
}

int32_t dir_set_server(std::string_view server, std::string_view base, std::string_view user,
                       std::string_view password) {
    if (server.size() > kDirMaxServerLength || base.size() > kDirMaxContextLength ||
        user.size() > kDirMaxCredentialLength || password.size() > kDirMaxCredentialLength)
        return kDirBadHandle;
    State& s = state();
    s.server = server;
    s.naming_context = base;
    s.credentials = {std::string(user), std::string(password)};
    return 0;
}

const std::string& dir_server() {
    return state().server;
}

const std::string& dir_naming_context() {
    return state().naming_context;
}

void dir_set_callbacks(DirCallbacks callbacks) {
    state().callbacks = std::move(callbacks);
}

int32_t dir_available(bool check_setting) {
    if (!dir_loaded()) return 0;
    if (check_setting) {
        bool supported = false;
        if (!dir_get_supported(supported) || !supported) return 0;
    }
    int32_t object = 0, elements = 0;
    if (dir_init_object(object, elements) != 0) return 0;
    int32_t read = dir_get_object(object, kServicesObject);
    dir_free_object(object);
    return read == 0 ? 1 : 0;
}

void dir_note_result(int32_t result) {
    State& s = state();
    s.last_result = result;
    if (s.callbacks.keep) s.callbacks.keep(result);
}

int32_t dir_last_result() {
    const State& s = state();
    return s.callbacks.last ? s.callbacks.last() : s.last_result;
}

std::string dir_error_text() {
    std::string text = dir_result_name(dir_last_result());
    return text.substr(0, text.find('\r'));
}

std::string dir_make_path(std::string_view name) {
    if (name.find('/') != std::string_view::npos) return std::string(name);
    const State& s = state();
    std::string path = "LDAP://";
    if (!s.server.empty()) path.append(s.server).append("/");
    path.append(name);
    if (!name.empty() && !s.naming_context.empty()) path.append(",");
    path.append(s.naming_context);
    return path;
}

std::string dir_escape_dn_value(std::string_view value) {
    std::string escaped;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        bool special = std::string_view(",+\"\\<>;=").find(c) != std::string_view::npos ||
                       (i == 0 && (c == ' ' || c == '#')) || (i + 1 == value.size() && c == ' ');
        if (c == '\0') {
            escaped.append("\\00");
            continue;
        }
        if (special) escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

}  // namespace tarv
