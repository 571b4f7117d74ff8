/*
 * Gives 4GL programs FTP sessions under small connection numbers. A number belongs to one process
 * and leads through that process's slots to an entry in a session table shared by all processes.
 * ftp.connect fills both places, the other built-ins look the session up again on each call, and
 * ftp.quit or the end of the process empties both. Commands and transfers pass their outcome
 * through one helper that gives 0 or the failure code of that built-in. Failures reach the program
 * as return values.
 */
#include "builtins/ftp/ftp_builtins.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "env/files/file_names.h"
#include "env/log/log.h"
#include "env/users/password.h"
#include "net/ftp_client.h"
#include "vm/builtin.h"

namespace tarv::builtins {
namespace {

constexpr int kSessionCount = 25;
constexpr int kConnectionsPerProcess = 5;
constexpr int32_t kNoConnection = -1;
constexpr int32_t kNoLocalFile = -3;
constexpr size_t kDecipheredRoom = 65;

/// The control connections of all processes.
std::array<ftp_netbuf*, kSessionCount>& sessions() {
    // Starts with null pointers; a null entry is a free session.
    static std::array<ftp_netbuf*, kSessionCount> table{};
    return table;
}

// Set once ftp.init succeeds. ftp.login also accepts a network that was started in another way.
bool init_done = false;

// Declared ahead because the destructor below needs it, while its definition is shared with
// ftp.quit.
int release_connection(std::array<uint8_t, kConnectionsPerProcess>& slots, int32_t number);

/// Connection number n names session slots[n] - 1; 0 is free. Ending the process quits its sessions.
class FtpConnections : public ProcessExtension {
public:
    // Names the clean-up group in which this extension of the process is released.
    static constexpr CleanUp kCleanUp = CleanUp::kConnections;

    // The results are ignored: the process is ending, and a session that cannot be released does
    // not keep the others from being tried.
    ~FtpConnections() override {
        for (int32_t number = 0; number < kConnectionsPerProcess; ++number)
            if (slots[number] != 0) release_connection(slots, number);
    }

    // One byte is enough, as the highest value stored is kSessionCount, 25.
    std::array<uint8_t, kConnectionsPerProcess> slots{};
};

// Returns 0 when both tables were cleared, -1 for a number that is out of range or free, 17 when
// the slot holds no control connection, and 18 when an entry was already empty after the quit.
int release_connection(std::array<uint8_t, kConnectionsPerProcess>& slots, int32_t number) {
    if (number < 0 || number >= kConnectionsPerProcess) return -1;
    const int slot = slots[number];
    if (slot < 1 || slot > kSessionCount) return -1;
    // Slots are stored one higher than their index, so a 4 in `slots` means sessions()[3].
    ftp_netbuf* session = sessions()[slot - 1];
    if (!session || session->dir != kFtpControl) return 17;
    // Sent while both entries are still filled, so the session and its number do not look free to
    // ftp.connect during the wait.
    ftp_quit(session);
    // the reply is awaited with the idle callback, which may run other code meanwhile
    if (!std::exchange(sessions()[slot - 1], nullptr)) {
        log_mesg("release_connection", 0,
                 "Corrupt administration in vekta. Ftp node (node=%d) not in use, which is not expected.", slot - 1);
        return 18;
    }
    // Same test for the process's own entry: exchange clears it and shows whether it was still
    // taken. The session entry has been cleared by now, also when this returns 18.
    if (std::exchange(slots[number], 0) == 0) {
        log_mesg("release_connection", 0,
                 "Corrupt administration in vekta. Ftp connection (connection=%d) not in use, which is not expected.",
                 number);
        return 18;
    }
    return 0;
}

/// The session of a connection number of the calling process; null for none.
ftp_netbuf* session_of(BuiltinCall& call, int index) {
    const int32_t number = call.long_arg(index);
    if (number < 0 || number >= kConnectionsPerProcess) return nullptr;
    const int slot = call.process().extension<FtpConnections>().slots[number];
    // A free number holds 0 and fails the lower bound, so it gives null just like a number out of
    // range.
    return slot >= 1 && slot <= kSessionCount ? sessions()[slot - 1] : nullptr;
}

// Turns the truth of an operation into the return code: 0 when done, else the code given by the
// caller.
BuiltinResult status(BuiltinCall& call, bool done, int32_t failure) {
    return call.return_long(done ? 0 : failure);
}

BuiltinResult init(BuiltinCall& call) {
    if (!ftp_init()) {
        std::fprintf(stderr, "Network failed to start: %d\n", 0);
        return call.return_long(1);
    }
    init_done = true;
    return call.return_long(0);
}

BuiltinResult connect(BuiltinCall& call) {
    // Room in both tables is sought before anything is opened, so no connection is made that could
    // not be recorded.
    auto& table = sessions();
    int slot = 0;
    while (slot < kSessionCount && table[slot]) ++slot;
    if (slot == kSessionCount) {
        log_mesg("findfree_ctrlnode", 0, "Maximum number (%d) of ftp connections exceeded", kSessionCount);
        return call.return_long(3);
    }
    auto& slots = call.process().extension<FtpConnections>().slots;
    int number = 0;
    while (number < kConnectionsPerProcess && slots[number] != 0) ++number;
    if (number == kConnectionsPerProcess) {
        log_mesg("findfree_ftpconnection", 0, "Maximum number (%d) of ftp connections per process",
                 kConnectionsPerProcess);
        return call.return_long(3);
    }
    ftp_netbuf* session = nullptr;
    // A failed connect leaves both tables and the caller's variable as they were. It shares code 3
    // with the two full tables; only those write a log line here.
    if (!ftp_connect(std::string(call.string_arg(0)), &session)) return call.return_long(3);
    table[slot] = session;
    // One is added because 0 marks a free number: session 0 is stored as 1, session 24 as 25.
    slots[number] = static_cast<uint8_t>(slot + 1);
    // The number goes out through the `conn` argument, since the return value carries the status.
    call.put_long(1, number);
    return call.return_long(0);
}

BuiltinResult login(BuiltinCall& call) {
    ftp_netbuf* session = session_of(call, 2);
    if (!session) return call.return_long(kNoConnection);
    // Comes after the connection test, so a bad number gives -1 even when the network is down.
    if (!init_done && !ftp_network_started()) return call.return_long(2);
    std::string password(call.string_arg(1));
    // The flags are optional, hence the count first. Only the lowest bit is looked at: 1 and 3
    // both mean an enciphered password, 2 does not.
    if (call.argc() >= 4 && (call.long_arg(3) & 1)) {
        CipherResult deciphered = user_pwd_decrypt(call.stripped_arg(1), kCryptPlain, kDecipheredRoom);
        // When deciphering fails, no logon is tried.
        if (!deciphered) return call.return_long(2);
        password = deciphered.text;
    }
    return status(call, ftp_login(call.string_arg(0), password, session), 2);
}

BuiltinResult quit(BuiltinCall& call) {
    auto& slots = call.process().extension<FtpConnections>().slots;
    return call.return_long(release_connection(slots, call.long_arg(0)));
}

// Leaves both tables untouched; a session is given back by ftp.quit or by the end of the process.
BuiltinResult close(BuiltinCall& call) {
    return call.return_long(0);
}

/// A command built-in: the connection, then the command, which is not sent when it would not fit.
template <int32_t kFailure>
BuiltinResult command_status(BuiltinCall& call, int conn_index, const std::function<int(ftp_netbuf*)>& send) {
    // The lookup comes first, so `send` is given a session that exists and a bad number gives -1
    // instead of kFailure.
    ftp_netbuf* session = session_of(call, conn_index);
    if (!session) return call.return_long(kNoConnection);
    return status(call, send(session), kFailure);
}

bool fits(std::string_view verb, std::string_view argument) {
    // The verb is passed with its trailing blank, and the 2 is for the CR LF that ends an FTP
    // command. "SITE " with 10 characters of text needs 5 + 10 + 2 = 17.
    return verb.size() + argument.size() + 2 <= kFtpCommandLimit;
}

BuiltinResult command(BuiltinCall& call) {
    const std::string line(call.string_arg(0));
    // The '2' is the first digit that the reply must have to count as success.
    return command_status<4>(call, 1, [&](ftp_netbuf* s) { return ftp_send_cmd(line, '2', s); });
}

BuiltinResult site(BuiltinCall& call) {
    const std::string text(call.string_arg(0));
    // The test stands left of &&, so text that is too long is not sent and ends as failure 5.
    return command_status<5>(call, 1, [&](ftp_netbuf* s) { return fits("SITE ", text) && ftp_site(text, s); });
}

BuiltinResult chmod(BuiltinCall& call) {
    const int32_t mode = call.long_arg(0);
    const std::string path(call.string_arg(1));
    return command_status<6>(call, 2, [&](ftp_netbuf* s) {
        // The longer EXEC line decides the fit, so that neither of the two lines sent is ever cut.
        return !path.empty() && fits("SITE EXEC chmod 0000000000 ", path) && ftp_chmod(mode, path, s);
    });
}

// One body for four built-ins that send a single path. path_command<7, ftp_mkdir, false> returns 7
// for an empty path, for one that does not fit and for a failed ftp_mkdir. With kEmptyAllowed, as
// for ftp.del, the empty path is left to kSend.
template <int32_t kFailure, int (*kSend)(std::string_view, ftp_netbuf*), bool kEmptyAllowed>
BuiltinResult path_command(BuiltinCall& call) {
    const std::string path(call.string_arg(0));
    return command_status<kFailure>(call, 1, [&](ftp_netbuf* s) {
        return (kEmptyAllowed || !path.empty()) && fits("RMD ", path) && kSend(path, s);
    });
}

BuiltinResult rename(BuiltinCall& call) {
    const std::string from(call.string_arg(0)), to(call.string_arg(1));
    // Both names are measured before the first command goes out, so a long new name cannot leave
    // an RNFR without its RNTO.
    return command_status<15>(
        call, 2, [&](ftp_netbuf* s) { return fits("RNFR ", from) && fits("RNTO ", to) && ftp_rename(from, to, s); });
}

template <int32_t kFailure, int kKind>
BuiltinResult transfer(BuiltinCall& call) {
    // ftp.get and ftp.put have a mode as third argument, which moves the connection from position
    // 2 to 3.
    const bool with_mode = kKind == kFtpGet || kKind == kFtpPut;
    ftp_netbuf* session = session_of(call, with_mode ? 3 : 2);
    if (!session) return call.return_long(kNoConnection);
    const std::string local_name(call.string_arg(0));
    if (local_name.empty()) return call.return_long(kNoLocalFile);
    // Only the local name has its variables expanded; the remote one goes to the server side as
    // given. A name that cannot be expanded, or expands to nothing, gives -3 before any transfer
    // starts.
    std::optional<std::string> local = al_expand_path_vars(local_name);
    if (!local || local->empty()) return call.return_long(kNoLocalFile);
    const std::string remote(call.string_arg(1));
    // The mode arrives as a character code in a long, 65 for 'A'. Name lists and listings have no
    // such argument and go as 'A'.
    const char mode = with_mode ? static_cast<char>(call.long_arg(2)) : 'A';
    return status(call, ftp_xfer(*local, remote, session, kKind, mode), kFailure);
}

BuiltinResult last_response(BuiltinCall& call) {
    const int32_t number = call.long_arg(0);
    // Does its own lookup, because session_of gives null both for a bad number and for an empty
    // session entry, and these are told apart here as -1 and -2.
    if (number < 0 || number >= kConnectionsPerProcess) return call.return_long(kNoConnection);
    const int slot = call.process().extension<FtpConnections>().slots[number];
    if (slot == 0) return call.return_long(kNoConnection);
    const char* text = slot <= kSessionCount ? ftp_last_response(sessions()[slot - 1]) : nullptr;
    // The text is written on -2 as well, as an empty string, so an old reply does not stay in the
    // variable. On -1 it is left alone.
    call.put_string(1, text ? text : "");
    return call.return_long(text ? 0 : -2);
}

// The argument positions used in the functions above count the parameters of these signatures from
// 0: in ftp.login the connection is 2 and the flags are 3. Changing a signature means changing
// those positions too.
constexpr builtin_entry kRows[] = {
    {"ftp.init", init, "long ()", "Starts the network for FTP; 0, or 1 when it does not start."},
    {"ftp.connect", connect, "long (const string host(), ref long conn)",
     "Opens an FTP session to host[:port or service] and writes its connection number (0 to 4); 0, or 3 when there "
     "is no free session or the server cannot be reached."},
    {"ftp.login", login, "long (const string user(), const string password(), long conn, [long flags])",
     "Logs on with USER and PASS (flag 1: the password is enciphered); 0, 2 on failure, -1 for a bad connection."},
    {"ftp.quit", quit, "long (long conn)", "Sends QUIT and closes the session; 0, 17 or 18, -1 for a bad connection."},
    {"ftp.close", close, "long (long conn)", "Does nothing, and returns 0."},
    {"ftp.command", command, "long (const string command(), long conn)",
     "Sends a command line; 0 on a 2 reply, else 4; a line with CR or LF is not sent."},
    {"ftp.site", site, "long (const string command(), long conn)", "Sends SITE and the text; 0 on a 2 reply, else 5."},
    {"ftp.chmod", chmod, "long (long mode, const string path(), long conn)",
     "Changes a remote file's mode (SITE chmod, else SITE EXEC chmod); 0, else 6."},
    {"ftp.mkdir", path_command<7, ftp_mkdir, false>, "long (const string path(), long conn)",
     "Makes a remote directory (MKD); 0, else 7."},
    {"ftp.chdir", path_command<9, ftp_chdir, false>, "long (const string path(), long conn)",
     "Changes the remote directory (CWD); 0, else 9."},
    {"ftp.rmdir", path_command<8, ftp_rmdir, false>, "long (const string path(), long conn)",
     "Removes a remote directory (RMD); 0, else 8."},
    {"ftp.del", path_command<14, ftp_delete, true>, "long (const string path(), long conn)",
     "Deletes a remote file (DELE); 0, else 14."},
    {"ftp.rename", rename, "long (const string from(), const string to(), long conn)",
     "Renames a remote file (RNFR, RNTO); 0, else 15."},
    {"ftp.nlst", transfer<10, kFtpNameList>, "long (const string local(), const string path(), long conn)",
     "Writes the names of a remote directory into a local file; 0, 10 on failure, -3 for a bad local name."},
    {"ftp.dir", transfer<11, kFtpListing>, "long (const string local(), const string path(), long conn)",
     "Writes the long listing of a remote directory into a local file; 0, 11, or -3."},
    {"ftp.get", transfer<12, kFtpGet>, "long (const string local(), const string remote(), long mode, long conn)",
     "Downloads a remote file in mode A, I or 3 (EBCDIC); 0, 12 when the transfer or its closing reply fails, or "
     "-3."},
    {"ftp.put", transfer<13, kFtpPut>, "long (const string local(), const string remote(), long mode, long conn)",
     "Uploads a local file in mode A, I or 3 (EBCDIC); 0, 13, or -3."},
    {"ftp.last.response", last_response, "long (long conn, ref string text())",
     "The session's last reply line; 0, -2 when there is no control connection, -1 for a bad connection."},
};

}  // namespace

BuiltinFamily ftp_builtins() {
    return {"ftp", kRows};
}

}  // namespace tarv::builtins
