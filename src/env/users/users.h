#pragma once

// Who is running: an account of the operating system, working as a product user whose file admits that account.
// The user's name and settings end up in user_record().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

constexpr size_t kMaxUserName = 8;

/// With `verbose`, these three log why they fail.
bool initOSUserName(bool verbose);
bool initTarvUserName(bool verbose);
/// Both of the above; in the stand-alone modes only the first.
bool al_init_users(bool verbose);

/// Tells that the program has given the settings for starting servers on other hosts. From then on an account's
/// mapping file is also looked for in the remote environment, and the remote-only switch holds while it is read.
void al_note_remote_user_settings();

const std::string& al_os_user_name();
/// $STROVI_USER, else the account's name.
std::string al_boot_user();
/// The first of $QRV_USER, $USER and $QRV_USER_AS_FOUND_BY_SSO.
std::optional<std::string> al_env_user();
bool al_user_found_by_sso();
/// Empty and restore, from the registry if need be, the two variables that name the user.
void al_clear_user_env();
void al_export_user_env();

// Results of al_init_user and al_read_user_file.
constexpr int kUserOk = 0;
constexpr int kUserError = 1;
constexpr int kUserTerminalRefused = 2;
constexpr int kUserOutsideHours = 3;
constexpr int kUserNotValid = 4;

// Flags of al_init_user.
constexpr uint32_t kUserExportName = 1;
constexpr uint32_t kUserAnyAccount = 2;
constexpr uint32_t kUserReadDataLanguages = 4;

/// Loads the default resources and the user's file, and checks that the user may work. Only the first call acts.
int al_init_user(uint32_t flags);
inline int init_vekta_user() {
    return al_init_user(kUserExportName | kUserReadDataLanguages);
}
int al_read_user_file();

bool al_company_authorised(int32_t company);
/// $PACKAGE_COMB and $GETCWD as they were at start-up; empty when not set.
const std::string& al_package_comb();
const std::string& al_start_directory();

constexpr std::string_view kTerminalName = "CON:";
/// An empty list admits every terminal.
bool al_terminal_in_list(std::string_view names);

/// Loads the runtime's own messages in that language, unless they are loaded.
void al_load_al_texts(char language);

/// Whether a name that comes from outside can stand in a file-name template and name only one file.
bool is_plain_file_name(std::string_view name);

}  // namespace tarv
