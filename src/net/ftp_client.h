// A small blocking FTP client (RFC 959): a control connection with line replies, passive or active data connections,
// ASCII and image transfers, and a mode "3" that converts between ISO 8859-1 and EBCDIC (code page 1047 with LF as
// 0x15 and NEL as 0x25) on the way. Functions return 1 for success and 0 for failure; the server's last reply, or
// the client's own text in its place, stays in the connection. Socket errors go to standard error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarv {

struct ftp_netbuf;

/// Called while a connection waits and every `step` bytes: the connection, the bytes so far, the argument; 0 stops.
using FtpCallback = int (*)(ftp_netbuf* connection, uint64_t transferred, void* argument);

inline constexpr size_t kFtpBufferSize = 8192;
inline constexpr size_t kFtpResponseSize = 512;
inline constexpr size_t kFtpCommandLimit = 512;  // a command with its CR LF
inline constexpr size_t kFtpLogonLimit = 64;     // USER and PASS lines
inline constexpr size_t kFtpQueryLimit = 256;    // SIZE and MDTM lines

enum FtpDirection { kFtpControl = 0, kFtpRead = 1, kFtpWrite = 2 };
enum FtpConnectionMode { kFtpPassive = 1, kFtpActive = 2 };
enum FtpKind { kFtpNameList = 1, kFtpListing = 2, kFtpGet = 3, kFtpPut = 4 };
enum FtpOption { kFtpConnMode = 1, kFtpCallback = 2, kFtpIdleTime = 3, kFtpCallbackArg = 4, kFtpCallbackBytes = 5 };

struct ftp_netbuf {
    std::string buffer;  // control and ASCII data connections: what has been received and not yet read
    size_t read_position = 0;
    int handle = -1;
    FtpDirection dir = kFtpControl;
    ftp_netbuf* ctrl = nullptr;  // of a data connection
    ftp_netbuf* data = nullptr;  // the open data connection of a control connection
    bool ascii = false;          // a data connection in mode "A"
    int cmode = kFtpPassive;
    int64_t idle_ms = 0;
    FtpCallback idlecb = nullptr;
    void* idlearg = nullptr;
    uint64_t xfered = 0;
    uint64_t cbbytes = 0;
    uint64_t xfered1 = 0;
    bool abandoned = false;  // the idle callback gave a wait of this connection up: its data is not whole
    std::string response;    // the last reply line, at most 511 bytes, with its newline
    /// Where received bytes come from; the socket unless a test or fuzzer sets it. Returns the count, 0 at the
    /// end, -1 after an error.
    std::function<long(char* into, size_t room)> receive;

    ftp_netbuf();
    ~ftp_netbuf();
};

bool ftp_init();
bool ftp_network_started();

/// "host", "host:port" or "host:service"; makes the connection and reads a "2" greeting.
int ftp_connect(const std::string& host, ftp_netbuf** connection);
int ftp_login(std::string_view user, std::string_view password, ftp_netbuf* connection);
/// Sends the line with CR LF and reads the reply; success when its first digit is `expected`. A line holding CR or
/// LF, or too long, is not sent.
int ftp_send_cmd(std::string_view command, char expected, ftp_netbuf* connection);
int ftp_site(std::string_view text, ftp_netbuf* connection);
int ftp_chmod(int mode, std::string_view path, ftp_netbuf* connection);
int ftp_rcmd(std::string_view text, ftp_netbuf* connection);
int ftp_systype(std::string& type, size_t size, ftp_netbuf* connection);
int ftp_mkdir(std::string_view path, ftp_netbuf* connection);
int ftp_chdir(std::string_view path, ftp_netbuf* connection);
int ftp_rmdir(std::string_view path, ftp_netbuf* connection);
int ftp_delete(std::string_view path, ftp_netbuf* connection);
int ftp_cdup(ftp_netbuf* connection);
int ftp_pwd(std::string& path, size_t size, ftp_netbuf* connection);
int ftp_size(std::string_view path, uint64_t& size, char mode, ftp_netbuf* connection);
int ftp_moddate(std::string_view path, std::string& date, size_t size, ftp_netbuf* connection);
int ftp_rename(std::string_view old_name, std::string_view new_name, ftp_netbuf* connection);

/// Kinds of FtpKind; an empty local name is standard input or output. Mode "A", "I" or "3".
int ftp_xfer(const std::string& local, std::string_view remote, ftp_netbuf* control, int kind, char mode);
int ftp_nlst(const std::string& local, std::string_view path, ftp_netbuf* connection);
int ftp_dir(const std::string& local, std::string_view path, ftp_netbuf* connection);
int ftp_get(const std::string& local, std::string_view path, char mode, ftp_netbuf* connection);
int ftp_put(const std::string& local, std::string_view path, char mode, ftp_netbuf* connection);

int ftp_access(std::string_view path, int kind, char mode, ftp_netbuf* control, ftp_netbuf** data);
/// The count of bytes, 0 at the end, -1 after an error.
long ftp_read(char* into, size_t room, ftp_netbuf* data);
long ftp_write(const char* from, size_t length, ftp_netbuf* data);
/// A data connection: closes it and reads the closing reply, which must begin with "2".
int ftp_close(ftp_netbuf* connection);

int ftp_options(int option, intptr_t value, ftp_netbuf* connection);
/// Null for a data connection.
const char* ftp_last_response(const ftp_netbuf* connection);
int ftp_quit(ftp_netbuf* connection);

/// Called after every block of a file transfer, when set.
void ftp_set_progress_hook(std::function<void(ftp_netbuf* connection, uint64_t transferred)> hook);

// The pieces that a test or the fuzzer drives without a peer.

/// Reads one line with its LF (CR LF becomes LF), at most `size` - 1 bytes of it.
long ftp_readline(std::string& line, size_t size, ftp_netbuf* connection);
/// Reads a whole reply into the last response; success when its first digit is `expected`. A reply line longer than
/// the response buffer, or more reply text behind the reply, fails it, and is used up.
int ftp_readresp(char expected, ftp_netbuf* connection);

void ftp_to_ebcdic(char* bytes, size_t length);
void ftp_from_ebcdic(char* bytes, size_t length);

}  // namespace tarv
