#include "programs/valmord/sso_logon.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "env/log/log.h"
#include "env/settings/registry.h"
#include "env/settings/resources.h"
#include "net/cas.h"
#include "net/http_client.h"
#include "net/url_escape.h"
#include "platform/file.h"
#include "platform/host_address.h"
#include "programs/valmord/debug_log.h"
#include "programs/valmord/logon.h"
#include "util/strings.h"
#include "xml/context.h"
#include "xml/parser.h"

namespace tarv {
namespace {

constexpr const char* kConfigArea = "sso_config";
constexpr const char* kPermissionArea = "sso_permissions";
constexpr const char* kHostArea = "CompareHostName()";
constexpr size_t kConfigRoom = 1023;
constexpr size_t kUserFileRoom = 2047;
constexpr size_t kServiceRoom = 2048;
constexpr size_t kMostUnixWords = 255;
constexpr size_t kUnixUserRoom = 1032;
constexpr int32_t kCasSuccess = 1;
constexpr int32_t kCasFailure = 2;

constexpr const char* kNoConfiguration = "Failed to load SSO configuration";

struct SsoRequest {
    std::string_view ticket;
    std::string_view host;       // the daemon's host as the client named it
    std::string_view directory;  // the environment directory; empty for a request of version 1
};

/// What a good ticket grants.
struct SsoGrant {
    std::string product_user;  // tarvuser
    std::string account;       // the generic OS account
    std::string stored_password;
    std::string sso_user;
    std::string location;
};

/// The grant, or the reason of the failure.
struct SsoOutcome {
    std::optional<SsoGrant> grant;
    std::string reason;
};

SsoOutcome refused(std::string reason) {
    return {std::nullopt, std::move(reason)};
}

/// Resource files are read through tables that the loader keeps while it reads: one request at a time.
std::mutex& resource_files() {
    static std::mutex reading;
    return reading;
}

/// The environment that the client names must be one that this computer publishes, and the host it names must be
/// this computer; else a ticket issued for another service would pass.
bool names_this_environment(const SsoRequest& request) {
    if (request.directory.empty()) return false;
    if (!reg_find_env_name(request.directory, kRegView64) && !reg_find_env_name(request.directory, kRegView32)) {
        logind_debug_log("Environment '%.*s' is not published on this computer\n",
                         static_cast<int>(request.directory.size()), request.directory.data());
        return false;
    }
    return CompareHostName(std::string(request.host));
}

std::optional<SsoConfig> load_config(std::string_view directory) {
    SsoConfig config;
    al_resource table[] = {
        {.name = "sso_location", .value = &config.sso_location, .default_text = "", .max_length = kConfigRoom},
        {.name = "generic_user", .value = &config.generic_user, .default_text = "", .max_length = kConfigRoom},
        {.name = "gu_passwd", .value = &config.gu_passwd, .default_text = "", .max_length = kConfigRoom},
    };
    const std::lock_guard<std::mutex> reading(resource_files());
    if (ldres_load_file("@" + std::string(directory) + "/lib/sso_config", table) < 0) return std::nullopt;
    if (config.sso_location.empty()) return std::nullopt;
    return config;
}

struct ValidatedUser {
    std::string tenant, user;
};

std::string curl_failure(CURLcode code) {
    return formatted("cURL error: %d - %s", static_cast<int>(code), curl_library().easy_strerror(code));
}

/// The ticket at the CAS server's proxyValidate; the sign-on user, or the reason. The transfer is never verbose:
/// its trace would show the ticket.
std::optional<ValidatedUser> sso_validate_ticket(const std::string& location, const std::string& service,
                                                 std::string_view ticket, std::string& reason) {
    CURL* handle = commcurl_easy_init();
    if (!handle) {
        reason = curl_failure(CURLE_FAILED_INIT);
        return std::nullopt;
    }
    const struct Cleanup {
        CURL* handle;
        ~Cleanup() { commcurl_easy_cleanup(handle); }
    } cleanup{handle};
    xml_context context;
    commcurl_private* record = commcurl_private_of(handle);
    record->context = &context;
    const struct ResponseRelease {
        commcurl_private* record;
        ~ResponseRelease() { commcurl_free_response(*record); }
    } release{record};

    const std::string escaped_service = url_escape(service, EscapeTable::kGeneral);
    const std::string escaped_ticket = url_escape(ticket, EscapeTable::kGeneral);
    CURLcode code = cas_url_proxy_validate(handle, location, escaped_service, escaped_ticket, std::nullopt, false);
    if (code == CURLE_OK) code = curl_library().easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    if (code == CURLE_OK) code = curl_library().easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (code == CURLE_OK) code = cas_service_response(handle);
    if (code == CURLE_OK) code = commcurl_easy_perform(handle);
    if (code != CURLE_OK) {
        reason = curl_failure(code);
    } else if (const int32_t type = cas_response_type(*record); type == kCasSuccess) {
        const std::string_view whole = cas_user(*record);
        const size_t colon = whole.find(':');
        ValidatedUser validated;
        if (colon != std::string_view::npos) validated.tenant = std::string(whole.substr(0, colon));
        validated.user = std::string(colon == std::string_view::npos ? whole : whole.substr(colon + 1));
        logind_debug_log("SSO ticket verified successfully. SSO tenant_id='%s' SSO user_id='%s'\n",
                         validated.tenant.c_str(), validated.user.c_str());
        return validated;
    } else if (type == kCasFailure) {
        const std::string_view failure_code = cas_failure_code(*record), text = cas_failure_text(*record);
        reason = formatted("FailureCode: %.*s, FailureText: %.*s", static_cast<int>(failure_code.size()),
                           failure_code.data(), static_cast<int>(text.size()), text.data());
    } else {
        reason = formatted("FailureCode: UNK, FailureText: UNK. lCasServiceResponseType: %d", type);
    }
    logind_debug_log("SSO ticket verification failed: %s\n", reason.c_str());
    return std::nullopt;
}

struct UserFile {
    std::string product_user, os_user;
};

/// The first of the words of `value` that ":", ";" or "," separate, blanks and tabs skipped.
std::optional<std::string> first_unix_user(std::string_view value) {
    if (value.size() >= kUnixUserRoom) return std::nullopt;
    std::vector<std::string> words;
    std::string word;
    const auto end_word = [&] {
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
    };
    for (const char c : value) {
        if (c == ':' || c == ';' || c == ',') {
            end_word();
        } else if (c != ' ' && c != '\t') {
            word += c;
        }
    }
    end_word();
    if (words.empty() || words.size() >= kMostUnixWords) return std::nullopt;
    return words.front();
}

std::optional<UserFile> sso_user_resource(std::string_view directory, const std::string& user_id, std::string& reason) {
    const std::string name = formatted("lib/user/sso/s%s", sso_encode_user(user_id).c_str());
    const std::string path = std::string(directory) + "/" + name;
    logind_debug_log("Encoded ssoname='%s'; try opening '%s'\n", sso_encode_user(user_id).c_str(), path.c_str());
    UserFile file;
    std::string unix_user;
    al_resource table[] = {
        {.name = "tarvuser", .value = &file.product_user, .default_text = "", .max_length = kUserFileRoom},
        {.name = "unixuser", .value = &unix_user, .default_text = "", .max_length = kUserFileRoom},
    };
    const std::lock_guard<std::mutex> reading(resource_files());
    if (ldres_load_file("@" + path, table) < 0) {
        reason = formatted("Could not open %s", path.c_str());
        return std::nullopt;
    }
    if (file.product_user.empty()) {
        reason = formatted("No tarvuser resource found in %s", path.c_str());
        return std::nullopt;
    }
    if (unix_user.empty()) {
        reason = formatted("No unixuser resource found in %s", path.c_str());
        return std::nullopt;
    }
    logind_debug_log("Resource tarvuser='%s'\n", file.product_user.c_str());
    logind_debug_log("Resource unixuser='%s'\n", unix_user.c_str());
    std::optional<std::string> os_user = first_unix_user(unix_user);
    if (!os_user) {
        reason = formatted("Could not find unixuser entry in userfile for %s", file.product_user.c_str());
        return std::nullopt;
    }
    file.os_user = std::move(*os_user);
    logind_debug_log("osusername='%s'\n", file.os_user.c_str());
    return file;
}

bool attribute_is(const xml_node& node, std::string_view name, std::string_view value) {
    const xml_attribute* attribute = node.find_attribute(name);
    return attribute && attribute->value() == value;
}

/// The first child element of `parent` called `name` whose attribute is `value`, and that `accepts`.
template <class Accept>
const xml_node* child_with(const xml_node* parent, std::string_view name, std::string_view attribute,
                           std::string_view value, Accept accepts) {
    for (const xml_node* child = parent ? parent->first_child : nullptr; child; child = child->next)
        if (child->is_named(name) && attribute_is(*child, attribute, value) && accepts(*child)) return child;
    return nullptr;
}

bool grants(const xml_node* impersonations, std::string_view os_user_value, std::string_view sso_user_value) {
    const auto has_user = [&](const xml_node& impersonation) {
        return child_with(&impersonation, "sso_user", "name", sso_user_value, [](const xml_node&) { return true; });
    };
    return child_with(impersonations, "impersonation", "os_user", os_user_value, has_user) != nullptr;
}

template <class... Arguments>
void permission_failure(const char* format, Arguments... arguments) {
    const std::string text = formatted(format, arguments...);
    logind_debug_log("%s\n", text.c_str());
    log_mesg(kPermissionArea, 0, "%s", text.c_str());
}

/// Whether the sign-on user may run as `os_user` by the rules of security/sso_permissions.xml.
bool sso_permissions(std::string_view directory, const std::string& location, const std::string& os_user,
                     const std::string& sso_user) {
    const std::string path = std::string(directory) + "/security/sso_permissions.xml";
    const platform::Result<std::string> document = platform::read_file(path);
    if (!document) {
        permission_failure("XML file '%s' not found (in $QRV for TarvLogin Daemon='%.*s')", path.c_str(),
                           static_cast<int>(directory.size()), directory.data());
        return false;
    }
    xml_context context;
    const ParsedXml parsed = xml_parse_memory(*document, XmlSpace::kCollapse, context);
    if (!parsed.first) {
        permission_failure("Parsing of XML file '%s' failed, error: %s", path.c_str(), parsed.error.c_str());
        return false;
    }
    const xml_node* root = nullptr;
    for (const xml_node* node = parsed.first; node && !root; node = node->next)
        if (node->is_named("SingleSignOn")) root = node;
    const xml_node* impersonations =
        child_with(root, "impersonations", "sso_location", location, [](const xml_node&) { return true; });
    if (!impersonations) {
        permission_failure("No permissions: sso_location not found (pattern='%s')",
                           formatted("<SingleSignOn><impersonations sso_location=\"%s\">", location.c_str()).c_str());
        return false;
    }
    if ((os_user == sso_user && grants(impersonations, "*", "+")) || grants(impersonations, os_user, "*") ||
        grants(impersonations, os_user, sso_user))
        return true;
    permission_failure("No permission to impersonate SSO user '%s' as OS user '%s'", sso_user.c_str(), os_user.c_str());
    return false;
}

}  // namespace

std::string sso_encode_user(std::string_view user_id) {
    return url_escape(user_id, EscapeTable::kUserName);
}

bool CompareHostName(const std::string& host) {
    const std::string own = platform::own_host_name();
    if (own.empty()) {
        log_mesg(kHostArea, 0, "Unable to obtain hostname.");
        return false;
    }
    const std::vector<uint32_t> given = platform::addresses_of_host(host);
    if (given.empty()) {
        log_mesg(kHostArea, 0, "Unable to resolve hostname: %s", host.c_str());
        return false;
    }
    std::vector<uint32_t> mine = platform::addresses_of_host(own);
    if (mine.empty()) {
        log_mesg(kHostArea, 0, "Unable to resolve hostname: %s", own.c_str());
        return false;
    }
    const auto is_mine = [&](uint32_t address) {
        // All of 127/8 is this computer's.
        return (address >> 24) == 127 || std::find(mine.begin(), mine.end(), address) != mine.end();
    };
    if (std::any_of(given.begin(), given.end(), is_mine)) return true;
    logind_debug_log("IP addresses for host %s and host %s in server configuration doesn't match.\n", host.c_str(),
                     own.c_str());
    return false;
}

namespace {

/// Steps up to the user file, for both actions.
SsoOutcome check_ticket(const SsoRequest& request) {
    logind_debug_log("SSO: client host '%.*s', environment '%.*s'\n", static_cast<int>(request.host.size()),
                     request.host.data(), static_cast<int>(request.directory.size()), request.directory.data());
    std::optional<SsoConfig> config;
    if (names_this_environment(request)) config = load_config(request.directory);
    if (!config) {
        logind_debug_log("Failed to load SSO config file\n");
        log_mesg(kConfigArea, 0, "Failed to load SSO config file");
        return refused(kNoConfiguration);
    }
    logind_debug_log("Found SSO location : %s\n", config->sso_location.c_str());
    logind_debug_log("Found generic user : %s\n", config->generic_user.c_str());

    const std::string service = erp_url_build(request.host, request.directory, kServiceRoom);
    logind_debug_log("Constructed Logical service: %s\n", service.c_str());
    if (service.empty()) return refused(kNoConfiguration);

    std::string reason;
    const std::optional<ValidatedUser> validated =
        sso_validate_ticket(config->sso_location, service, request.ticket, reason);
    if (!validated) return refused(reason);
    const std::optional<UserFile> user_file = sso_user_resource(request.directory, validated->user, reason);
    if (!user_file) return refused(reason);
    if (config->generic_user.empty() || config->gu_passwd.empty()) {
        static constexpr const char* kNotSet = "The parameter 'generic_user' or 'gu_passwd' is not set (in sso_config)";
        log_mesg(kConfigArea, 0, "%s", kNotSet);
        return refused(kNotSet);
    }
    SsoGrant grant{.product_user = user_file->product_user,
                   .account = config->generic_user,
                   .stored_password = config->gu_passwd,
                   .sso_user = validated->user,
                   .location = config->sso_location};
    return {std::move(grant), {}};
}

}  // namespace

bool sso_sign_on(logind_request& request, const TarvLoginRequest& read, std::string& reason) {
    const SsoRequest asked{.ticket = request.password,
                           .host = read.host,
                           .directory = read.version == kLoginVersion2 ? std::string_view(read.directory) : ""};
    SsoOutcome outcome = check_ticket(asked);
    if (!outcome.grant) {
        reason = std::move(outcome.reason);
        return false;
    }
    SsoGrant& grant = *outcome.grant;
    request.user = grant.account;
    request.sign_on_user = grant.product_user;
    if (read.action == kLoginSsoCheck) return true;

    if (!sso_permissions(asked.directory, grant.location, grant.account, grant.sso_user)) {
        reason = formatted("No permission for SSO Location '%s' OS user '%s' SSO User '%s'", grant.location.c_str(),
                           grant.account.c_str(), grant.sso_user.c_str());
        return false;
    }
    logind_debug_log("SSO permission check: OK\n");
    if (!CheckUserInfo(grant.account, grant.stored_password, "", request.user_token, request.peer_address)) {
        reason = "UNK";
        return false;
    }
    // The boot program learns the product user, which no client may claim for itself.
    std::string command = std::string(asked.directory) + "/bin/strovi -s -a " + grant.product_user;
    if (command.size() >= kRequestCommandRoom) {
        reason = "The command for the product user does not fit its field";
        return false;
    }
    request.command = std::move(command);
    logind_debug_log("SSO command: '%s'\n", request.command.c_str());
    return true;
}

}  // namespace tarv
