#include "net/ftp_client.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "ipc/sock_server.h"
#include "platform/descriptor.h"
#include "platform/host_address.h"
#include "platform/local_socket.h"
#include "platform/tcp_socket.h"
#include "platform/wait.h"

namespace tarv {
namespace {

// ISO 8859-1 to EBCDIC 1047, with LF as 0x15 and NEL as 0x25, and back.
constexpr std::array<uint8_t, 256> kToEbcdic = {
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x15, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12,
    0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E, 0x1F, 0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C,
    0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
    0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F, 0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2,
    0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xAD, 0xE0, 0xBD, 0x5F,
    0x6D, 0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98,
    0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1, 0x07, 0x20, 0x21, 0x22, 0x23, 0x24,
    0x25, 0x06, 0x17, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x09, 0x0A, 0x1B, 0x30, 0x31, 0x1A, 0x33, 0x34, 0x35, 0x36, 0x08,
    0x38, 0x39, 0x3A, 0x3B, 0x04, 0x14, 0x3E, 0xFF, 0x41, 0xAA, 0x4A, 0xB1, 0x9F, 0xB2, 0x6A, 0xB5, 0xBB, 0xB4, 0x9A,
    0x8A, 0xB0, 0xCA, 0xAF, 0xBC, 0x90, 0x8F, 0xEA, 0xFA, 0xBE, 0xA0, 0xB6, 0xB3, 0x9D, 0xDA, 0x9B, 0x8B, 0xB7, 0xB8,
    0xB9, 0xAB, 0x64, 0x65, 0x62, 0x66, 0x63, 0x67, 0x9E, 0x68, 0x74, 0x71, 0x72, 0x73, 0x78, 0x75, 0x76, 0x77, 0xAC,
    0x69, 0xED, 0xEE, 0xEB, 0xEF, 0xEC, 0xBF, 0x80, 0xFD, 0xFE, 0xFB, 0xFC, 0xBA, 0xAE, 0x59, 0x44, 0x45, 0x42, 0x46,
    0x43, 0x47, 0x9C, 0x48, 0x54, 0x51, 0x52, 0x53, 0x58, 0x55, 0x56, 0x57, 0x8C, 0x49, 0xCD, 0xCE, 0xCB, 0xCF, 0xCC,
    0xE1, 0x70, 0xDD, 0xDE, 0xDB, 0xDC, 0x8D, 0x8E, 0xDF,
};

/// The way back: each EBCDIC byte to the byte that becomes it.
constexpr std::array<uint8_t, 256> kFromEbcdic = [] {
    std::array<uint8_t, 256> back{};
    for (size_t byte = 0; byte < back.size(); ++byte) back[kToEbcdic[byte]] = static_cast<uint8_t>(byte);
    return back;
}();
static_assert(
    [] {
        for (size_t byte = 0; byte < kFromEbcdic.size(); ++byte)
            if (kFromEbcdic[kToEbcdic[byte]] != byte) return false;
        return true;
    }(),
    "the EBCDIC table maps no two bytes to one");

constexpr int64_t kActiveWaitMs = 30000;

bool network_started = false;
std::function<void(ftp_netbuf*, uint64_t)> progress_hook;

/// What perror writes, for an error number of the platform.
void report(const char* call, int error) {
    std::fprintf(stderr, "%s: %s\n", call, std::strerror(error));
}

void report(const char* call, platform::Error error) {
    report(call, error.number);
}

void set_response(ftp_netbuf* connection, std::string text) {
    if (text.size() >= kFtpResponseSize) text.resize(kFtpResponseSize - 1);
    connection->response = std::move(text);
}

/// The wait before raw reads and writes of a data connection: ready at once without an idle callback.
bool sock_select_ready(ftp_netbuf* connection) {
    SelectWait wait{
        .socket = connection->handle,
        .mode = connection->dir == kFtpControl ? kSelectNone
                : connection->dir == kFtpRead  ? kSelectRead
                                               : kSelectWrite,
        .interval_us = connection->idle_ms * 1000,
        .progress =
            [connection](int32_t) {
                return connection->idlecb(connection, connection->xfered, connection->idlearg) != 0;
            },
    };
    if (!connection->idlecb) wait.progress = nullptr;
    if (tarv::sock_select_ready(wait) != 0) return true;
    if (!wait.error_text.empty() && connection->ctrl) set_response(connection->ctrl, wait.error_text);
    return false;
}

/// Fills an empty buffer; the count received, 0 at the end, -1 after an error.
long fill(ftp_netbuf* connection) {
    if (connection->read_position < connection->buffer.size()) {
        return static_cast<long>(connection->buffer.size() - connection->read_position);
    }
    connection->buffer.clear();
    connection->read_position = 0;
    if (connection->idlecb && connection->handle >= 0) {
        while (!platform::wait_readable(connection->handle, std::chrono::milliseconds(connection->idle_ms))) {
            if (!connection->idlecb(connection, connection->xfered, connection->idlearg)) {
                connection->abandoned = true;
                return 0;
            }
        }
    }
    char block[kFtpBufferSize];
    const long count = connection->receive(block, sizeof block);
    if (count > 0) connection->buffer.assign(block, static_cast<size_t>(count));
    return count;
}

/// A whole line, of which the first `keep` - 1 bytes are kept; `cut` tells that more came.
long read_whole_line(std::string& line, size_t keep, bool& cut, ftp_netbuf* connection) {
    cut = false;
    const long first = ftp_readline(line, keep, connection);
    if (first <= 0 || line.ends_with('\n')) return first;
    std::string rest;
    while (ftp_readline(rest, kFtpBufferSize, connection) > 0) {
        cut = cut || !rest.empty();
        if (rest.ends_with('\n')) break;
    }
    line.resize(std::min(line.size(), keep - 2));  // kept with its newline
    line += '\n';
    return static_cast<long>(line.size());
}

/// Throws away what the server sent unasked, so that it answers no command.
void discard_stale_input(ftp_netbuf* connection) {
    connection->buffer.clear();
    connection->read_position = 0;
    if (connection->handle < 0) return;
    char block[kFtpBufferSize];
    while (platform::has_input(connection->handle) && connection->receive(block, sizeof block) > 0) {
    }
}

bool holds_line_end(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

int refuse_line_end(ftp_netbuf* connection) {
    set_response(connection, "Command holds CR or LF; not sent\n");
    return 0;
}

ftp_netbuf* new_connection(platform::Descriptor socket, FtpDirection dir) {
    auto* connection = new ftp_netbuf;
    connection->handle = socket.release();
    connection->dir = dir;
    const int handle = connection->handle;
    connection->receive = [handle](char* into, size_t room) -> long {
        auto count = platform::receive_some(handle, {into, room});
        if (!count) {
            errno = count.error().number;
            return -1;
        }
        return static_cast<long>(*count);
    };
    return connection;
}

void close_socket(ftp_netbuf* connection) {
    if (connection->handle < 0) return;
    (void)platform::shut_down(connection->handle);
    (void)platform::Descriptor(connection->handle).close();
    connection->handle = -1;
}

void inherit_settings(ftp_netbuf* data, const ftp_netbuf* control) {
    data->idle_ms = control->idle_ms;
    data->idlearg = control->idlearg;
    data->cbbytes = control->cbbytes;
    if (control->idle_ms > 0 || control->cbbytes > 0) data->idlecb = control->idlecb;
}

/// The numbers of a 227 reply: four address bytes and the port's two.
bool parse_passive(const std::string& reply, std::array<unsigned, 6>& numbers) {
    const size_t open = reply.find('(');
    if (open == std::string::npos) return false;
    return std::sscanf(reply.c_str() + open + 1, "%u,%u,%u,%u,%u,%u", &numbers[0], &numbers[1], &numbers[2],
                       &numbers[3], &numbers[4], &numbers[5]) == 6 &&
           numbers[4] < 256 && numbers[5] < 256;
}

/// Passive: the data connection goes to the control connection's peer, at the port of the 227 reply, whatever
/// address the reply names, so that a server cannot point it elsewhere.
ftp_netbuf* open_passive(ftp_netbuf* control) {
    if (!ftp_send_cmd("PASV", '2', control)) return nullptr;
    std::array<unsigned, 6> numbers{};
    if (!parse_passive(control->response, numbers)) return nullptr;
    auto peer = platform::peer_address_of(control->handle);
    if (!peer) {
        report("getpeername", peer.error());
        return nullptr;
    }
    peer->port = static_cast<uint16_t>(numbers[4] * 256 + numbers[5]);
    auto socket = platform::connect_tcp(*peer);
    if (!socket) {
        report("connect", socket.error());
        return nullptr;
    }
    (void)platform::no_linger(socket->number());
    return new_connection(std::move(*socket), kFtpRead);
}

std::optional<platform::Descriptor> open_active(ftp_netbuf* control) {
    auto local = platform::local_address_of(control->handle);
    if (!local) {
        report("getsockname", local.error());
        return std::nullopt;
    }
    auto listener = platform::listen_tcp({local->address, 0}, 1);
    if (!listener) {
        report("bind", listener.error());
        return std::nullopt;
    }
    auto bound = platform::local_address_of(listener->number());
    if (!bound) {
        report("getsockname", bound.error());
        return std::nullopt;
    }
    char command[64];
    std::snprintf(command, sizeof command, "PORT %u,%u,%u,%u,%u,%u", bound->address >> 24, bound->address >> 16 & 255,
                  bound->address >> 8 & 255, bound->address & 255, bound->port >> 8, bound->port & 255);
    if (!ftp_send_cmd(command, '2', control)) return std::nullopt;
    return std::move(*listener);
}

/// Active mode: the server's connection, taken only from the control connection's peer.
bool accept_active(platform::Descriptor& listener, ftp_netbuf* control, ftp_netbuf* data) {
    auto peer = platform::peer_address_of(control->handle);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kActiveWaitMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        std::array<platform::Watch, 2> watches{{{listener.number()}, {control->handle}}};
        auto ready = left.count() > 0 ? platform::wait_for_any(watches, left) : platform::Result<int>(0);
        if (!ready && ready.error().number == EINTR) continue;
        if (!ready) {
            report("select", ready.error());
            return false;
        }
        if (*ready == 0) {
            set_response(control, "timed out waiting for connection");
            return false;
        }
        // the server's connection wins over its reply: a small file and its 226 may both be there already
        if (!watches[0].ready) {
            ftp_readresp('0', control);
            return false;
        }
        platform::SocketAddress from;
        auto accepted = platform::accept_tcp(listener.number(), from);
        if (!accepted) {
            report("accept", accepted.error());
            return false;
        }
        if (!peer || from.address != peer->address) continue;  // a stranger's connection is dropped
        data->handle = accepted->release();
        const int handle = data->handle;
        data->receive = [handle](char* into, size_t room) -> long {
            auto count = platform::receive_some(handle, {into, room});
            return count ? static_cast<long>(*count) : -1;
        };
        return true;
    }
}

void count_bytes(ftp_netbuf* data, size_t count, bool& stop) {
    data->xfered += count;
    if (!data->idlecb || data->cbbytes == 0) return;
    data->xfered1 += count;
    if (data->xfered1 > data->cbbytes) {
        if (!data->idlecb(data, data->xfered, data->idlearg)) stop = true;
        data->xfered1 = 0;
    }
}

}  // namespace

ftp_netbuf::ftp_netbuf() = default;
ftp_netbuf::~ftp_netbuf() = default;

bool ftp_init() {
    network_started = true;
    return true;
}

bool ftp_network_started() {
    return network_started;
}

void ftp_to_ebcdic(char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(kToEbcdic[static_cast<unsigned char>(bytes[i])]);
}

void ftp_from_ebcdic(char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(kFromEbcdic[static_cast<unsigned char>(bytes[i])]);
}

long ftp_readline(std::string& line, size_t size, ftp_netbuf* connection) {
    line.clear();
    if (size < 2) return 0;
    for (;;) {
        const long available = fill(connection);
        if (available < 0) {
            std::fprintf(stderr, "read: %s\n", std::strerror(errno));
            return -1;
        }
        if (available == 0) return line.empty() ? 0 : static_cast<long>(line.size());
        std::string_view rest(connection->buffer);
        rest.remove_prefix(connection->read_position);
        const size_t room = size - 1 - line.size();
        const size_t end = rest.find('\n');
        const size_t take = std::min(end == std::string_view::npos ? rest.size() : end + 1, room);
        line.append(rest.substr(0, take));
        connection->read_position += take;
        if (line.ends_with('\n') || line.size() == size - 1) break;
    }
    if (line.ends_with("\r\n")) line.erase(line.size() - 2, 1);
    return static_cast<long>(line.size());
}

int ftp_readresp(char expected, ftp_netbuf* connection) {
    std::string line;
    bool cut = false;
    if (read_whole_line(line, kFtpResponseSize, cut, connection) <= 0) {
        std::fprintf(stderr, "Control socket read failed: %s\n", errno ? std::strerror(errno) : "end of data");
        return 0;
    }
    bool faulty = cut;
    if (line.size() > 3 && line[3] == '-') {
        const std::string code = line.substr(0, 3) + " ";
        do {
            if (read_whole_line(line, kFtpResponseSize, cut, connection) <= 0) {
                std::fprintf(stderr, "Control socket read failed: %s\n", errno ? std::strerror(errno) : "end of data");
                set_response(connection, line);
                return 0;
            }
        } while (!line.starts_with(code));
        faulty = cut;
    }
    set_response(connection, line);
    // Reply text behind a final reply would answer the next command; a preliminary one is followed by more.
    if (line[0] != '1' && connection->read_position < connection->buffer.size()) {
        faulty = true;
        connection->buffer.clear();
        connection->read_position = 0;
    }
    return !faulty && !line.empty() && line[0] == expected;
}

int ftp_send_cmd(std::string_view command, char expected, ftp_netbuf* connection) {
    if (!connection || connection->dir != kFtpControl) return 0;
    if (holds_line_end(command)) return refuse_line_end(connection);
    if (command.size() + 2 > kFtpCommandLimit) return 0;
    discard_stale_input(connection);
    std::string line(command);
    line += "\r\n";
    if (auto sent = platform::send_all(connection->handle, line); !sent) {
        report("write", sent.error());
        return 0;
    }
    return ftp_readresp(expected, connection);
}

int ftp_connect(const std::string& host, ftp_netbuf** connection) {
    std::string name = host;
    std::optional<uint16_t> port;
    if (const size_t colon = host.find(':'); colon != std::string::npos) {
        name = host.substr(0, colon);
        const std::string service = host.substr(colon + 1);
        if (!service.empty() && service.find_first_not_of("0123456789") == std::string::npos) {
            const long number = std::strtol(service.c_str(), nullptr, 10);
            if (number <= 0 || number > 65535) return 0;
            port = static_cast<uint16_t>(number);
        } else {
            port = platform::tcp_service_port(service);
            if (!port) {
                std::fprintf(stderr, "getservbyname: unknown service %s\n", service.c_str());
                return 0;
            }
        }
    } else {
        port = platform::tcp_service_port("ftp");
        if (!port) {
            std::fprintf(stderr, "getservbyname: unknown service ftp\n");
            return 0;
        }
    }
    std::optional<uint32_t> address = platform::dotted_address(name);
    if (!address) address = platform::address_of_host(name);
    if (!address) {
        std::fprintf(stderr, "gethostbyname: unknown host %s\n", name.c_str());
        return 0;
    }
    auto socket = platform::connect_tcp({*address, *port});
    if (!socket) {
        report("connect", socket.error());
        return 0;
    }
    ftp_netbuf* made = new_connection(std::move(*socket), kFtpControl);
    made->cmode = kFtpPassive;
    if (!ftp_readresp('2', made)) {
        close_socket(made);
        delete made;
        return 0;
    }
    *connection = made;
    return 1;
}

int ftp_login(std::string_view user, std::string_view password, ftp_netbuf* connection) {
    if (!network_started || !connection) return 0;
    if (user.size() + 7 > kFtpLogonLimit || password.size() + 7 > kFtpLogonLimit) return 0;
    if (holds_line_end(user) || holds_line_end(password)) return refuse_line_end(connection);
    if (!ftp_send_cmd("USER " + std::string(user), '3', connection)) {
        return !connection->response.empty() && connection->response[0] == '2';
    }
    return ftp_send_cmd("PASS " + std::string(password), '2', connection);
}

namespace {
int path_command(const char* verb, std::string_view path, ftp_netbuf* connection) {
    return ftp_send_cmd(std::string(verb) + " " + std::string(path), '2', connection);
}
}  // namespace

int ftp_site(std::string_view text, ftp_netbuf* connection) {
    return path_command("SITE", text, connection);
}
int ftp_rcmd(std::string_view text, ftp_netbuf* connection) {
    return path_command("RCMD", text, connection);
}
int ftp_mkdir(std::string_view path, ftp_netbuf* connection) {
    return path_command("MKD", path, connection);
}
int ftp_chdir(std::string_view path, ftp_netbuf* connection) {
    return path_command("CWD", path, connection);
}
int ftp_rmdir(std::string_view path, ftp_netbuf* connection) {
    return path_command("RMD", path, connection);
}
int ftp_delete(std::string_view path, ftp_netbuf* connection) {
    return path_command("DELE", path, connection);
}
int ftp_cdup(ftp_netbuf* connection) {
    return ftp_send_cmd("CDUP", '2', connection);
}

int ftp_chmod(int mode, std::string_view path, ftp_netbuf* connection) {
    if (holds_line_end(path)) return refuse_line_end(connection);
    char octal[16];
    std::snprintf(octal, sizeof octal, "%o ", static_cast<unsigned>(mode));
    if (ftp_send_cmd("SITE chmod " + std::string(octal) + std::string(path), '2', connection)) return 1;
    return ftp_send_cmd("SITE EXEC chmod " + std::string(octal) + std::string(path), '2', connection);
}

int ftp_systype(std::string& type, size_t size, ftp_netbuf* connection) {
    if (!ftp_send_cmd("SYST", '2', connection)) return 0;
    std::string_view reply(connection->response);
    reply.remove_prefix(std::min<size_t>(4, reply.size()));
    type = std::string(reply.substr(0, std::min(reply.find_first_of(" \n"), size - 1)));
    return 1;
}

int ftp_pwd(std::string& path, size_t size, ftp_netbuf* connection) {
    if (!ftp_send_cmd("PWD", '2', connection)) return 0;
    const std::string& reply = connection->response;
    const size_t open = reply.find('"');
    const size_t close = open == std::string::npos ? open : reply.find('"', open + 1);
    if (close == std::string::npos) return 0;
    path = reply.substr(open + 1, std::min(close - open - 1, size - 1));
    return 1;
}

int ftp_size(std::string_view path, uint64_t& size, char mode, ftp_netbuf* connection) {
    if (path.size() + 7 > kFtpQueryLimit) return 0;
    if (!ftp_send_cmd(std::string("TYPE ") + mode, '2', connection)) return 0;
    if (!ftp_send_cmd("SIZE " + std::string(path), '2', connection)) return 0;
    unsigned code;
    unsigned long long bytes;
    if (std::sscanf(connection->response.c_str(), "%u %llu", &code, &bytes) != 2) return 0;
    size = bytes;
    return 1;
}

int ftp_moddate(std::string_view path, std::string& date, size_t size, ftp_netbuf* connection) {
    if (path.size() + 7 > kFtpQueryLimit) return 0;
    if (!ftp_send_cmd("MDTM " + std::string(path), '2', connection)) return 0;
    std::string_view reply(connection->response);
    reply.remove_prefix(std::min<size_t>(4, reply.size()));
    date = std::string(reply.substr(0, size - 1));
    return 1;
}

int ftp_rename(std::string_view old_name, std::string_view new_name, ftp_netbuf* connection) {
    if (holds_line_end(old_name) || holds_line_end(new_name)) return refuse_line_end(connection);
    if (!ftp_send_cmd("RNFR " + std::string(old_name), '3', connection)) return 0;
    return ftp_send_cmd("RNTO " + std::string(new_name), '2', connection);
}

int ftp_access(std::string_view path, int kind, char mode, ftp_netbuf* control, ftp_netbuf** data) {
    static constexpr const char* kVerbs[] = {"", "NLST", "LIST", "RETR", "STOR"};
    if (!control || control->dir != kFtpControl) return 0;
    if (kind < kFtpNameList || kind > kFtpPut) {
        char text[64];
        std::snprintf(text, sizeof text, "Invalid open type %d\n", kind);
        set_response(control, text);
        return 0;
    }
    if ((kind == kFtpGet || kind == kFtpPut) && path.empty()) {
        set_response(control, "Missing path argument for file transfer\n");
        return 0;
    }
    if (holds_line_end(path)) return refuse_line_end(control);
    std::string command = kVerbs[kind];
    if (!path.empty()) command.append(" ").append(path);
    if (command.size() + 2 > kFtpCommandLimit) return 0;
    if (mode != 'A' && mode != 'I') {
        char text[32];
        std::snprintf(text, sizeof text, "Invalid mode %c\n", mode);
        set_response(control, text);
        return 0;
    }
    if (!ftp_send_cmd(std::string("TYPE ") + mode, '2', control)) return 0;
    const FtpDirection dir = kind == kFtpPut ? kFtpWrite : kFtpRead;
    ftp_netbuf* opened = nullptr;
    std::optional<platform::Descriptor> listener;
    if (control->cmode == kFtpPassive) {
        opened = open_passive(control);
        if (!opened) return 0;
    } else {
        listener = open_active(control);
        if (!listener) return 0;
        opened = new ftp_netbuf;
    }
    opened->dir = dir;
    opened->ascii = mode == 'A';
    inherit_settings(opened, control);
    if (!ftp_send_cmd(command, '1', control)) {
        close_socket(opened);
        delete opened;
        return 0;
    }
    opened->ctrl = control;
    control->data = opened;
    if (listener && !accept_active(*listener, control, opened)) {
        control->data = nullptr;
        close_socket(opened);
        delete opened;
        return 0;
    }
    *data = opened;
    return 1;
}

long ftp_read(char* into, size_t room, ftp_netbuf* data) {
    if (!data || data->dir != kFtpRead || room == 0 || data->abandoned) return -1;
    long count;
    if (data->ascii) {
        std::string line;
        count = ftp_readline(line, std::min(room + 1, kFtpBufferSize), data);
        // A wait that was given up is no end of the data: the transfer fails, as in mode "I".
        if (count <= 0 && data->abandoned) return -1;
        if (count > 0) std::memcpy(into, line.data(), line.size());
    } else {
        if (!sock_select_ready(data)) return -1;  // not the end of the data: the transfer fails
        count = data->receive(into, std::min(room, kFtpBufferSize));
        if (count < 0) std::fprintf(stderr, "read: %s\n", std::strerror(errno));
    }
    if (count > 0) {
        bool stop = false;
        count_bytes(data, static_cast<size_t>(count), stop);
        if (stop) {
            data->abandoned = true;
            return 0;
        }
    }
    return count;
}

long ftp_write(const char* from, size_t length, ftp_netbuf* data) {
    if (!data || data->dir != kFtpWrite) return -1;
    std::string converted;
    std::string_view bytes(from, length);
    if (data->ascii) {
        converted.reserve(length + length / 8);
        for (size_t i = 0; i < length; ++i) {
            if (from[i] == '\n' && (i == 0 ? !data->buffer.ends_with('\r') : from[i - 1] != '\r')) converted += '\r';
            converted += from[i];
        }
        data->buffer.assign(length > 0 ? std::string(1, from[length - 1]) : data->buffer);
        bytes = converted;
    }
    if (!sock_select_ready(data)) return -1;
    if (auto sent = platform::send_all(data->handle, bytes); !sent) {
        std::fprintf(stderr, "net_write(1) returned %d, errno = %d\n", -1, sent.error().number);
        return -1;
    }
    bool stop = false;
    count_bytes(data, length, stop);
    return static_cast<long>(length);
}

int ftp_close(ftp_netbuf* connection) {
    if (!connection) return 0;
    if (connection->dir == kFtpControl) {
        if (connection->data) ftp_close(connection->data);
        close_socket(connection);
        delete connection;
        return 1;
    }
    close_socket(connection);
    ftp_netbuf* control = connection->ctrl;
    delete connection;
    if (!control) return 1;
    control->data = nullptr;
    return ftp_readresp('2', control);
}

int ftp_options(int option, intptr_t value, ftp_netbuf* connection) {
    switch (option) {
        case kFtpConnMode:
            if (value != kFtpPassive && value != kFtpActive) return 0;
            connection->cmode = static_cast<int>(value);
            return 1;
        case kFtpCallback: connection->idlecb = reinterpret_cast<FtpCallback>(value); return 1;
        case kFtpIdleTime: connection->idle_ms = value; return 1;
        case kFtpCallbackArg: connection->idlearg = reinterpret_cast<void*>(value); return 1;
        case kFtpCallbackBytes: connection->cbbytes = static_cast<uint64_t>(value); return 1;
        default: return 0;
    }
}

const char* ftp_last_response(const ftp_netbuf* connection) {
    return connection && connection->dir == kFtpControl ? connection->response.c_str() : nullptr;
}

int ftp_quit(ftp_netbuf* connection) {
    if (!connection || connection->dir != kFtpControl) return 0;
    ftp_send_cmd("QUIT", '2', connection);
    return ftp_close(connection);
}

void ftp_set_progress_hook(std::function<void(ftp_netbuf*, uint64_t)> hook) {
    progress_hook = std::move(hook);
}

int ftp_xfer(const std::string& local, std::string_view remote, ftp_netbuf* control, int kind, char mode) {
    FILE* file = kind == kFtpPut ? stdin : stdout;
    if (!local.empty()) {
        file = std::fopen(local.c_str(), kind == kFtpPut ? "rb" : "wb");
        if (!file) {
            set_response(control, std::string(std::strerror(errno)) + "\n");
            return 0;
        }
    }
    const auto close_local = [&] {
        if (local.empty()) return std::fflush(file) == 0;
        return std::fclose(file) == 0;
    };
    ftp_netbuf* data = nullptr;
    if (!ftp_access(remote, kind, mode == '3' ? 'I' : mode, control, &data)) {
        close_local();
        return 0;
    }
    char block[kFtpBufferSize];
    bool good = true;
    if (kind == kFtpPut) {
        size_t count;
        while (good && (count = std::fread(block, 1, sizeof block, file)) > 0) {
            if (mode == '3') ftp_to_ebcdic(block, count);
            const long written = ftp_write(block, count, data);
            if (written != static_cast<long>(count)) {
                std::fprintf(stderr, "short write: passed %llu, wrote %ld\n", static_cast<unsigned long long>(count),
                             written);
                good = false;
            }
            if (progress_hook) progress_hook(data, data->xfered);
        }
        if (std::ferror(file)) good = false;
    } else {
        long count;
        while ((count = ftp_read(block, sizeof block, data)) > 0) {
            if (mode == '3') ftp_from_ebcdic(block, static_cast<size_t>(count));
            if (std::fwrite(block, 1, static_cast<size_t>(count), file) != static_cast<size_t>(count)) {
                std::perror("localfile write");
                good = false;
                break;
            }
            if (progress_hook) progress_hook(data, data->xfered);
        }
        // Data that stopped because a callback gave up is not the whole file.
        if (count < 0 || data->abandoned) good = false;
    }
    if (!close_local()) good = false;
    // The closing reply decides too: a transfer that the server aborted (426) has failed.
    const int closed = ftp_close(data);
    return good && closed;
}

int ftp_nlst(const std::string& local, std::string_view path, ftp_netbuf* connection) {
    return ftp_xfer(local, path, connection, kFtpNameList, 'A');
}
int ftp_dir(const std::string& local, std::string_view path, ftp_netbuf* connection) {
    return ftp_xfer(local, path, connection, kFtpListing, 'A');
}
int ftp_get(const std::string& local, std::string_view path, char mode, ftp_netbuf* connection) {
    return ftp_xfer(local, path, connection, kFtpGet, mode);
}
int ftp_put(const std::string& local, std::string_view path, char mode, ftp_netbuf* connection) {
    return ftp_xfer(local, path, connection, kFtpPut, mode);
}

}  // namespace tarv
