#include "builtins/ciphers/password_check.h"

#include <array>
#include <random>
#include <unordered_map>

#include "env/log/log.h"
#include "ipc/login_client.h"
#include "ipc/login_reply.h"
#include "ipc/login_request.h"
#include "ipc/server_start.h"
#include "ipc/sock_client.h"
#include "util/nettle_library.h"
#include "util/strings.h"

namespace tarv::builtins {
namespace {

constexpr size_t kCacheBuckets = 211;
constexpr size_t kReplyRoom = 256;  // the text that is kept and logged, with its NUL
constexpr const char* kArea = "bis_verify_user_pwd";

using Digest = std::array<uint8_t, SHA256_DIGEST_SIZE>;

/// The passwords that the daemon accepted, by user. Only a salted digest of each is kept, so that the runtime's memory
/// does not hold them.
class VerifiedPasswords {
public:
    VerifiedPasswords() : entries_(kCacheBuckets) {
        std::random_device source;
        for (uint8_t& byte : salt_) byte = static_cast<uint8_t>(source());
    }

    /// Whether `password` is the one accepted for `user`; another one is forgotten.
    bool accepted(const std::string& user, const std::string& password) {
        const auto entry = entries_.find(user);
        if (entry == entries_.end()) return false;
        if (entry->second == digest(password)) return true;
        entries_.erase(entry);
        return false;
    }
    void add(const std::string& user, const std::string& password) { entries_[user] = digest(password); }

private:
    Digest digest(const std::string& password) const {
        sha256_ctx state;
        nettle_library().start_sha256(&state);
        nettle_library().add_to_sha256(&state, salt_.size(), salt_.data());
        nettle_library().add_to_sha256(&state, password.size(), reinterpret_cast<const uint8_t*>(password.data()));
        Digest result;
        nettle_library().finish_sha256(&state, result.size(), result.data());
        return result;
    }

    std::array<uint8_t, 16> salt_{};
    std::unordered_map<std::string, Digest> entries_;
};

VerifiedPasswords& verified() {
    static VerifiedPasswords kept;
    return kept;
}

struct Answer {
    bool reached = false;
    int16_t status = kLoginFailed;
    std::string text;
};

/// One verify request to the daemon on this machine.
Answer ask_daemon(const std::string& user, const std::string& password) {
    Answer answer;
    const int port = bl_daemon_port(LoginProtocolId::login, 0);
    std::string host = "localhost";
    platform::Descriptor socket = ConnectSocket(host, nullptr, port, 0, kNoTimeout);
    if (!socket) {
        answer.text = formatted("Could not setup socket connection to port: %d", port);
        return answer;
    }
    bl_connection connection;
    connection.socket = socket.number();
    if (bl_send_login_request(connection, user, password, kLoginVerify, "") < 0) {
        answer.text = "Could not send request block";
        return answer;
    }
    int16_t version = 0;
    if (bl_recv_short(connection, version) < 0 ||
        bl_recv_reply(connection, answer.status, answer.text, kMaxReplyText + 1, version) < 0) {
        answer.status = kLoginFailed;
        answer.text = "Could not recv response block";
        return answer;
    }
    answer.reached = true;
    return answer;
}

}  // namespace

int32_t bis_verify_user_pwd(const std::string& user, const std::string& password) {
    VerifiedPasswords& cache = verified();
    if (cache.accepted(user, password)) return 1;
    if (!bl_encrypt_default(password)) return -1;

    bl_set_last_message("");
    const Answer answer = ask_daemon(user, password);
    if (answer.reached && answer.status == kLoginSucceeded) {
        cache.add(user, password);
        return 1;
    }
    ipc_set_error_class(answer.reached && answer.status == kLoginRefused ? IpcErrorClass::remote_start
                                                                         : IpcErrorClass::unknown_host);
    const std::string text = answer.text.substr(0, kReplyRoom - 1);
    bl_set_last_message(text);
    log_mesg(kArea, 0, "Call to TarvLogin failed: %s", text.c_str());
    return 0;
}

}  // namespace tarv::builtins
