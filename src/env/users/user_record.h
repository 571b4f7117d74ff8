#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace tarv {

constexpr int32_t kCompanyCount = 1000;

/// Who is running, and the settings of that user's file. The fields are named after their resources.
struct UserRecord {
    std::string name = "tarv";  // the product user
    std::string terminal;

    // Rights
    std::string unixuser;
    char usertype = 'S';
    uint8_t exec_perms = 1;
    int16_t starttime = 0, endtime = 2400;
    bool termauth = false;
    std::bitset<kCompanyCount> compauth;
    std::string passwd, roles, text_auth;
    int32_t all_dev = 1;
    int32_t sens_labeling_enabled = 0, sens_non_sens_printing_device = 0;

    // Company and software
    int16_t compnr = 0;
    std::string company = "Zelto";
    std::string pacc;
    int16_t n_vrc_path = 0;
    std::vector<std::string> vrc_path;
    int16_t lockdelay = -1;
    int16_t domaincheck = 0;

    // Language and formats
    char language = '2';
    std::string datalang;
    std::string locale = "ISO-8859-1";
    std::string timezone = "Europe/Amsterdam";
    std::string dateformat = "YYMMDD";
    std::string short_date_format, long_date_digits, long_date_format;  // YY/MM/DD, YYYYMMDD and YYYY/MM/DD
    char datesep = '/', timesep = ':', thousep = '.', radixchar = ',';
    char first_dow = '1';  // the resource 1st_dow
    std::string timeam = "am", timepm = "pm";
    int32_t bidi = 1;
    int32_t hide_format_errors = 0;
    int32_t high_ascii_tolerance = -1;

    // Screens
    char ghoststart = '<', ghostend = '>', overflow_ch = '!', hide_ch = '+', noref_ch = '*', input_ch = 'u';
    int16_t history = 0, timer = 0;
    uint8_t max_main = 5;
    int32_t print_delay = 1, toolbar1 = 0, toolbar2 = 0;
    std::string def_textg, def_textf;

    // Programs to start
    std::string startmenu, shell, std_program;
    std::string startprogram, startprogram_gui, startprogram_inet;
    std::string appl_server = "vekta", system_shell = "/bin/sh";
    int32_t stp_win_def = 0, stp_old_options = 0, stp_session_code = 0;

    // Connections and logging
    std::string hostname;
    int32_t compress_iobuf_size = 0, no_ipc_messaging = 0;
    uint32_t debug_level = 0;
    int32_t use_extra_logging = 1, enable_all_logs = 0, log_size = 512;
    std::string log_mailcmd, log_errorhook;
};

UserRecord& user_record();

}  // namespace tarv
