#include "command_server/stream/requests.h"

#include <cstring>

#include "command_server/stream/option_table.h"
#include "command_server/stream/trace.h"

namespace tarv::Application {
namespace {

/// A string, or the empty text with the failure kept when it does not convert.
std::string string_or_failure(CommandReader& reader, std::optional<SQLException>& failure,
                              int32_t* characters = nullptr) {
    try {
        return reader.hollin_read_string(characters);
    } catch (const SQLException& exception) {
        if (!failure) failure = exception;
        return {};
    }
}

std::vector<ParameterValue> hollin_read_parameters(CommandReader& reader, std::optional<SQLException>& failure) {
    std::vector<ParameterValue> parameters;
    for (;;) {
        const char marker = reader.read_byte();
        if (marker == '.') return parameters;
        if (marker != ':') throw ApiException("a parameter list element must begin with ':'");
        ParameterValue& value = parameters.emplace_back();
        value.number = reader.read_integer();
        reader.expect(',');
        try {
            value.text = reader.hollin_read_optional_string();
        } catch (const SQLException& exception) {
            if (!failure) failure = exception;
            value.text.reset();
        }
    }
}

RdiRequest read_rdi(CommandReader& reader) {
    RdiRequest request;
    request.sub_command = reader.read_byte();
    if (std::strchr("TCR", request.sub_command) == nullptr || request.sub_command == '\0') {
        hollin_trace("Unknown sub-command '%c'\n", request.sub_command);
        throw ApiException("unknown sub-command of RDIFunction");
    }
    request.table = string_or_failure(reader, request.failure);
    if (request.sub_command != 'T') {
        reader.expect(',');
        request.column = reader.read_integer();
        hollin_trace("column number=%d\n", request.column);
    }
    return request;
}

}  // namespace

bool hollin_known_command(char letter) {
    return letter != '\0' && std::strchr("VIXS$PDEFBCR", letter) != nullptr;
}

Request hollin_read_request(CommandReader& reader, char letter) {
    switch (letter) {
        case 'V': {
            VersionRequest request{reader.read_integer()};
            hollin_trace("protocolVersion=%d\n", request.protocol_version);
            return request;
        }
        case 'I': {
            InitRequest request;
            request.protocol_version = reader.read_integer();
            hollin_trace("protocolVersion=%d\n", request.protocol_version);
            reader.expect(',');
            try {
                request.options = reader.read_secret_string(hollin_mask_option_text);
            } catch (const SQLException& exception) {
                request.failure = exception;
            }
            return request;
        }
        case 'X': return ExitRequest{};
        case 'S': {
            StartSessionRequest request;
            request.name = string_or_failure(reader, request.failure);
            hollin_trace("sessionName='%s'\n", request.name.c_str());
            reader.expect(',');
            request.options = string_or_failure(reader, request.failure);
            hollin_trace("sessionOptions='%s'\n", request.options.c_str());
            return request;
        }
        case '$':
        case 'D':
        case 'F':
        case 'B':
        case 'C': return IdRequest{reader.read_integer()};
        case 'P': {
            PrepareRequest request;
            request.session_id = reader.read_integer();
            reader.expect(',');
            request.text = string_or_failure(reader, request.failure, &request.characters);
            return request;
        }
        case 'E': {
            ExecuteRequest request;
            request.statement_id = reader.read_integer();
            reader.expect(',');
            request.parameters = hollin_read_parameters(reader, request.failure);
            reader.expect(',');
            request.company = reader.read_optional_integer();
            reader.expect(',');
            request.time_out = reader.read_optional_integer();
            return request;
        }
        case 'R': return read_rdi(reader);
        default: throw ApiException("unknown command");
    }
}

}  // namespace tarv::Application
