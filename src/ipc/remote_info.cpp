#include "ipc/remote_info.h"

#include <vector>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/system/startup.h"
#include "env/users/password.h"
#include "env/users/user_record.h"
#include "env/users/users.h"
#include "platform/file.h"
#include "util/strings.h"
#include "util/words.h"

namespace tarv {
namespace {

constexpr size_t kMaxFields = 32;
constexpr size_t kHostRoom = 128;
constexpr size_t kEnvironmentRoom = 256;
constexpr size_t kOsUserRoom = 256;
constexpr size_t kSetPortRoom = 9;
constexpr size_t kFilePortRoom = 11;
constexpr size_t kPasswordRoom = 65;
constexpr const char* kUnifiedLogonPort = "512";

std::optional<ipc_remote_info>& set_info() {
    static std::optional<ipc_remote_info> info;
    return info;
}

std::function<std::optional<DisplayLogon>()>& display_logon_source() {
    static std::function<std::optional<DisplayLogon>()> source;
    return source;
}

std::optional<ipc_remote_info> from_display(const DisplayLogon& logon) {
    ipc_remote_info info;
    info.host = logon.host;
    info.port = logon.port;
    info.environment = logon.environment;
    info.os_user = logon.os_user;
    info.protocol = logon.protocol == "TARV"   ? RemoteProtocol::login
                    : logon.protocol == "SSPI" ? RemoteProtocol::sspi
                                               : RemoteProtocol::rexec;
    if (info.protocol == RemoteProtocol::sspi) return info;
    CipherResult password = user_pwd_decrypt(logon.enciphered_password, kCryptPlain, kPasswordRoom);
    if (!password) {
        log_mesg("remote info", 0, "The password of the display-server client for host '%s' cannot be read",
                 logon.host.c_str());
        return std::nullopt;
    }
    info.password = std::move(password.text);
    if (!logon.domain.empty()) info.account = formatted("%s\\%s", logon.domain.c_str(), logon.os_user.c_str());
    return info;
}

struct KeptFile {
    std::string path;
    int64_t modified = -1;
    int32_t modified_ns = -1;  // a file rewritten within a second is read again too
    std::string text;
};

KeptFile& kept_file() {
    static KeptFile file;
    return file;
}

std::optional<RemoteProtocol> protocol_word(std::string_view word) {
    if (equal_ignoring_case(word, "TARV")) return RemoteProtocol::login;
    if (equal_ignoring_case(word, "SSPI")) return RemoteProtocol::sspi;
    if (equal_ignoring_case(word, "RUVIDI")) return RemoteProtocol::ruvidi;
    return RemoteProtocol::rexec;
}

std::optional<std::string> deciphered(std::string_view text, int type) {
    CipherResult password = user_pwd_decrypt(text, type, kPasswordRoom);
    if (!password) return std::nullopt;
    return std::move(password.text);
}

/// One line's settings; nothing, after its message, when the line is not valid.
std::optional<ipc_remote_info> read_line(const std::vector<std::string_view>& fields, const std::string& path,
                                         int line_number) {
    const std::string& product_user = user_record().name;
    ipc_remote_info info;
    info.host = fields[0];
    if (fields.size() < 2) {
        log_mesg("remote info", 0, "File %s, line %d, tag \"%s\" - Unexpected number of entries (%zu).\n", path.c_str(),
                 line_number, info.host.c_str(), fields.size());
        return std::nullopt;
    }
    info.os_user = product_user;
    std::string_view location = fields[1];
    if (const size_t bang = location.find('!'); bang != std::string_view::npos) {
        std::string_view word = location.substr(0, bang);
        if (const size_t colon = word.find(':'); colon != std::string_view::npos) {
            info.port = word.substr(colon + 1, kFilePortRoom);
            word = word.substr(0, colon);
        }
        info.protocol = *protocol_word(word);
        location.remove_prefix(bang + 1);
    }
    info.environment = location;

    const auto unexpected_count = [&] {
        log_mesg("remote info", 0, "File %s, line %d, tag \"%s\" - Unexpected number of entries (%zu).\n", path.c_str(),
                 line_number, info.host.c_str(), fields.size());
        return std::nullopt;
    };
    const auto password_from = [&](std::string_view text) -> bool {
        std::optional<std::string> password = deciphered(text, kCryptPlain);
        if (password) info.password = std::move(*password);
        return password.has_value();
    };
    switch (fields.size()) {
        case 2:
            if (info.protocol != RemoteProtocol::sspi) return unexpected_count();
            return info;
        case 3: {
            const std::string_view third = fields[2];
            if (third.size() >= kPlainEncodedLength) {
                if (!password_from(third)) return std::nullopt;
                return info;
            }
            if (equal_ignoring_case(third, "NP") || third == "*") {
                log_mesg("remote info", kLogWarning, "File %s: %s%s%s", path.c_str(),
                         "\nThe used protocol is Unified Logon. This protocol is obsolete\n",
                         "and is automatically converted to the SPPI protocol.\n",
                         "To avoid this warning, please change the protocol to SSPI.\n");
                info.protocol = RemoteProtocol::sspi;
                info.port = kUnifiedLogonPort;
                return info;
            }
            log_mesg("remote info", 0, "File %s, line %d: Unexpected protocol '%s'.\n", path.c_str(), line_number,
                     std::string(third).c_str());
            return std::nullopt;
        }
        case 4: {
            const std::string_view third = fields[2];
            info.account = third.find('\\') != std::string_view::npos
                               ? std::string(third)
                               : formatted("%s\\%s", std::string(third).c_str(), info.os_user.c_str());
            if (!password_from(fields[3])) return std::nullopt;
            return info;
        }
        case 6:
            info.os_user = fields[2];
            if (!password_from(fields[3])) return std::nullopt;
            if (info.os_user != product_user) {
                info.set_user = equal_ignoring_case(fields[4], "yes");
                info.inherit_logon = equal_ignoring_case(fields[5], "yes");
            }
            return info;
        default: return unexpected_count();
    }
}

/// The file's text, read again only when it has changed.
const std::string* remote_file_text(std::string& path) {
    const std::string root = get_qrv_dir();
    const std::string& user = user_record().name;
    path = formatted("%s/lib/user/r/r%s", root.c_str(), user.c_str());
    platform::Result<platform::FileStatus> status = platform::file_status(path);
    if (!status) {
        path = formatted("%s/lib/user/r%s", root.c_str(), user.c_str());
        status = platform::file_status(path);
    }
    if (!status) {
        log_mesg("remote info file", 0, "Error %d: cannot stat '%s'.\n", status.error().number, path.c_str());
        return nullptr;
    }
    KeptFile& kept = kept_file();
    if (kept.path != path || kept.modified != status->modified || kept.modified_ns != status->modified_ns) {
        platform::Result<std::string> text = platform::read_file(path);
        if (!text) {
            log_mesg("remote info", 0, "Error %d: cannot open '%s'.\n", text.error().number, path.c_str());
            return nullptr;
        }
        kept = {path, status->modified, status->modified_ns, std::move(*text)};
    }
    if (kept.text.empty()) {
        log_mesg("remote info file", 0, "Error: nothing in '%s'.\n", path.c_str());
        return nullptr;
    }
    return &kept.text;
}

}  // namespace

std::optional<ipc_remote_info> ipc_parse_remote_info(std::string_view text, const std::string& path,
                                                     const std::string& host) {
    int line_number = 0;
    for (std::string_view line : split_lines(text)) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) continue;
        ++line_number;
        line.remove_prefix(start);
        if (line.starts_with('#')) continue;
        const std::vector<std::string_view> fields = al_split_words(line, " \t", " \t", kSplitDropEmpty | kSplitQuotes);
        if (fields.size() >= kMaxFields || !equal_ignoring_case(fields[0], host)) continue;
        if (std::optional<ipc_remote_info> info = read_line(fields, path, line_number)) return info;
    }
    log_mesg("remote info", 0, "Host '%s' not listed (or error in format line) in %s file.", host.c_str(),
             path.c_str());
    return std::nullopt;
}

void ipc_set_display_logon_source(std::function<std::optional<DisplayLogon>()> source) {
    display_logon_source() = std::move(source);
}

std::optional<ipc_remote_info> ipc_read_remote_info(const std::string& host) {
    if (set_info()) return set_info();
    if (const auto& source = display_logon_source(); source && al_standalone_mode1()) {
        if (std::optional<DisplayLogon> logon = source()) return from_display(*logon);
    }
    std::string path;
    const std::string* text = remote_file_text(path);
    if (!text) return std::nullopt;
    return ipc_parse_remote_info(*text, path, host);
}

int ipc_set_remote_info(const std::string& host, const char* port, const std::string& environment, const char* os_user,
                        const char* enciphered_password, ProxyTicketFunction proxy_ticket, RemoteProtocol protocol,
                        bool inherit_logon, std::string& error) {
    const auto refuse = [&error](const char* text) {
        error = text;
        return -1;
    };
    if (host.size() >= kHostRoom) return refuse("invalid hostname");
    if (port && std::string_view(port).size() > kSetPortRoom) return refuse("invalid port number");
    if (environment.size() >= kEnvironmentRoom) return refuse("invalid qrv");
    if (os_user && std::string_view(os_user).size() > kOsUserRoom) return refuse("invalid os user name");
    ipc_remote_info info;
    if (enciphered_password) {
        std::optional<std::string> password = deciphered(enciphered_password, kCryptS1);
        if (!password) return refuse("invalid encrypted password");
        info.password = std::move(*password);
    }
    info.host = host;
    info.port = port ? port : "";
    info.environment = environment;
    info.os_user = os_user ? os_user : "";
    info.proxy_ticket = std::move(proxy_ticket);
    info.protocol = protocol;
    info.inherit_logon = inherit_logon;
    set_info() = std::move(info);
    al_note_remote_user_settings();
    return 0;
}

bool ipc_has_remote_info() {
    return set_info().has_value();
}

void ipc_clear_remote_info() {
    set_info().reset();
}

}  // namespace tarv
