#include "programs/strovi/start_arguments.h"

#include <algorithm>
#include <cstdint>

#include "util/strings.h"

namespace tarv::strovi {

StartArguments read_start_arguments(al_stream& input) {
    StartArguments read;
    std::string first;
    if (!input.read_until('\0', first, kMaxTextLength + 1)) return read;
    if (first == "debug") {
        read.debug = true;
        first.clear();
        if (!input.read_until('\0', first, kMaxTextLength + 1)) return read;
    }
    const std::optional<size_t> count = parse_integer<size_t>(first);
    if (!count || *count > kMaxCount || *count < kMinEntries) {
        read.refusal = formatted("strovi: cannot serve an argument count of '%s'", first.c_str());
        return read;
    }
    std::vector<std::string> entries(*count);
    for (size_t index = *count; index-- > 0;) {
        if (!input.read_until('\0', entries[index], kMaxTextLength + 1) || entries[index].size() > kMaxTextLength) {
            read.refusal = formatted("strovi: argument %zu is too long or missing", index);
            return read;
        }
    }
    read.entries = std::move(entries);
    return read;
}

std::optional<std::string> protocol_of(const std::string& entry) {
    const std::optional<int32_t> number = parse_integer<int32_t>(trim(entry));
    if (!number) return std::nullopt;
    return std::to_string(*number);
}

namespace {

std::string joined_command_line(const std::vector<std::string>& entries) {
    std::string line;
    for (const std::string& entry : entries) {
        if (!line.empty()) line += ' ';
        const bool quoted = entry.find(' ') != std::string::npos && !entry.starts_with('"');
        line += quoted ? "\"" + entry + "\"" : entry;
    }
    return line;
}

}  // namespace

ServerCommand server_command(const std::vector<std::string>& entries, const std::string& server_path,
                             const std::string& protocol, const std::string& handle, bool single_sign_on,
                             bool use_path) {
    ServerCommand command;
    const bool identified = entries.size() > kIdentification && entries[kIdentification].find('@') != std::string::npos;
    if (!identified) {
        command.entries.push_back(entries[kServerName]);
    } else if (use_path) {
        command.entries.push_back(server_path);
    } else {
        command.entries.push_back(formatted("%s (%s%s)", entries[kServerName].c_str(), single_sign_on ? "sso:" : "",
                                            entries[kIdentification].c_str()));
    }
    command.entries.insert(command.entries.end(), {"-1", protocol, handle, handle});
    const size_t rest = identified ? kIdentification + 1 : kIdentification;
    command.entries.insert(command.entries.end(),
                           entries.begin() + static_cast<ptrdiff_t>(std::min(rest, entries.size())), entries.end());
    command.line = joined_command_line(command.entries);
    return command;
}

}  // namespace tarv::strovi
