/*
 * Exercises the start of a user and what surrounds it: the user file, access checks, tools version
 * flags, data languages, format lines, roles, stored passwords and command options. The Users
 * fixture gives each of its tests a new environment of files; a test writes what it needs there,
 * starts the log or the user, and then looks at the shared user record, the flags or the log.
 * Cases that end the process, or whose outcome could linger in it, run in a forked child and are
 * judged by its exit status.
 */
#include "env/users/users.h"

#include <gmock/gmock.h>

#include "env/files/directories.h"
#include "env/formats/formats.h"
#include "env/log/log.h"
#include "env/settings/options.h"
#include "env/settings/variables.h"
#include "env/system/startup.h"
#include "env/system/tools_version.h"
#include "env/texts/data_languages.h"
#include "env/users/password.h"
#include "env/users/roles.h"
#include "env/users/user_record.h"
#include "support/environment.h"
#include "util/latin1.h"
#include "util/strings.h"
#include "util/words.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::Not;

struct Users : testing::Test {
    int start() {
        log_start_program("tester");
        return init_vekta_user();
    }

    test::Environment environment;
};

TEST_F(Users, TheUserFileFillsTheRecord) {
    environment.append("lib/user/utarv",
                       "usertype:N\ntermauth:tty1 CON:\ncompauth:007100\ndateformat:DDMMYY\ndatesep:-\nexec_perms:201\n"
                       "n_vrc_path:2\nvrc_path:a\nvrc_path:a\nvrc_path:b\nvrc_path:c\n");
    al_setenv("QRV_COMPNR", "100");
    ASSERT_EQ(start(), kUserOk);
    const UserRecord& user = user_record();
    // dateformat and datesep are combined, and the year is widened from two digits to four.
    EXPECT_EQ(user.long_date_format, "DD-MM-YYYY");
    EXPECT_EQ(user.exec_perms, 2 + 8);
    EXPECT_EQ(user.compnr, 100);
    // compauth holds three digits to a company: 007100 admits 7 and 100, not 8.
    EXPECT_TRUE(al_company_authorised(7) && !al_company_authorised(8));
    // The repeated a does not use up one of the two places, so b still fits and c is the one over
    // the maximum.
    EXPECT_THAT(user.vrc_path, testing::ElementsAre("a", "b"));
    EXPECT_THAT(environment.logs(), HasSubstr("maximum 2"));
    // The environment's own version, da7.3_d.
    EXPECT_TRUE(al_dt_version_flag() && al_dt_version_flag2() && !al_dt_version_flag3());
}

TEST_F(Users, TheToolsVersionIsTheDirectoryOfTheProbe) {
    // The version is the last part of the directory on the line for diduva1287, not of the one on
    // the catch-all line.
    environment.write("lib/fd6.2.std", "diduva1287:${QRV}/tools/tt7.5_b\n*:${QRV}/application\n");
    ASSERT_EQ(start(), kUserOk);
    EXPECT_EQ(al_tools_obj_path(), "tt7.5_b");
    EXPECT_EQ(std::tuple(al_dt_version_flag(), al_dt_version_flag2(), al_dt_version_flag3()),
              std::tuple(true, true, false));

    // The flags build on one another: no row has a later one without those before it. A suffix can
    // matter, as ttK50 sets two flags and ttK50_x none.
    const std::tuple<const char*, bool, bool, bool> versions[] = {
        {"tt7.0_c", false, false, false}, {"ttK50_x", false, false, false}, {"tt7.5_b", true, true, false},
        {"ttK50", true, true, false},     {"du7.6_r", true, true, true},    {"da7.1_z", true, false, false},
        {"Install", true, true, true}};
    for (const auto& [version, first, second, third] : versions) {
        dt_version_from_text(version);
        EXPECT_EQ(std::tuple(al_dt_version_flag(), al_dt_version_flag2(), al_dt_version_flag3()),
                  std::tuple(first, second, third))
            << version;
    }
}

TEST_F(Users, AToolsVersionThatCannotBeFoundIsLogged) {
    environment.write("lib/fd6.2.std", "other:${QRV}/application\n");
    start();
    EXPECT_FALSE(determine_DT_version());
    EXPECT_FALSE(al_dt_version_flag());
    EXPECT_THAT(environment.logs(), HasSubstr("Failed to determine Development Tools version (could not explode "
                                              "'F_OBJ:diduva1287')"));
}

TEST_F(Users, TheInstallUserHasEveryToolsFlagWithoutAProbe) {
    environment.write("lib/fd6.2.std", "*:${QRV}/application\n");
    al_setenv("QRV_USER", "Install");
    // The user file is named by the letter u and the user name, so Install needs its copy before
    // the start.
    environment.write("lib/user/uInstall", environment.read("lib/user/utarv"));
    start();
    ASSERT_EQ(user_record().name, "Install");
    EXPECT_TRUE(al_dt_version_flag() && al_dt_version_flag2() && al_dt_version_flag3());
    EXPECT_THAT(environment.logs(), testing::Not(HasSubstr("Development Tools")));
}

TEST_F(Users, EachRefusalHasItsCode) {
    const std::string account = al_os_user_name();
    const auto others = [](size_t count) {
        std::string list;
        for (size_t i = 0; i < count; ++i) list += "x;";
        return list;
    };
    const auto of_length = [&](size_t length) { return std::string(length - account.size() - 1, 'x') + ',' + account; };
    // The pairs at a limit differ by one: the account is found as the 254th name but not as the
    // 255th, and at the end of 1031 characters but not of 1032. No clock shows 2400, so hours from
    // 2400 to 2401 are closed whenever the test runs.
    const std::pair<std::string, int> cases[] = {
        {"unixuser:other, " + account + "\n", kUserOk},
        {"unixuser:" + to_upper(account) + "\n", kUserNotValid},
        {"unixuser:" + others(253) + account + "\n", kUserOk},
        {"unixuser:" + others(254) + account + "\n", kUserNotValid},
        {"unixuser:" + of_length(1031) + "\n", kUserOk},
        {"unixuser:" + of_length(1032) + "\n", kUserNotValid},
        {"compnr:1\n", kUserNotValid},
        {"unixuser:" + account + "\nusertype:N\ntermauth:tty1\n", kUserTerminalRefused},
        {"unixuser:" + account + "\nusertype:N\ntermauth:CON:\nstarttime:2400\nendtime:2401\n", kUserOutsideHours},
        // Hours that run past midnight: from the start to midnight, or from midnight to the end.
        {"unixuser:" + account + "\nusertype:N\ntermauth:CON:\nstarttime:2400\nendtime:2359\n", kUserOk},
        {"unixuser:" + account + "\nusertype:N\ntermauth:CON:\nstarttime:2400\nendtime:-1\n", kUserOutsideHours},
        // A super user is not held to a terminal or to hours, but still to the accounts.
        {"unixuser:" + account + "\ntermauth:tty1\nstarttime:2400\nendtime:2401\n", kUserOk},
        {"unixuser:other\ntermauth:tty1\n", kUserNotValid}};
    for (const auto& [file, code] : cases) {
        environment.write("lib/user/utarv", file);
        // A child process per case keeps what one start sets in memory from reaching the next; its
        // exit status carries the code.
        EXPECT_EQ(test::ForkedProcess([&] { return start(); }).wait(), code) << file;
    }
}

TEST_F(Users, AUserNameCannotLeadOutOfTheUserDirectory) {
    // With this file in place the path made from the name /x does exist, so the refusal is not
    // just that of a missing file.
    environment.write("lib/user/u/x", environment.read("lib/user/utarv"));
    al_setenv("QRV_USER", "/x");
    EXPECT_EQ(start(), kUserNotValid);
}

TEST_F(Users, AnAccountIsMappedToItsProductUser) {
    al_clear_user_env();
    environment.write("lib/user/c/c" + al_os_user_name(), "tarvuser:clerk1\n");
    log_start_program("tester");
    EXPECT_EQ(user_record().name, "clerk1");
    al_setenv("QRV_USER", "ninechars");
    EXPECT_FALSE(initTarvUserName(false));
}

TEST_F(Users, WithRemoteSettingsTheMappingFileIsLookedForAsAnyFileIs) {
    al_clear_user_env();
    environment.write("lib/user/c/c" + al_os_user_name(), "tarvuser:clerk1\n");
    al_init("tester");
    al_note_remote_user_settings();
    // Remote only, and no remote environment: the file here does not count, and the switch stays as it is.
    al_set_remote_only(true);
    ASSERT_TRUE(al_init_users(false));
    EXPECT_EQ(user_record().name, latin1_lower_case(al_os_user_name()));
    // The call returns the former setting, which shows that al_init_users left it on.
    EXPECT_TRUE(al_set_remote_only(false));
    ASSERT_TRUE(al_init_users(false));
    EXPECT_EQ(user_record().name, "clerk1");
}

TEST_F(Users, DataLanguagesAreOrderedAndNeedUnicode) {
    // The order in the file does not count: b comes first, then a, then +, giving en_US, NL_nl and
    // de. Codes are padded to five characters.
    environment.write("lib/data_langs", "de:+\n# comment\nNL_nl:a\nen_us:b\n");
    EXPECT_EQ(start(), kUserError);
    EXPECT_EQ(al_lang_code(0), "en_US");
    EXPECT_EQ(al_lang_index("NL_nl"), 1);
    EXPECT_EQ(al_lang_code(2), "de   ");
    EXPECT_FALSE(al_set_data_lang("de"));
    // The faults are a list without b, a language given twice in different case, an empty line,
    // and und. Each ends the process with status 3; had the call returned, the child would give 0.
    for (const char* faulty : {"en:a\n", "en:b\nEN:a\n", "en:b\n\n", "und:b\n"}) {
        EXPECT_EQ(test::ForkedProcess([&] { return al_read_data_langs(faulty), 0; }).wait(), 3) << faulty;
    }
}

TEST_F(Users, FormatsAreFoundThroughTheCompanysLine) {
    log_start_program("tester");
    // The A line belongs to company 001 and names its currency, date and time codes, with the
    // fourth left empty; the C, D and T lines hold the formats under those codes. The blank before
    // C is accepted, the tag X is not.
    environment.write("lib/datecurr", "A|001|EUR|DMY|T24|\n C|EUR|E|2\nX|odd\nD|DMY|DD-MM-YYYY\nT|T24|HH:MM|24\n");
    EXPECT_EQ(get_format_entry_nr(UDF_DATE, 1), "DMY");
    EXPECT_EQ(get_company_entry(UDF_CURRENCY, "", 1, 1), "2");
    // A code given by the caller is looked up directly, so company 7 needs no A line.
    EXPECT_EQ(get_company_entry(UDF_TIME, "T24", 1, 7), "24");
    EXPECT_EQ(get_format_entry_nr(UDF_UTC_TIME, 1), std::nullopt);
    EXPECT_EQ(get_company_entry(UDF_UTC_TIME, "", 0, 1), std::nullopt);
    EXPECT_EQ(get_format_entry(UDF_UTC_TIME, 0, "UTC"), std::nullopt);
    EXPECT_FALSE(has_format_line(UDF_CURRENCY, "USD"));
    // Hiding silences EUR9, whose code EUR has a line, but not GBP1, as GBP itself is absent.
    user_record().hide_format_errors = 1;
    EXPECT_FALSE(has_format_line(UDF_CURRENCY, "EUR9"));
    EXPECT_FALSE(has_format_line(UDF_CURRENCY, "GBP1"));

    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr("Invalid tag in datecurr (X)"));
    EXPECT_THAT(logs, HasSubstr("get_format_entry pattern 'USD' index 3 entry 0 not found"));
    EXPECT_THAT(logs, HasSubstr("date/currency code UDF_UTC_TIME UTC not filled"));
    EXPECT_THAT(logs, Not(HasSubstr("EUR9")));
    EXPECT_THAT(logs, HasSubstr("get_format_entry pattern 'GBP1' index 3 entry 0, format code GBP not found"));
}

TEST_F(Users, RoleFilesAreReadEntryByEntry) {
    // The first two parts of an entry are its key, the third stands alone and the rest, colons
    // included, is the last: a:b, c and d:e. Carriage returns and comment lines are dropped.
    environment.write("lib/roles/db/c/clerk", "clerk:7\r\n# note\na:b:c:d:e\r\nf:g:\nh:i\n");
    auto file = RoleFile::role_file_open(RoleType::kTable, "clerk");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->roles_read_line("clerk").value, "7");
    const RoleFile::Entry entry = file->roles_read_entry().value();
    EXPECT_EQ(std::tie(entry.key, entry.second, entry.third), std::tuple("a:b", "c", "d:e"));
    EXPECT_FALSE(file->roles_read_entry().value().third);
    EXPECT_FALSE(file->roles_read_entry());
    // No entry can mean the end of the file or a faulty line; failed() tells that h:i, which has
    // only a key, was faulty.
    EXPECT_TRUE(file->failed());
}

TEST_F(Users, RolesAreUniqueByTypeAndEveryOperationIsTraced) {
    std::string traced;
    role_set_printer([&](const std::string& line) { traced += line; });
    user_record().debug_level |= kTraceRoles;
    al_role* const clerk = role_new(RoleType::kSession, "clerk");
    ASSERT_TRUE(clerk);
    // A second clerk of the same type is refused without a trace; a second a:b is refused too but
    // still traced.
    EXPECT_FALSE(role_new(RoleType::kSession, "clerk"));
    EXPECT_TRUE(role_new(RoleType::kTable, "clerk"));
    // Counting leaves no line in the trace, whereas taking out the table role through begin()
    // does.
    EXPECT_EQ(std::ranges::distance(role_get(RoleType::kSession)), 1);
    EXPECT_TRUE(role_add_perm(*clerk, "a:b", 7));
    EXPECT_FALSE(role_add_perm(*clerk, "a:b", 8));
    EXPECT_EQ(std::any_cast<int>(*role_find_perm(*clerk, "a:b")), 7);
    EXPECT_FALSE(role_find_perm(*clerk, "a:c"));
    role_print_perm("a:b", clerk);
    role_print_all();
    role_free(*clerk);
    role_free(*role_get(RoleType::kTable).begin());
    user_record().debug_level &= ~kTraceRoles;
    // The replaced printer refers to a local string, so it must not outlast this test.
    role_set_printer([](const std::string& line) { std::fputs(line.c_str(), stderr); });
    EXPECT_EQ(traced,
              "ROLE: role name clerk      type Session: New Role          :   \n"
              "ROLE: role name clerk      type Table  : New Role          :   \n"
              "ROLE: role name clerk      type Session: Add Perm for Role : 'a:b'\n"
              "ROLE: role name clerk      type Session: Add Perm for Role : 'a:b'\n"
              "ROLE: role name clerk      type Session: Look for Perm     : 'a:b'\n"
              "ROLE: role name clerk      type Session: Look for Perm     : 'a:c'\n"
              "PERM: a:b                                           for    : 'clerk'\n"
              "---------- Printing Roles type 0 ---------\n\tclerk\n---------- Printing Roles done -----------\n"
              "ROLE: role name clerk      type Session: Free Role         : ''\n"
              "ROLE: role name clerk      type Table  : Get Role          :   \n"
              "ROLE: role name clerk      type Table  : Free Role         : ''\n");
    EXPECT_TRUE(role_get(RoleType::kSession).empty());
}

TEST_F(Users, ARoleFileMustNameItsRoleAndHoldWholeEntries) {
    environment.write("lib/roles/session/c/clerk", "manager:x\n#a:b:c\n#d:e\na:b\n");
    auto file = RoleFile::role_file_open(RoleType::kSession, "clerk");
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->roles_read_line("clerk").names_role);
    log_start_program("tester");
    EXPECT_FALSE(file->roles_read_entry());
    EXPECT_TRUE(file->failed());
    EXPECT_THAT(environment.logs(), HasSubstr("Error while reading role at line 1"));
    EXPECT_FALSE(RoleFile::role_file_open(RoleType::kSession, "../c/clerk"));
    EXPECT_FALSE(RoleFile::role_file_open(RoleType::kTable, "clerk"));
}

TEST_F(Users, PasswordsSurviveEveryMethod) {
    for (int type = kCryptPlain; type <= kCryptX1; ++type) {
        for (const std::string password : {"", "secret", "a b\xe9\\", "><65}", "0123456789012345678901234567890"}) {
            const CipherResult hidden = user_pwd_encrypt(password, type);
            ASSERT_TRUE(hidden) << type << password;
            // Decryption is asked for the plain method throughout, so the text itself has to say
            // how it was made.
            EXPECT_EQ(user_pwd_decrypt(hidden.text, kCryptPlain).text, password) << type;
        }
    }
    EXPECT_FALSE(user_pwd_encrypt(std::string(8, '\1'), kCryptPlain));
    EXPECT_EQ(user_pwd_decrypt(user_pwd_encrypt("x", kCryptS1, CryptTag::kOmit).text, kCryptS1).text, "x");
    // Stored passwords must stay readable.
    EXPECT_EQ(user_pwd_decode_plain(R"__(kn3UI8G|499UdOi=Y$*'g<,N%^|eFQAK)__"), "secret");
    // Whatever the time and process, the text is one word of a file whose words may be quoted.
    for (int seed = 0; seed <= 90; ++seed) {
        const std::string encoded = user_pwd_encode_plain("pw", seed).value();
        EXPECT_NE(encoded.front(), '"') << seed;
        EXPECT_NE(encoded.front(), '\'') << seed;
        EXPECT_EQ(user_pwd_decode_plain(encoded), "pw") << seed;
        // The four words are h, /env, the password and x; a quote at the front of the password
        // would make the split take it for a quoted word.
        EXPECT_EQ(al_split_words("h /env " + encoded + " x", " ", " ", kSplitDropEmpty | kSplitQuotes).size(), 4u)
            << seed;
    }

    environment.write("lib/crypt_keys", "");
    EXPECT_EQ(user_pwd_encrypt("x", kCryptS2).error, -1);
}

TEST_F(Users, AnEncipheredTextSaysHowToReadIt) {
    const std::string tagged = user_pwd_encrypt("secret", kCryptS1).text;
    EXPECT_EQ(user_pwd_encrypt("secret", kCryptS1).text, tagged);
    for (const int type : {kCryptPlain, kCryptS1, kCryptS2, kCryptA1})
        EXPECT_EQ(user_pwd_decrypt(tagged, type).text, "secret");

    const std::string plain = user_pwd_encode_plain("secret", 4).value();
    EXPECT_EQ(user_pwd_decrypt(plain, kCryptPlain).text, "secret");
    // Taken as one block of hexadecimal digits, a method-0 text is not one.
    EXPECT_EQ(user_pwd_decrypt(plain, kCryptS1).error, -2);
    EXPECT_EQ(user_pwd_decrypt(std::string(30, 'A'), kCryptS1).error, -1);
    // The encoded text has a fixed length, so one character less is an error.
    EXPECT_EQ(user_pwd_decrypt(plain.substr(1), kCryptPlain).error, -1);
    // The tag outranks method 6 as it did the others; once the tag is changed to an unknown one,
    // the text is refused.
    EXPECT_EQ(user_pwd_decrypt(tagged, 6).text, "secret");
    EXPECT_EQ(user_pwd_decrypt("$1X$" + tagged.substr(4), 6).error, -1);
    EXPECT_EQ(user_pwd_encrypt("secret", 7).error, -1);
    EXPECT_EQ(user_pwd_encrypt("secret", kCryptX1).text.size(), kPlainEncodedLength);
    // A password of 31 characters is the longest the plain method takes.
    EXPECT_TRUE(user_pwd_encrypt(std::string(31, 'x'), kCryptPlain));
    EXPECT_FALSE(user_pwd_encrypt(std::string(32, 'x'), kCryptPlain));
}

TEST(UserFoundBySso, ARememberedNoLastsAsLongAsItsEnvironment) {
    const test::Environment first;
    EXPECT_FALSE(al_user_found_by_sso());
    al_setenv("QRV_USER_AS_FOUND_BY_SSO", "jansen");
    // The first no is remembered, so setting the variable afterwards changes nothing until another
    // environment begins.
    EXPECT_FALSE(al_user_found_by_sso());

    const test::Environment second;
    al_setenv("QRV_USER_AS_FOUND_BY_SSO", "jansen");
    EXPECT_TRUE(al_user_found_by_sso());
    ::unsetenv("QRV_USER_AS_FOUND_BY_SSO");
}

TEST(Options, FillTheirTargetsOrFail) {
    int32_t number = 0;
    uint32_t count = 0, flags = 0;
    const Option options[] = {{"n", &number}, {"c", &count}, {"x", SetBits{&flags, 4}}};
    const auto parse = [&](std::vector<std::string> words) {
        std::vector<char*> args{nullptr};
        for (std::string& word : words) args.push_back(word.data());
        return al_parse_args(args, options);
    };
    // The result is the index of the first word not taken: 9 is the word --, and 5 in the next
    // parse is one past the last. The quoted value spans two words, which are joined with a blank.
    EXPECT_EQ(parse({"-n", "-5", "-c", "0x10", "-x", "-set", "A='x", "y'", "--", "-x"}), 9);
    EXPECT_EQ(std::tuple(number, count, flags, al_getenv("A")), std::tuple(-5, 16u, 4u, "x y"));
    // Beyond 32 bits a number is the nearest end of the range, as the C library's 32-bit long gives it.
    EXPECT_EQ(parse({"-n", "-99999999999", "-c", "0x100000005"}), 5);
    EXPECT_EQ(std::pair(number, count), std::pair(INT32_MIN, UINT32_MAX));
    // A sign on an unsigned target, letters after a number, an unknown option, a setting without =
    // and an unclosed quote all fail.
    for (const auto& faulty : std::vector<std::vector<std::string>>{
             {"-c", "-5"}, {"-n", "12abc"}, {"-q"}, {"-set", "A"}, {"-set", "A=\"x"}}) {
        EXPECT_EQ(parse(faulty), -1) << faulty.back();
    }
}

}  // namespace
}  // namespace tarv
