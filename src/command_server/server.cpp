#include "command_server/server.h"

#include <cstdlib>
#include <new>

#include "command_server/proxy_ticket.h"
#include "command_server/stream/trace.h"
#include "db/client/client.h"
#include "env/system/version.h"
#include "sql/statement/sql_lifetime.h"
#include "sql/statement/statement.h"
#include "util/strings.h"

namespace tarv {
namespace Application {
namespace {

Server*& current_server() {
    static Server* server = nullptr;
    return server;
}

struct CommandName {
    char letter;
    const char* name;
};

constexpr CommandName kCommands[] = {
    {'V', "GetVersion"},  {'I', "Init"},    {'X', "Exit"},     {'S', "StartSession"},
    {'$', "StopSession"}, {'P', "Prepare"}, {'D', "Describe"}, {'E', "Execute"},
    {'F', "Fetch"},       {'B', "Break"},   {'C', "Close"},    {'R', "RDIFunction"},
};

const char* command_name(char letter) {
    for (const CommandName& command : kCommands)
        if (command.letter == letter) return command.name;
    return nullptr;
}

constexpr int32_t kProtocolVersion = 3;
constexpr size_t kVersionTextLimit = 100;

/// Where serving is: the end of the input is orderly only between requests.
enum class Phase { kBetweenRequests, kInRequest, kAnswering };

}  // namespace

std::string hollin_program_name(std::string_view path) {
    path = path.substr(path.find('!') == std::string_view::npos ? 0 : path.find('!') + 1);
    const size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Server::Server(std::string program_path, std::FILE* input, std::FILE* output)
    : program_path_(std::move(program_path)),
      program_name_(hollin_program_name(program_path_)),
      reader_(input),
      output_(output) {
    current_server() = this;
}

Server::~Server() {
    if (current_server() == this) current_server() = nullptr;
}

Server* Server::current() {
    return current_server();
}

std::string Server::version_text() {
    std::string text = formatted("%s ( %s )", version_field(100), version_field(0));
    if (text.size() > kVersionTextLimit - 1) text.resize(kVersionTextLimit - 1);
    return text;
}

void Server::hollin_write_version() {
    output_.hollin_write_string(version_text());
}

void Server::hollin_get_version(const VersionRequest& request) {
    if (request.protocol_version != kProtocolVersion) {
        output_.hollin_write_error("08004", kHollinRejected,
                                   formatted("Invalid protocol version %d", request.protocol_version));
        return;
    }
    output_.write_char('!');
    hollin_write_version();
}

void Server::hollin_exit() {
    output_.write_char('!');
    hollin_shutdown();
    hollin_sso_cleanup();
}

void Server::hollin_shutdown() {
    connection_options_.clear();
    // The statements go before the sessions that they were prepared in.
    statements_.clear();
    sessions_.clear();
    if (!logged_on_) return;
    if (qdm_logoff() != 0) std::fprintf(stderr, "Error: Failed to logoff from QDM (qdm_errno %d)\n", qdm_errno);
    if (std::exchange(sql_started_, false)) sql_cleanup();
}

void Server::hollin_send_async_error(std::string_view text) {
    if (letter_ == 'F') {
        output_.write_char('.');
        output_.write_char(',');
    }
    output_.hollin_write_error("08006", kHollinConnectionFailure, text);
    output_.write_char(';');
    output_.hollin_flush();
}

void Server::dispatch(char letter, Request& request) {
    switch (letter) {
        case 'V': return hollin_get_version(std::get<VersionRequest>(request));
        case 'I': return hollin_init(std::get<InitRequest>(request));
        case 'X': return hollin_exit();
        case 'S': return hollin_start_session(std::get<StartSessionRequest>(request));
        case '$': return hollin_stop_session(std::get<IdRequest>(request));
        case 'P': return hollin_prepare(std::get<PrepareRequest>(request));
        case 'D': return hollin_describe(std::get<IdRequest>(request));
        case 'E': return hollin_execute(std::get<ExecuteRequest>(request));
        case 'F': return hollin_fetch(std::get<IdRequest>(request));
        case 'B': return hollin_break(std::get<IdRequest>(request));
        case 'C': return hollin_close(std::get<IdRequest>(request));
        case 'R': return hollin_rdi_function(std::get<RdiRequest>(request));
        default: throw ApiException("unknown command");
    }
}

bool Server::hollin_command_loop() {
    const char* program = program_name_.c_str();
    for (;;) {
        Phase phase = Phase::kBetweenRequests;
        letter_ = 0;
        try {
            char letter = 0;
            reader_.hollin_read_bytes(&letter, 1);
            const char* name = command_name(letter);
            if (name == nullptr) {
                std::fprintf(stderr, "%s: Unknown command '%c'\n", program, letter);
                return false;
            }
            letter_ = letter;
            hollin_trace("Command %s()\n", name);
            phase = Phase::kInRequest;
            Request request = hollin_read_request(reader_, letter);
            phase = Phase::kAnswering;
            output_.write_char(letter);
            dispatch(letter, request);
            output_.write_char(';');
            output_.hollin_flush();
            phase = Phase::kBetweenRequests;
            const char terminator = reader_.read_byte();
            if (terminator != ';') {
                std::fprintf(stderr, "%s: Request of command '%c' does not end with ';'\n", program, letter);
                return false;
            }
            hollin_trace("\nCommand %s() returns successfully\n", name);
            if (letter == 'X') return true;
        } catch (const IOExceptionEOF&) {
            if (phase == Phase::kInRequest) {
                std::fprintf(stderr, "%s: End of input inside the request of command '%c'\n", program, letter_);
                return false;
            }
            hollin_trace("End of file encountered; terminating\n");
            hollin_shutdown();
            return true;
        } catch (const ApiException& exception) {
            std::fprintf(stderr, "%s: %s\n", program, exception.what());
            std::fprintf(stderr, "%s: api exception while executing command '%c'\n", program, letter_);
            return false;
        } catch (const IOException&) {
            std::fprintf(stderr, "%s: IO exception while executing command '%c'\n", program, letter_);
            return false;
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "%s: bad_alloc exception while executing command '%c'\n", program, letter_);
            return false;
        } catch (...) {
            std::fprintf(stderr, "%s: Unexpected exception while executing command '%c'\n", program, letter_);
            return false;
        }
    }
}

}  // namespace Application

namespace {

bool& exit_handler_armed() {
    static bool armed = false;
    return armed;
}

void hollin_exit_handler() {
    if (!exit_handler_armed()) return;
    exit_handler_armed() = false;
    Application::Server* server = Application::Server::current();
    if (server == nullptr) return;
    try {
        server->hollin_send_async_error("Unexpected exit of database client (check log messages)");
    } catch (...) {
        // The process is ending; a client that has gone hears nothing either way.
    }
}

}  // namespace

void hollin_arm_exit_handler(bool armed) {
    static const bool registered = std::atexit(hollin_exit_handler) == 0;
    (void)registered;
    exit_handler_armed() = armed;
}

}  // namespace tarv
