// How every logon of the login daemon ends: a user let in by PAM, for whom exactly one program is started, the boot
// program of the environment that the client named, with the connection as its standard input and output.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "env/settings/environment_block.h"
#include "platform/logon.h"
#include "programs/valmord/request.h"

namespace tarv {

/// The PAM service of every logon.
inline constexpr const char* kLogonService = "valmord";

/// Logs `user` on with the deciphered `stored` password when there is one, else with `plain`, in the turn of the
/// client's `peer` address when there is one (see LogonTurn). A name user@DOMAIN becomes DOMAIN\user, which is shown
/// with its domain and given to PAM as it stands. False, after logging and the failure delay, when the logon failed,
/// and at once when it was held back unchecked.
bool CheckUserInfo(const std::string& user, const std::string& stored, const std::string& plain,
                   std::unique_ptr<platform::PamLogon>& token, std::optional<uint32_t> peer);

/// The turn of one logon by password: a client that guesses passwords gets few answers a second, however many
/// connections it opens from its address. A failure is answered after the failure delay; for a while after it, the
/// logons of that address are checked at most two at a time, and one beyond that is refused unchecked. Without an
/// address, as for a logon that no client asked for, only the delay holds. Only the connection's own thread waits.
class LogonTurn {
public:
    LogonTurn(std::optional<uint32_t> peer, const std::string& user);
    LogonTurn(const LogonTurn&) = delete;
    LogonTurn& operator=(const LogonTurn&) = delete;
    ~LogonTurn();

    /// Whether the logon may not be checked: the address has too many under way. That is logged, at a bounded rate.
    bool held_back() const { return held_back_; }
    /// The pause after a failed logon, before the client hears of it.
    void failed();

private:
    std::optional<uint32_t> peer_;
    bool held_back_ = false;
};

/// The number of peer addresses whose logons are paced now.
size_t logind_paced_addresses();

/// Takes this daemon's own HOME out of `block`, where the block has it: it is not the user's.
void logind_drop_own_home(EnvironmentBlock& block);

/// The directory that a program of `account` starts in: HOMEDIR/ACCOUNT, HOME, the account's home, QRV_TMP, the
/// environment's tmp, the system's temporary directory, the first that is a directory; else the root itself.
std::string logind_working_directory(const EnvironmentBlock& block, const platform::Account& account,
                                     const std::string& root);

/// For a client whose identity the protocol has proven (SSPI, the local socket): the account check of `account`
/// alone. The request's user becomes the account's name. 0, or PAM's code.
int DoUnifiedLogon(logind_request& request, const std::string& account);

/// Nothing to make on this system: programs are started without a window station or desktop.
bool CreateTarvWinStation(int desktop_heap_kb);

/// The processors of the machine, which the daemon reads at its start and keeps to the first of them. Every start
/// gives them back to the daemon first (a started program takes the daemon's), when there is more than one.
void logind_set_machine_processors(uint64_t mask);

/// Starts the boot program of the request's command as the request's user, in a session of its own, and drops the
/// token. With `suspended` it is held until a byte is written to request.main_thread, and failures are answered to
/// the client. 0, or an error number.
int ExecuteCommand(logind_request& request, bool suspended);

/// Lets a held boot program run.
/// Lets a held boot program run: whether it was told to.
bool logind_resume(logind_request& request);

/// The parts of a command ENVIRONMENT/bin/strovi ARGUMENTS; nothing when "strovi" is missing.
struct CommandParts {
    std::string environment;  // empty: the command names none
    std::string arguments;    // from the first blank after the boot program's name on
};
std::optional<CommandParts> split_command(const std::string& command);

/// Whether a client may pass these arguments to the boot program: "-d" only, and "-s -a USER" at the end when a
/// sign-on found that product user.
bool arguments_allowed(const std::string& arguments, const std::string& sign_on_user);

}  // namespace tarv
