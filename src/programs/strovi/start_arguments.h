// What a client sends the boot program: an optional "debug", the count of the entries and the entries, last first,
// each ended by a NUL; and the command line of the server that the entries make.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "env/streams/stream.h"

namespace tarv::strovi {

inline constexpr size_t kMaxCount = 59;
inline constexpr size_t kMaxTextLength = 255;
inline constexpr size_t kMinEntries = 8;
inline constexpr size_t kMaxCommandLine = 1023;

enum Entry : size_t {
    kServerName = 0,
    kProtocol = 2,
    kRoot = 3,
    kProductUser = 4,
    kOsUser = 5,
    kSetUser = 6,
    kInheritLogon = 7,
    kIdentification = 8,
};

struct StartArguments {
    /// The client asked for the verbose log.
    bool debug = false;
    /// In the order of their numbers; empty when they are refused.
    std::vector<std::string> entries;
    /// The answer to a client whose entries cannot be served; empty when they were read, or when the connection
    /// ended before the count, which is answered by nothing.
    std::string refusal;
};

StartArguments read_start_arguments(al_stream& input);

/// The protocol entry as the server reads it, a decimal number in its plain form; nothing for another text.
std::optional<std::string> protocol_of(const std::string& entry);

struct ServerCommand {
    /// The server's name as it is shown, then its arguments.
    std::vector<std::string> entries;
    /// The entries joined as the server's command line: entries with a blank are quoted.
    std::string line;
};

/// The command that starts the server on the socket `handle`. `server_path` names it when the start carries an
/// identification and `use_path` is set.
ServerCommand server_command(const std::vector<std::string>& entries, const std::string& server_path,
                             const std::string& protocol, const std::string& handle, bool single_sign_on,
                             bool use_path);

}  // namespace tarv::strovi
