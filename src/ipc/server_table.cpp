#include "ipc/server_table.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/settings/resources.h"
#include "env/users/password.h"
#include "ipc/combo.h"
#include "util/process_state.h"
#include "util/strings.h"
#include "util/words.h"

namespace tarv {
namespace {

constexpr const char* kArea = "ipc";
constexpr unsigned long kVektaDatabaseDebug = 0x20;  // of the virtual machine's option flags
constexpr size_t kShortLineFields = 3;
constexpr size_t kLongLineFields = 6;  // three more after the tag, which are not read

/// An enciphered password is at least this long, and may hold colons up to there.
constexpr size_t kMinEncipheredLength = kPlainEncodedLength;
constexpr size_t kPasswordRoom = 65;

/// `rest` is `user:password:environment@` and what follows.
bool take_logon(std::string_view& rest, ipc_server_info& server) {
    server.user = take_field(rest, ':');
    const size_t password_end = rest.find(':', kMinEncipheredLength);
    const size_t host_start = rest.find('@', password_end);
    if (host_start == std::string_view::npos) return false;

    CipherResult password = user_pwd_decrypt(rest.substr(0, password_end), kCryptPlain, kPasswordRoom);
    if (!password) return false;
    server.password = std::move(password.text);
    server.environment = rest.substr(password_end + 1, host_start - password_end - 1);
    rest.remove_prefix(host_start + 1);
    return true;
}

std::optional<ipc_server_info> parse_remote_name(std::string_view name) {
    ipc_server_info server;
    server.flags = kIpcRemote | kIpcSocket;
    if (name.starts_with(':')) {
        name.remove_prefix(1);
        if (!take_logon(name, server) || name.find('!') == std::string_view::npos) {
            log_mesg(kArea, 0, "Invalid remote server name. Valid format ':user:passwd:qrv@machine!server'.");
            return std::nullopt;
        }
    }
    server.host = take_field(name, '!');
    server.name = name;
    return server;
}

/// Null while the table cannot be read. Kept once read, until the process's state is forgotten.
const std::string* table_text() {
    static std::optional<std::string>& text = forgettable(*new std::optional<std::string>);
    if (!text) {
        // Its size first: a table that cannot tell it, such as a pipe, is not read.
        const StreamPtr file = al_qrv_path_list("lib/ipc_info");
        if (file && sseek(*file, 0, SEEK_END) >= 0 && sseek(*file, 0, SEEK_SET) == 0) text = sread_all(*file);
    }
    if (!text) log_mesg(kArea, 0, "Error %d: cannot open ipc_info", errno);
    return text ? &*text : nullptr;
}

std::optional<uint32_t> protocol_of(char letter) {
    switch (to_lower(letter)) {
        case 'd': return kIpcInProcess;
        case 'm':
        case 'p': return kIpcPipe;
        case 's': return kIpcSocket;
        default: return std::nullopt;
    }
}

bool may_load_library(const std::string& name, ServerPlacement placement) {
    if (placement == ServerPlacement::separate_process) return false;
    if (!ipc_combo_active()) return true;
    const std::optional<std::string> vekta_flags = ldres_get_value_by_name("vekta_flags");
    if (vekta_flags && (std::strtoul(vekta_flags->c_str(), nullptr, 10) & kVektaDatabaseDebug) != 0) {
        std::fprintf(stderr,
                     "Attempt to start more than one shared library: %s. Fall back to standalone driver with same "
                     "logical name (see %s/lib/ipc_info)\n",
                     name.c_str(), get_qrv_dir().c_str());
    }
    return false;
}

std::string expanded_path(std::string_view field) {
    const std::string path = replace_all(field, "\\", "/");
    return replace_all(replace_all(path, "${QRV}", get_qrv_dir()), "${QRV_BIN}", al_get_qrv_bin());
}

std::optional<ipc_server_info> find_in_table(std::string_view table, const std::string& name,
                                             ServerPlacement placement) {
    int line_number = 0;  // empty lines do not count
    for (const std::string_view line : split_lines(table)) {
        const std::vector<std::string_view> fields = al_split_words(line, kWhiteSpace, kWhiteSpace, kSplitDropEmpty);
        if (fields.empty()) continue;
        ++line_number;
        if (fields[0].starts_with('#') || fields[0] != name || fields.size() > kLongLineFields) continue;
        if (fields.size() != kShortLineFields && fields.size() != kLongLineFields) {
            log_mesg("ipc_info", 0, "File %s/lib/ipc_info, line %d, tag \"%s\" - Unexpected number of entries (%zu).\n",
                     get_qrv_dir().c_str(), line_number, name.c_str(), fields.size());
            continue;
        }

        const char letter = fields[fields.size() - 2].front();
        const std::optional<uint32_t> protocol = protocol_of(letter);
        if (!protocol) {
            log_mesg(kArea, 0, "Unknown protocol '%c'.", letter);
            return std::nullopt;
        }
        if (protocol == kIpcInProcess && !may_load_library(name, placement)) continue;

        ipc_server_info server;
        server.flags = kIpcLocal | *protocol;
        server.name = name;
        server.path = expanded_path(fields.back());
        return server;
    }
    log_mesg(kArea, 0, "Server '%s' not listed in ipc_info file.", name.c_str());
    return std::nullopt;
}

}  // namespace

std::optional<ipc_server_info> ipc_read_server_info(std::string_view name, ServerPlacement placement) {
    if (name.find('!') != std::string_view::npos) return parse_remote_name(name);
    const std::string* table = table_text();
    return table ? find_in_table(*table, std::string(name), placement) : std::nullopt;
}

}  // namespace tarv
