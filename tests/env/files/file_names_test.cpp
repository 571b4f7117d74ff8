/*
 * Checks how a name becomes a list of paths to try, and how opening by such a name succeeds, fails
 * and logs. The cases write small definition files into a temporary environment, set variables and
 * the user record, then list the candidates or open the name and look at errno and the log.
 * Further cases take paths apart, make directories and convert times. The user record and the
 * variables are shared state, so a case sets them before it looks up a name.
 */
#include "env/files/file_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "env/files/directories.h"
#include "env/files/local_files.h"
#include "env/files/paths.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/time/clock.h"
#include "env/users/user_record.h"
#include "support/environment.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::AllOf;
using testing::HasSubstr;

// Draws paths until the context has no more and joins them with one blank. An empty result thus
// means no candidate or a single empty one, and a trailing blank means that the last candidate is
// empty.
std::string candidates(std::string_view name) {
    std::vector<std::string> paths;
    PathContext context("test", name);
    while (const auto path = context.next()) paths.push_back(*path);
    return join(paths, " ");
}

class FileNames : public testing::Test {
protected:
    // Package std and company 12 are what a name gets when it has no {package=} or {cnum=}:
    // F_AUD:tccom001 ends in 001012.inf.
    FileNames() {
        log_set_progname("prog", kLogFile);
        user_record().pacc = "std";
        user_record().compnr = 12;
    }

    test::Environment environment_;
};

TEST_F(FileNames, VariablesAreExpandedExceptForOtherHosts) {
    al_setenv("WHERE", "a\\b");
    // Semicolons separate the elements. Those with an unknown variable or an unclosed brace give
    // no path, the far! element stays as written, backslash included, and the last one loses its
    // F_OBJ: prefix and has $$ replaced by the process id.
    EXPECT_EQ(candidates("${QRV}/a ;${NOSUCH}/x;${QRV_REM}!x;${WHERE;far!${QRV}\\a;F_OBJ:${WHERE}/$x.$$"),
              environment_.path("a") + " far!${QRV}\\a a/b/$x." + std::to_string(platform::process_id()));
    EXPECT_EQ(al_expand_path_vars("${NOSUCH}/x", UnknownVariables::kEmpty), "/x");
}

TEST_F(FileNames, ComponentsLieWhereTheDefinitionFilesSay) {
    // The {clerk,tarv} line applies to the user here, so otdsls1 takes /mine although an earlier
    // line gives otd the directory /one. The otccom line names an unknown variable, so the search
    // falls back to otc, which yields /one and /two but nothing for the __SKIPDIR__ entry.
    environment_.write("lib/fd6.2.std",
                       "# comment\r\n"
                       "otc,otd:/one:/__SKIPDIR__/x:/two\r\n"
                       "otccom:${NOSUCH}/ignored\n"
                       "{clerk,tarv}otd:/mine\n"
                       "{clerk}otc:/his\n"
                       "?tfgld:/x/${DYN_PATH_ELEMS}/y:/z\n"
                       "?wh:far!\n"
                       "*:/any\n");
    environment_.write("lib/fd6.2.other", "o:/other\n");
    // The # becomes the company number in three digits, giving /data/012. The last line says 12
    // and not 012, so tdsls001 finds no directory through it.
    environment_.write("lib/isamdef6.2", "tccom:005:/five\ntc:*:/data/#:/unused\n*:12:/bad\n");
    environment_.write("lib/auditdef6.2", "tc:*:/audit\n*:*:far!\n");
    al_setenv("DYN_PATH_ELEMS", "p1:p2");

    const std::pair<const char*, const char*> cases[] = {
        {"F_OBJ:otccom0101", "/one/otccom/ocom0101 /two/otccom/ocom0101"},
        {"F_OBJ:otdsls1 ", "/mine/otdsls/osls1"},
        {"F_OBJ:rtdsls1002.dbg", "/mine/otdsls2/osls1002.dbg"},
        {"{package=other}F_OBJ:otccom1", "/other/otccom/ocom1"},
        {"F_OBJ:plain", "plain"},
        {kToolsProbe, "/any/diduva/ouva1287"},
        {"F_FORM:fttaad1", "/any/fttaad2/faad12"},
        {"F_MENU:mttaad1        5", "/any/mttaad5/maad15"},
        {"F_BRDD:dtfgld1", "/x/p1/y/dtfgld/dtfgld1 /x/p2/y/dtfgld/dtfgld1 /z/dtfgld/dtfgld1"},
        {"F_SRC:pttaad1;F_ADDF:bttaad1", "/any/pttaad/paad1 /any/bttaad/baad1"},
        {"F_FORM:fwhinh1", "far!{package=std}F_FORM:fwhinh1        2"},
        {"{nolog}{cnum=5}F_TABL:ttccom001", "/five/ttccom/tcom001005"},
        {"{cnum=-1}F_TABL:tccom001", "/data/012/ttccom/tcom001012"},
        {"F_TABL:tdsls001", ""},
        {"F_AUD:tccom001", "/audit/atccom/acom001012.inf"},
        {"F_AUD:tdsls001", "far!{cnum=12}F_AUD:tdsls001"},
        {"near!F_AUD:tccom001", "near!{cnum=12}F_AUD:tccom001"},
        {"near!F_OBJ:otccom0101", "near!{package=std}F_OBJ:otccom0101"},
        {"near!{package=none}F_OBJ:rtccom01012", "near!{package=none}F_OBJ:rtccom01012"},
        {"near!F_OBJ:plain", "near!plain"},
        {"F_OBJ:r;F_FORM:f;F_SRC:;F_TABL:t", "/any/o/oo /any/f2/f2 "},
    };
    for (const auto& [name, paths] : cases) EXPECT_EQ(candidates(name), paths) << name;
    EXPECT_EQ(al_isam_path("tccom001"), "/data/012/ttccom/tcom001012");
}

TEST_F(FileNames, AFailedSearchIsLoggedUnlessSilenced) {
    environment_.write("lib/fd6.2.std", "o:/nowhere\n");
    const std::string too_long(300, 'x');
    for (const std::string& name :
         {std::string("plain"), std::string("{nofdlog}F_OBJ:oa"), "{nosyslog}" + too_long, "{nolog}" + too_long}) {
        EXPECT_FALSE(sopen(name, "r"));
    }
    EXPECT_EQ(environment_.logs(), "");

    EXPECT_FALSE(sopen("F_OBJ:ob", "r"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(sopen(too_long, "r"));
    EXPECT_EQ(errno, ENAMETOOLONG);
    // There is no definition file for the package none, and this ends the whole list: even /never
    // is not offered.
    EXPECT_EQ(candidates("{package=none}F_OBJ:oc;/never"), "");
    EXPECT_THAT(environment_.logs(),
                AllOf(HasSubstr("No definition in definition file for sopen(F_OBJ:ob, /nowhere/ob/o)"),
                      HasSubstr("Error during sopen(xxx"), HasSubstr("Can not open 'lib/fd6.2.none' error 2")));
}

TEST_F(FileNames, PathListsLookHereAndInTheRemoteEnvironment) {
    al_setenv("QRV_REM", "hostA");
    environment_.write("lib/b", "found");
    // Each element is tried here first and on the remote host next, so lib/b is reached only after
    // both places for lib/a have failed.
    EXPECT_EQ(al_qrv_path_template("lib/a;lib/b"), "${QRV}/lib/a;hostA!${QRV}/lib/a;${QRV}/lib/b;hostA!${QRV}/lib/b");
    EXPECT_EQ(sread_all(*al_qrv_path_list("lib/a;lib/b")), "found");
    EXPECT_EQ(sopen_last_name(), environment_.path("lib/b"));

    al_set_remote_only(true);
    EXPECT_FALSE(al_qrv_path_list("lib/b"));
    EXPECT_TRUE(al_qrv_path_list("lib/b", "r", PathList::kLocalOnly));
}

TEST(Paths, ComeApart) {
    EXPECT_EQ(al_base_name("host!c:/x\\y.txt"), "y.txt");
    const std::pair<const char*, const char*> directories[] = {{"x", "."},  {"a/b/", "a"}, {"a//b", "a"},
                                                               {"/a", "/"}, {"/", "/"},    {"", "."}};
    for (const auto& [path, directory] : directories) EXPECT_EQ(al_dirname(path), directory) << path;
    EXPECT_EQ(al_abs_path("/a/./b//..\\c/"), "/a/c");
    EXPECT_EQ(al_abs_path("/../x"), std::nullopt);
}

TEST_F(FileNames, DirectoriesAreMadeWithAllThoseAboveThem) {
    // The result is 1 when something was made, 0 when the directory was there already and -1 on
    // failure.
    EXPECT_EQ(al_make_dirs(environment_.path("a\\b/c")), 1);
    EXPECT_TRUE(is_directory(environment_.path("a/b/c")));
    EXPECT_EQ(al_make_dirs(environment_.path("a/b")), 0);
    environment_.write("a/file", "x");
    EXPECT_EQ(al_make_dirs(environment_.path("a/file")), -1);
    EXPECT_EQ(al_make_dirs(environment_.path("a/file/d")), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(al_make_dirs(""), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(Clock, TimesConvertBetweenUnits) {
    EXPECT_EQ(al_seconds_to_us(-0.5), -1);
    EXPECT_EQ(al_seconds_to_us(1.5), 1'500'000);
    EXPECT_EQ(al_us_to_seconds(2'500'000), 2.5);
    // The nanoseconds may run backwards while the seconds advance: 2 s less 800,000,000 ns are 1.2
    // s.
    EXPECT_EQ(al_elapsed_us({10, 900'000'000}, {12, 100'000'000}), 1'200'000);
    EXPECT_EQ(al_stamp().nanoseconds % 1'000'000, 0);
}

}  // namespace
}  // namespace tarv
