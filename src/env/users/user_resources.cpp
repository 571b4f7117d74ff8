#include "env/users/user_resources.h"

#include <algorithm>
#include <vector>

#include "env/log/log.h"
#include "env/texts/message_texts.h"
#include "env/users/user_record.h"
#include "env/users/users.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

void convert_exec_perms(al_resource&, std::string_view text) {
    const std::string digits = padded(text, 3);
    const int level = digits[0] == '1' || digits[0] == '2' ? digits[0] - '0' : 0;
    user_record().exec_perms = level | (digits[1] == '1') << 2 | (digits[2] == '1') << 3;
}

void convert_compauth(al_resource&, std::string_view text) {
    for (size_t at = 0; at + 3 <= text.size(); at += 3) {
        if (const auto company = parse_integer<uint32_t>(text.substr(at, 3))) user_record().compauth.set(*company);
    }
}

void convert_termauth(al_resource&, std::string_view text) {
    user_record().termauth = al_terminal_in_list(text);
}

void convert_n_vrc_path(al_resource&, std::string_view text) {
    int16_t& count = user_record().n_vrc_path;
    if (al_package_comb().empty() && count == 0) count = static_cast<int16_t>(ldres_to_integer(text, 0));
}

void convert_vrc_path(al_resource&, std::string_view text) {
    constexpr int16_t kAssumedCount = 20;
    UserRecord& user = user_record();
    if (!al_package_comb().empty() || std::ranges::count(user.vrc_path, text) != 0) return;
    if (user.n_vrc_path == 0) {
        log_mesg("user", 0, "%s", al_text(AL_VRCN));
        user.n_vrc_path = kAssumedCount;
    }
    if (std::ssize(user.vrc_path) < user.n_vrc_path) {
        user.vrc_path.emplace_back(text);
    } else {
        log_mesg("user", 0, al_text(AL_MAXVRC), user.n_vrc_path);
    }
}

al_resource text(const char* name, std::string& value, size_t max_length, const char* default_text = nullptr) {
    return {.name = name, .value = &value, .default_text = default_text, .max_length = max_length};
}

al_resource from_variable(al_resource resource, const char* variable, uint32_t flags = 0) {
    resource.env_name = variable;
    resource.flags |= kResourceFromEnv | flags;
    return resource;
}

}  // namespace

UserRecord& user_record() {
    static UserRecord& record = forgettable(*new UserRecord);  // exit handlers still log
    return record;
}

ResourceTable user_resources() {
    UserRecord& user = user_record();
    // Never destroyed, as a registered table must be: exit handlers still read it.
    static std::vector<al_resource>& table = *new std::vector<al_resource>{
        {"ghoststart", &user.ghoststart, "<"},
        {"ghostend", &user.ghostend, ">"},
        {"unixuser", &user.unixuser},
        {"usertype", &user.usertype, "S"},
        {.name = "exec_perms", .value = &user.exec_perms, .default_text = "1", .convert = convert_exec_perms},
        text("startmenu", user.startmenu, 16),
        {"compnr", &user.compnr},
        text("company", user.company, 30, "Zelto"),
        from_variable({"language", &user.language, "2"}, "QRV_LANG"),
        from_variable(text("datalang", user.datalang, 5, ""), "QRV_DATA_LANG"),
        text("dateformat", user.dateformat, 6, "YYMMDD"),
        {"datesep", &user.datesep, "/"},
        {"timesep", &user.timesep, ":"},
        {"thousep", &user.thousep, "."},
        {"radixchar", &user.radixchar, ","},
        {"starttime", &user.starttime, "0"},
        {"endtime", &user.endtime, "2400"},
        {.name = "termauth", .convert = convert_termauth},
        {.name = "compauth", .convert = convert_compauth},
        {"history", &user.history, "0"},
        {.name = "passwd", .value = &user.passwd, .flags = kResourceNoUnescape, .max_length = 256},
        {"lockdelay", &user.lockdelay, "-1"},
        {"1st_dow", &user.first_dow, "1"},
        text("pacc", user.pacc, 8),
        text("shell", user.shell, 20),
        {"domaincheck", &user.domaincheck, "0"},
        {"overflow_ch", &user.overflow_ch, "!"},
        {"hide_ch", &user.hide_ch, "+"},
        {"noref_ch", &user.noref_ch, "*"},
        {"input_ch", &user.input_ch, "u"},
        {"timer", &user.timer, "0"},
        {"max_main", &user.max_main, "5"},
        from_variable(text("locale", user.locale, 14, "ISO-8859-1"), "QRV_LOCALE", kResourceChangeable),
        {.name = "n_vrc_path", .value = &user.n_vrc_path, .convert = convert_n_vrc_path},
        {.name = "vrc_path", .convert = convert_vrc_path},
        {"bidi", &user.bidi, "1"},
        {"print_delay", &user.print_delay, "1"},
        {"all_dev", &user.all_dev, "1"},
        from_variable({"debug_level", &user.debug_level, "0"}, "DEBUG_LEVEL", kResourceOctal),
        {"appl_server", &user.appl_server, "vekta"},
        from_variable(text("std_program", user.std_program, 16, ""), "QRV_STD_PROGRAM"),
        {"startprogram", &user.startprogram},
        {"startprogram_gui", &user.startprogram_gui},
        {"startprogram_inet", &user.startprogram_inet},
        {"system_shell", &user.system_shell, "/bin/sh"},
        text("timeam", user.timeam, 15, "am"),
        text("timepm", user.timepm, 15, "pm"),
        from_variable(text("timezone", user.timezone, 50, "Europe/Amsterdam"), "TARVTZ"),
        {"sens_labeling_enabled", &user.sens_labeling_enabled, "0"},
        {"sens_non_sens_printing_device", &user.sens_non_sens_printing_device, "0"},
        text("hostname", user.hostname, 29),
        {"log_mailcmd", &user.log_mailcmd},
        {"log_errorhook", &user.log_errorhook},
        {"use_extra_logging", &user.use_extra_logging, "1"},
        {"log_size", &user.log_size, "512"},
        {"stp_win_def", &user.stp_win_def, "0"},
        {"def_textg", &user.def_textg},
        {"def_textf", &user.def_textf},
        {"text_auth", &user.text_auth},
        {"roles", &user.roles},
        {"stp_old_options", &user.stp_old_options, "0"},
        {"stp_session_code", &user.stp_session_code, "0"},
        {"enable_all_logs", &user.enable_all_logs, "0", kResourceFromEnv},
        {"compress_iobuf_size", &user.compress_iobuf_size, "0"},
        {"toolbar1", &user.toolbar1, "0"},
        {"toolbar2", &user.toolbar2, "0"},
        {"hide_format_errors", &user.hide_format_errors, nullptr, kResourceFromEnv},
        {"no_ipc_messaging", &user.no_ipc_messaging, "0", kResourceFromEnv},
    };
    return table;
}

}  // namespace tarv
