// Init: the protocol version, the connection options, the environment and the database client's logon.

#include <new>

#include "command_server/proxy_ticket.h"
#include "command_server/server.h"
#include "command_server/stream/trace.h"
#include "db/client/client.h"
#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "env/settings/variables.h"
#include "env/users/password.h"
#include "env/users/user_record.h"
#include "ipc/login_client.h"
#include "ipc/remote_info.h"
#include "ipc/server_start.h"
#include "sql/plan/roles/role_conditions.h"
#include "sql/statement/combo_fetches.h"
#include "sql/statement/sql_lifetime.h"
#include "sql/statement/statement.h"
#include "statement/statement.h"
#include "table_tools/tool_startup.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv::Application {
namespace {

constexpr const char* kConnectionOptions[] = {"QRV",        "QRV_PROTOCOL",   "QRV_HOSTNAME",       "QRV_PORT",
                                              "QRV_OSUSER", "QRV_OSPASSWORD", "QRV_SSOCREDENTIALS", "QRV_CAS"};
constexpr int32_t kProtocolVersion = 3;
constexpr int32_t kRexecPort = 512;
constexpr size_t kAssignmentLimit = 255;
constexpr size_t kHostNameLimit = 128;
constexpr size_t kSessionBuckets = 23;
constexpr size_t kStatementBuckets = 383;
constexpr const char* kLoginDaemonPort = "7150";
constexpr size_t kProductUserRoom = 256;
constexpr size_t kSsoUserLength = 8;

RemoteProtocol protocol_of(std::string_view word) {
    if (word == "tarvlogin") return RemoteProtocol::login;
    if (word == "sspi") return RemoteProtocol::sspi;
    return RemoteProtocol::rexec;
}

/// The password as the IPC layer takes it: enciphered by method 1, unless it is enciphered already by a method of
/// its own tag. None when it cannot be enciphered.
std::optional<std::string> enciphered_password(const std::string& password) {
    constexpr int kTagOnly = -1;  // reads nothing but a tagged text
    if (user_pwd_decrypt(password, kTagOnly)) return password;
    CipherResult hidden = user_pwd_encrypt(password, kCryptS1);
    if (!hidden) return std::nullopt;
    return std::move(hidden.text);
}

/// The variables that the remote set-up changes, put back when Init fails, so that a later Init starts afresh.
class SetupUndo {
public:
    SetupUndo() {
        for (const char* name : kNames) kept_.push_back({name, process_variable(name)});
    }
    ~SetupUndo() {
        if (!armed_) return;
        for (const auto& [name, value] : kept_) al_setenv(name, value.value_or(""));
        al_set_qrv_rem(std::nullopt);
        al_set_remote_only(false);
        // What was read from the remote environment, such as the product user, is read again from the local one.
        if (remote_) forget_process_state();
    }
    SetupUndo(const SetupUndo&) = delete;
    SetupUndo& operator=(const SetupUndo&) = delete;
    void keep() { armed_ = false; }
    void remote() { remote_ = true; }

private:
    static constexpr const char* kNames[] = {"QRV_REM",  "QDM_DRIVER",  "USER",
                                             "QRV_USER", "STROVI_USER", "QRV_USER_AS_FOUND_BY_SSO"};
    std::vector<std::pair<const char*, std::optional<std::string>>> kept_;
    bool armed_ = true;
    bool remote_ = false;
};

/// Tells the client when a driver goes away. Serving goes on: the request under way fails, and so does every later
/// one that needs the driver.
class HollinHost : public ClientHost {
public:
    void server_died() override {
        ClientHost::server_died();
        if (Server* server = Server::current())
            server->hollin_send_async_error("Connection failure; lost connection with database driver");
    }
    bool serves_on_after_server_death() const override { return true; }
};

HollinHost& hollin_host() {
    static HollinHost host;
    return host;
}

}  // namespace

bool Server::hollin_check_connection_options() {
    const OptionTable& o = options_;
    const auto reject = [this](const char* state, const std::string& text) {
        output_.hollin_write_error(state, kHollinRejected, text);
        return false;
    };
    if (!o.given("QRV")) {
        for (const char* name :
             {"QRV_HOSTNAME", "QRV_OSUSER", "QRV_OSPASSWORD", "QRV_SSOCREDENTIALS", "QRV_PROTOCOL", "QRV_PORT"})
            if (o.given(name))
                return reject("08001",
                              "None of the parameters QRV_HOSTNAME, QRV_OSUSER, QRV_OSPASSWORD, QRV_SSOCREDENTIALS, "
                              "QRV_PROTOCOL and QRV_PORT may be set if the parameter QRV is not set.");
        return true;
    }
    const std::optional<std::string> given_protocol = o.value("QRV_PROTOCOL");
    if (given_protocol && *given_protocol != "rexec" && *given_protocol != "tarvlogin" && *given_protocol != "sspi")
        return reject("08004", "Invalid protocol '" + *given_protocol +
                                   "' specified for parameter QRV_PROTOCOL; valid values are 'rexec', 'tarvlogin' "
                                   "and 'sspi'.");
    const std::string protocol = given_protocol                  ? *given_protocol
                                 : o.given("QRV_SSOCREDENTIALS") ? "tarvlogin"
                                                                 : "rexec";
    if (!o.given("QRV_HOSTNAME"))
        return reject("08004",
                      "If the parameter QRV is specified then also the parameter QRV_HOSTNAME must be specified.");
    const bool user = o.given("QRV_OSUSER");
    const bool password = o.given("QRV_OSPASSWORD");
    if (const std::optional<std::string> credentials = o.value("QRV_SSOCREDENTIALS")) {
        if (!credentials->starts_with("PGT:"))
            return reject("08004", "The QRV_SSOCREDENTIALS parameter is malformed; it must start with 'PGT:'.");
        if (protocol != "tarvlogin")
            return reject("08004",
                          "With the " + protocol + " protocol the parameter QRV_SSOCREDENTIALS may not be set.");
        if (user || password)
            return reject("08004",
                          "With the QRV_SSOCREDENTIALS parameter specified, neither the QRV_OSUSER parameter nor the "
                          "QRV_OSPASSWORD parameter may be set.");
        if (!o.given("QRV_CAS"))
            return reject("08004",
                          "With the QRV_SSOCREDENTIALS parameter specified, the QRV_CAS parameter must be specified.");
        return true;
    }
    if (protocol == "rexec") {
        if (o.given("QRV_PORT"))
            return reject("08004", formatted("The rexec protocol uses port number %d, which can not be overridden with "
                                             "the QRV_PORT parameter.",
                                             kRexecPort));
        if (!user || !password)
            return reject("08004",
                          "With the rexec protocol the QRV_OSUSER and QRV_OSPASSWORD parameters must be "
                          "specified.");
        return true;
    }
    if (protocol == "sspi") {
        if (user || password)
            return reject("08004",
                          "With the sspi protocol the QRV_OSUSER and QRV_OSPASSWORD parameters must not be "
                          "specified.");
        return true;
    }
    if (user && password) return true;
    return reject("08004",
                  "With the tarvlogin protocol either both the QRV_OSUSER and QRV_OSPASSWORD parameters or the "
                  "QRV_SSOCREDENTIALS parameter must be specified.");
}

void Server::write_connection_failure() {
    std::string text = "Connection failure";
    const std::optional<std::string> qrv = options_.value("QRV");
    const std::optional<std::string> remote_host = al_get_qrv_rem();
    const bool remote = qrv || (remote_host && !remote_host->empty());
    if (remote) {
        const std::string host = options_.value("QRV_HOSTNAME").value_or(remote_host.value_or(""));
        const auto detail = [](std::string_view reason, const std::string& told) {
            return std::string(" (") + std::string(reason) + (told.empty() ? "" : "; " + told) + ")";
        };
        switch (ipc_get_error_class()) {
            // The trailing "; " is part of this detail on purpose: clients are told the text that they know.
            case IpcErrorClass::unknown_server: text += " (system error); "; break;
            case IpcErrorClass::remote_start: text += detail("login failed", ipc_connect_error_text()); break;
            case IpcErrorClass::unknown_host: text += " (unknown host '" + host + "')"; break;
            case IpcErrorClass::bad_answer: text += " (failed to start database driver)"; break;
            default: text += detail("login failed", sso_error_); break;
        }
    }
    if (qrv) {
        text += "; could not connect to remote qrv '" + *qrv + "' with connection parameters: ";
        for (const char* name : {"QRV_HOSTNAME", "QRV_PROTOCOL", "QRV_PORT", "QRV_OSUSER", "QRV_OSPASSWORD",
                                 "QRV_SSOCREDENTIALS", "QRV_CAS"}) {
            const std::optional<std::string> value = options_.value(name);
            if (!value) continue;
            text += formatted(" %s='%s'", name,
                              hollin_secret_option(name) ? hollin_masked_value(name, *value).c_str() : value->c_str());
        }
    } else if (remote) {
        text += "; could not connect to remote qrv on host '" + *remote_host + "' (note: environment variable " +
                "QRV_REM is set to '" + *remote_host + "')";
    } else {
        text += "; could not connect to qrv '" + get_qrv_dir() +
                "' on local host (note: environment variable QRV_REM is not set)";
    }
    output_.hollin_write_error("08001", kHollinConnectionFailure, text);
}

void Server::local_setup() {
    (void)reg_env_exists(al_get_qrv());
    for (const char* name : {"USER", "QRV_USER"}) {
        const std::optional<std::string> value = al_getenv_ex(name, true);
        if (value && !value->empty()) al_setenv(name, *value);
    }
    const std::optional<std::string> remote = al_getenv_ex("QRV_REM", true);
    if (remote && !remote->empty()) {
        std::string assignment = "QRV_REM=" + *remote;
        if (assignment.size() > kAssignmentLimit) assignment.resize(kAssignmentLimit);
        al_setenv("QRV_REM", assignment.substr(assignment.find('=') + 1));
    }
}

bool Server::remote_setup() {
    const OptionTable& o = options_;
    const std::string host = *o.value("QRV_HOSTNAME");
    const std::string root = *o.value("QRV");
    const std::optional<std::string> given_protocol = o.value("QRV_PROTOCOL");
    const std::optional<std::string> credentials = o.value("QRV_SSOCREDENTIALS");
    const RemoteProtocol protocol = protocol_of(given_protocol ? *given_protocol : credentials ? "tarvlogin" : "rexec");

    al_set_qrv_rem(host);
    for (const char* name : {"QRV_REM", "QDM_DRIVER"})
        if (al_getenv_nonempty(name)) al_setenv(name, "");
    al_set_remote_only(true);
    for (const char* name : {"USER", "QRV_USER"})
        if (al_getenv_nonempty(name)) al_setenv(name, "");
    const std::optional<std::string> os_user = o.value("QRV_OSUSER");
    al_setenv("STROVI_USER", os_user.value_or(""));
    std::optional<std::string> port = o.value("QRV_PORT");
    if (!port && protocol != RemoteProtocol::rexec) port = kLoginDaemonPort;

    const auto refuse = [this](const std::string& detail) {
        output_.hollin_write_error("08001", kHollinRejected, "Invalid connection parameters specified; " + detail);
        return false;
    };
    ipc_set_error_class(IpcErrorClass::none);
    ipc_set_connect_error_text({});
    sso_error_.clear();
    // What every later start of a server on the host logs on with.
    const auto hand_over = [&](const char* user, const char* password, ProxyTicketFunction ticket) {
        if (host.size() >= kHostNameLimit) return refuse("invalid hostname");
        std::string error;
        if (ipc_set_remote_info(host, port ? port->c_str() : nullptr, root, user, password, std::move(ticket), protocol,
                                false, error) != 0)
            return refuse(error);
        return true;
    };
    if (!credentials) {
        if (host.size() >= kHostNameLimit) return refuse("invalid hostname");
        std::optional<std::string> password;
        if (const std::optional<std::string> given = o.value("QRV_OSPASSWORD")) {
            password = enciphered_password(*given);
            if (!password) return refuse("invalid encrypted password");
        }
        return hand_over(os_user ? os_user->c_str() : nullptr, password ? password->c_str() : nullptr, {});
    }

    if (!hollin_sso_init(credentials->substr(std::string_view("PGT:").size()), *o.value("QRV_CAS"), host, root,
                         sso_error_)) {
        write_connection_failure();
        return false;
    }
    // Windows Sockets need no start on this system.
    const std::optional<std::string> ticket = cas_get_proxy_ticket(sso_error_);
    if (!ticket) {
        write_connection_failure();
        return false;
    }
    // The login daemon checks the ticket and names the product user; its refusal is the login detail.
    std::string product_user, message;
    if (tarvlogin_check_sso_ticket(host, port.value_or(""), root, *ticket, product_user, kProductUserRoom, message,
                                   kLoginMessageRoom) != 0) {
        sso_error_ = message;
        ipc_set_connect_error_text(message);
        write_connection_failure();
        return false;
    }
    al_setenv("QRV_USER_AS_FOUND_BY_SSO", product_user.substr(0, kSsoUserLength));
    return hand_over(nullptr, nullptr, [](std::string& error) { return cas_get_proxy_ticket(error); });
}

bool Server::start_database() {
    c_set_host(&hollin_host());
    if (qdm_tool_init(program_path_, kLogFile, SharedMemoryUse::kIfThere, kDdModePlain) != 0) return false;
    if (qdm_logon("hollin") < 0) return false;
    sql_init();
    sql_startup();
    sql_set_statement_sources({.fetches = &sql_combo_fetches(), .role_conditions = &sql_roles_condition_source()});
    sql_started_ = true;
    return true;
}

void Server::hollin_init(InitRequest& request) {
    if (request.failure) {
        const SQLException& failure = *request.failure;
        output_.hollin_write_error(failure.GetSQLState(), failure.GetNativeError(), failure.GetMessage());
        return;
    }
    if (initialized_) {
        output_.hollin_write_error("08002", kHollinRejected, "The connection is initialized already");
        return;
    }
    options_ = OptionTable();
    for (const char* name : kConnectionOptions) options_.register_name(name);
    hollin_trace("connectionOptions='%s'\n", hollin_mask_option_text(request.options).c_str());
    if (request.protocol_version != kProtocolVersion) {
        output_.hollin_write_error("08004", kHollinRejected,
                                   formatted("Invalid protocol version %d", request.protocol_version));
        return;
    }
    connection_options_ = std::move(request.options);
    options_.hollin_parse_option_text(connection_options_);
    if (!hollin_check_connection_options()) return;
    SetupUndo undo;
    if (options_.given("QRV")) {
        undo.remote();
        if (!remote_setup()) return;
    } else {
        local_setup();
    }
    try {
        sessions_.clear();
        statements_.clear();
        sessions_.reserve(kSessionBuckets);
        statements_.reserve(kStatementBuckets);
    } catch (const std::bad_alloc&) {
        output_.hollin_write_error("08001", kHollinOutOfMemory, "Failed to initialize; out of memory");
        return;
    }
    if (!start_database()) {
        write_connection_failure();
        return;
    }
    logged_on_ = true;
    initialized_ = true;
    undo.keep();
    const UserRecord& user = user_record();
    output_.write_char('!');
    hollin_write_version();
    output_.write_char(',');
    output_.hollin_write_string(std::string(1, user.language));
    output_.write_char(',');
    output_.hollin_write_string(user.pacc);
    output_.write_char(',');
    output_.hollin_write_string(user.name);
}

}  // namespace tarv::Application
