#include "env/users/users.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/log/log_conversion.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"
#include "env/system/startup.h"
#include "env/texts/data_languages.h"
#include "env/texts/message_texts.h"
#include "env/time/dates.h"
#include "env/time/time_zone.h"
#include "env/users/user_record.h"
#include "platform/process.h"
#include "util/latin1.h"
#include "util/process_state.h"
#include "util/strings.h"
#include "util/words.h"

namespace tarv {
namespace {

struct Identity {
    std::string account;
    std::string product_user;
    std::string mapped_user;  // the resource tarvuser
    std::string package_comb, company, start_directory;
    bool started = false;
    bool remote_settings = false;
    char text_language = 0;
};

Identity& identity() {
    static Identity& instance = forgettable(*new Identity);
    return instance;
}

void register_mapping_resources() {
    // Never destroyed, as a registered table must be: exit handlers still read it.
    static std::vector<al_resource>& table = *new std::vector<al_resource>{
        {.name = "tarvuser",
         .value = &identity().mapped_user,
         .default_text = "",
         .flags = kResourceNoUnescape,
         .max_length = 20},
        {"high_ascii_tolerance", &user_record().high_ascii_tolerance, "-1", kResourceFromEnv},
    };
    ldres_register_table(table);
}

/// The product user that the account's mapping file names, if there is one.
std::string mapped_user(const std::string& account, bool verbose) {
    const std::string file = "lib/user/c/c" + account;
    const bool remote = identity().remote_settings;
    if (!is_plain_file_name(account) ||
        !al_qrv_path_list(file, "rt", remote ? PathList::kEverywhere : PathList::kLocalOnly))
        return {};
    if (remote) {
        ldres_load_allow_undefined(file);
    } else {
        const bool remote_only = al_set_remote_only(false);
        ldres_load_allow_undefined(file);
        al_set_remote_only(remote_only);
    }
    if (identity().mapped_user.empty() && verbose) {
        log_mesg("initTarvUserName", 0, "tarvuser resource not found in resource file '%s'", file.c_str());
    }
    return identity().mapped_user;
}

void read_startup_settings() {
    identity().start_directory = al_getenv("GETCWD").value_or("").substr(0, 255);
    identity().package_comb = al_getenv("PACKAGE_COMB").value_or("").substr(0, 15);
    identity().company = al_getenv("QRV_COMPNR").value_or("").substr(0, 3);
}

void set_creation_mask() {
    constexpr uint32_t kClosedToOthers = 06;
    const auto octal = [](const char* name, const char* fallback) {
        return static_cast<uint32_t>(ldres_to_integer(al_getenv_nonempty(name).value_or(fallback), kResourceOctal));
    };
    const uint32_t mask = octal("BMASK", "6");
    const uint32_t inherited = platform::set_file_creation_mask(mask);
    if (octal("USE_BMASK_AS_ABSOLUTE", "0") == 0) platform::set_file_creation_mask(inherited | mask | kClosedToOthers);
}

bool load_user_file(const std::string& user) {
    for (const std::string& file : {"lib/user/u/u" + user, "lib/user/u" + user}) {
        if (!is_plain_file_name(user) || !al_qrv_path_list(file)) continue;
        ldres_load_allow_undefined(file);
        return true;
    }
    log_mesg("user", 0, "User file for user '%s' does not exist. Last searched location '%s'", user.c_str(),
             sopen_last_name().c_str());
    return false;
}

void derive_date_formats(UserRecord& user) {
    const std::string groups = padded(user.dateformat, 6);
    std::vector<std::string> short_fields, long_fields;
    for (const char letter : {groups[0], groups[2], groups[4]}) {
        short_fields.emplace_back(2, letter);
        long_fields.emplace_back(letter == 'Y' ? 4 : 2, letter);
    }
    user.short_date_format = join(short_fields, {&user.datesep, 1});
    user.long_date_digits = join(long_fields, "");
    user.long_date_format = join(long_fields, {&user.datesep, 1});
}

bool within_working_hours(const UserRecord& user) {
    const std::tm now = al_getdate();
    const int time = now.tm_hour * 100 + now.tm_min;
    if (user.starttime < user.endtime) return time >= user.starttime && time <= user.endtime;
    return time >= user.starttime || time <= user.endtime;
}

bool apply_overrides(UserRecord& user) {
    if (!identity().package_comb.empty()) user.pacc = identity().package_comb.substr(0, 8);
    if (identity().company.empty()) return true;
    user.compnr = static_cast<int16_t>(ldres_to_integer(identity().company, 0));
    if (user.compnr >= 0 && user.compnr < kCompanyCount) return true;
    log_mesg("user", 0, "Invalid QRV_COMPNR = %d", user.compnr);
    return false;
}

bool choose_data_language() {
    if (user_record().datalang.empty() || !al_data_langs_used()) return true;
    const std::string code = normalized_language_code(user_record().datalang);
    if (al_set_data_lang(code)) return true;
    log_mesg("user", 0, "data language [%s] not found or not fully available", code.c_str());
    return false;
}

/// A list of kMaxAccountWords words or more, or of kMaxAccountList characters or more, counts as no list at all.
constexpr size_t kMaxAccountWords = 255;
constexpr size_t kMaxAccountList = 1032;

bool account_is_admitted() {
    const std::string& list = user_record().unixuser;
    if (identity().account.empty() || list.size() >= kMaxAccountList) return false;
    const std::vector<std::string_view> accounts = al_split_words(list, ":;,", " \t");
    return accounts.size() < kMaxAccountWords && std::ranges::count(accounts, identity().account) != 0;
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != ".." && name.find_first_of("/\\;!$") == name.npos;
}

bool initOSUserName(bool verbose) {
    if (!identity().account.empty()) return true;
    if (const auto account = platform::current_account()) {
        identity().account = account->name;
        return true;
    }
    if (verbose) log_mesg("initOSUserName", 0, "Getting OS user failed");
    return false;
}

bool initTarvUserName(bool verbose) {
    register_mapping_resources();
    std::string name = al_env_user().value_or("");
    if (name.empty()) name = mapped_user(al_boot_user(), verbose);
    if (name.empty()) name = latin1_lower_case(al_boot_user());

    if (name.size() <= kMaxUserName) {
        identity().product_user = name;
        return true;
    }
    if (verbose) {
        log_mesg("initTarvUserName", 0,
                 "Current user '%s' is not a valid Tarv user: name is too long (exceeds %zu characters)", name.c_str(),
                 kMaxUserName);
    }
    return false;
}

void al_note_remote_user_settings() {
    identity().remote_settings = true;
}

bool al_init_users(bool verbose) {
    if (!initOSUserName(verbose)) return false;
    if (al_standalone()) return true;
    if (!initTarvUserName(verbose)) return false;
    user_record().name = identity().product_user;
    return true;
}

const std::string& al_os_user_name() {
    initOSUserName(false);
    return identity().account;
}

std::string al_boot_user() {
    return al_getenv_nonempty("STROVI_USER").value_or(al_os_user_name());
}

std::optional<std::string> al_env_user() {
    for (const char* variable : {"QRV_USER", "USER", "QRV_USER_AS_FOUND_BY_SSO"}) {
        if (auto name = al_getenv_nonempty(variable)) return name;
    }
    return std::nullopt;
}

bool al_user_found_by_sso() {
    // A 0 is remembered, until the process is pointed at another environment.
    static bool& missed = forgettable(*new bool(false));
    if (missed) return false;
    missed = !al_getenv_nonempty("QRV_USER_AS_FOUND_BY_SSO");
    return !missed;
}

void al_clear_user_env() {
    for (const char* variable : {"USER", "QRV_USER"}) {
        if (al_getenv(variable)) al_setenv(variable, "");
    }
}

void al_export_user_env() {
    for (const char* variable : {"USER", "QRV_USER"}) {
        const std::string name = al_getenv_ex(variable, true).value_or("");
        if (!name.empty()) al_setenv(variable, name);
    }
}

int al_init_user(uint32_t flags) {
    if (std::exchange(identity().started, true) && !al_standalone_mode1()) return kUserOk;
    if (identity().product_user.empty()) al_init_users(true);
    read_startup_settings();
    user_record().terminal = kTerminalName;
    set_creation_mask();
    al_setenv("USERNAME", al_os_user_name());
    al_setenv("LOGNAME", al_os_user_name());
    ldres_load_defaults();
    if (!al_getenv("TARV_SCM_GRP")) al_setenv("TARV_SCM_GRP", identity().product_user);

    if (flags & kUserReadDataLanguages) al_read_data_langs();
    const int result = al_read_user_file();
    if ((flags & kUserReadDataLanguages) && !choose_data_language()) return kUserError;
    if (al_available_lang_count() > 0 && !al_text_is_unicode()) {
        log_mesg("user", 0, "Using multiple data languages requires Unicode mode");
        return kUserError;
    }

    if (flags & kUserAnyAccount) {
        if (result == kUserNotValid) log_mesg("user", 0, "Current user is not a valid Tarv user.\n");
        return result;
    }
    if (flags & kUserExportName) al_setenv("USER", identity().product_user);
    return account_is_admitted() ? result : kUserNotValid;
}

int al_read_user_file() {
    UserRecord& user = user_record();
    if (al_standalone()) return kUserOk;
    user.name = identity().product_user;
    if (!al_program_name_known()) {
        log_mesg("user", 0, "Program error: progname unknown");
        return kUserError;
    }
    if (!load_user_file(user.name)) return kUserNotValid;

    derive_date_formats(user);
    tz_set_zone_name(user.timezone);
    user.terminal = kTerminalName;
    if (user.usertype != 'S' && !user.termauth) return kUserTerminalRefused;
    if (user.usertype != 'S' && !within_working_hours(user)) return kUserOutsideHours;
    return apply_overrides(user) ? kUserOk : kUserError;
}

bool al_company_authorised(int32_t company) {
    const UserRecord& user = user_record();
    return user.usertype == 'S' || (company >= 0 && company < kCompanyCount && user.compauth[company]);
}

const std::string& al_package_comb() {
    return identity().package_comb;
}

const std::string& al_start_directory() {
    return identity().start_directory;
}

bool al_terminal_in_list(std::string_view names) {
    const auto terminals = split(trim(names), ' ');
    return terminals.empty() ||
           std::ranges::any_of(terminals, [](std::string_view name) { return trim_left(name) == kTerminalName; });
}

void al_load_al_texts(char language) {
    if (std::exchange(identity().text_language, language) != language) {
        al_load_text_hash(al_message_table(), "al", language);
    }
}

}  // namespace tarv
