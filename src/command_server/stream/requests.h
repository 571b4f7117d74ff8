// The requests of the command stream, each read whole before it is answered. A string that does not convert is kept
// as the request's failure (the first one), and reading goes on, so that the stream stays in step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "command_server/stream/command_stream.h"
#include "sql/base/exceptions.h"

namespace tarv::Application {

struct VersionRequest {
    int32_t protocol_version = 0;
};
struct InitRequest {
    int32_t protocol_version = 0;
    std::string options;
    std::optional<SQLException> failure;
};
struct ExitRequest {};
struct StartSessionRequest {
    std::string name;
    std::string options;
    std::optional<SQLException> failure;
};
/// StopSession, Describe, Fetch, Break and Close: one id.
struct IdRequest {
    int32_t id = 0;
};
struct PrepareRequest {
    int32_t session_id = 0;
    std::string text;
    int32_t characters = 0;  // of the text, as its conversion reported them
    std::optional<SQLException> failure;
};
struct ParameterValue {
    int32_t number = 0;
    std::optional<std::string> text;  // null
};
struct ExecuteRequest {
    int32_t statement_id = 0;
    std::vector<ParameterValue> parameters;  // in the order of the request
    std::optional<int32_t> company;
    std::optional<int32_t> time_out;
    std::optional<SQLException> failure;
};
struct RdiRequest {
    char sub_command = 0;  // 'T', 'C' or 'R'
    std::string table;
    int32_t column = 0;  // of 'C' and 'R'
    std::optional<SQLException> failure;
};

using Request = std::variant<VersionRequest, InitRequest, ExitRequest, StartSessionRequest, IdRequest, PrepareRequest,
                             ExecuteRequest, RdiRequest>;

/// Whether the letter names a command.
bool hollin_known_command(char letter);
/// Reads the arguments of the command `letter`, up to its terminator; `ApiException` for an unknown letter.
Request hollin_read_request(CommandReader& reader, char letter);

}  // namespace tarv::Application
