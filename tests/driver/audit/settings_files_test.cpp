// lib/audit_spec and lib/audit_set: the settings of a trail, and the columns that every update image holds.

#include <gmock/gmock.h>

#include <string>

#include "driver/audit/audit_log.h"
#include "driver/audit/audit_set.h"
#include "driver/audit/audit_spec.h"
#include "env/log/log.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/environment.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

/// An environment whose log the messages reach.
class SettingsFiles : public testing::Test {
protected:
    // The member `environment` is constructed before this body runs, so the log starts with its
    // environment in place.
    SettingsFiles() { log_start_program("audit"); }

    const test::Environment environment;
};

using AuditSpec = SettingsFiles;
using AuditSet = SettingsFiles;

// Continued lines are joined before the search, as the "\\\n" case below needs. An empty result
// means that the settings were refused; the calls below that use -> directly rely on getting a
// value.
std::optional<TrailSettings> settings(std::string_view text, std::string_view table = "tccom001", int32_t company = 100,
                                      bool no_minimum = false) {
    return spec_settings(join_spec_lines(text), table, company, no_minimum);
}

TEST_F(AuditSpec, TheFirstLineThatMatchesTableAndCompanyDecides) {
    // The table is tccom001 and the company 100. The line "tc:200" fits the table's package but
    // not the company, so the search goes on to "tccom:100,*" and takes 20. That line names
    // neither SECURITY nor MAXSEQSIZE, so 4 and 2097152 (2 * 1024 * 1024) are the defaults.
    const std::optional<TrailSettings> found = settings("# comment\n\ntc:200:TOSEQ 10\ntccom:100,*:TOSEQ 20\n");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->to_seq, 20);
    EXPECT_EQ(found->security, 4);
    EXPECT_EQ(found->max_seq_size, 2097152);

    // No entry applies here, and the result is still a value: the defaults, with 999 for TOSEQ.
    // Finding no match is not a refusal.
    EXPECT_EQ(settings("tcc:*:TOSEQ 5\n")->to_seq, 999) << "three characters are neither package nor module";
    EXPECT_EQ(settings("*::security\t8 maxseqsize 2M toseq 3\n")->security, 8) << "lower case, a tab, no companies";
    EXPECT_EQ(settings("*::MAXSEQSIZE 2M\n")->max_seq_size, 2097152);
    EXPECT_EQ(settings("*::MAXSEQSIZE 2048K\n")->max_seq_size, 2097152);
    EXPECT_EQ(settings("tccom001:100:TOSEQ \\\n 30\n")->to_seq, 30) << "a continued line";
    EXPECT_EQ(settings("{ann}tccom001,tccom:100:TOSEQ 40\n")->to_seq, 40) << "a user entry is skipped";
    // Neither skipped line ends the search: the first has no ':' and the second gives company 10,
    // so the third decides with 6.
    EXPECT_EQ(settings("tccom001\ntccom001:10:TOSEQ 5\ntccom001:100:TOSEQ 6\n")->to_seq, 6)
        << "a line without ':' and a bad company are skipped";
    // The first match ends the search even when it sets nothing. TOSEQ stays at the default 999,
    // and the 7 of the wildcard line behind it is not reached.
    EXPECT_EQ(settings("tccom001:100:\n*:*:TOSEQ 7\n")->to_seq, 999) << "a matching line with no settings";
    EXPECT_THAT(environment.logs(), testing::AllOf(testing::HasSubstr("audit_spec file has invalid table name"),
                                                   testing::HasSubstr("audit_spec file has invalid company number"),
                                                   testing::HasSubstr("can not have user specific entry")));
}

TEST_F(AuditSpec, ValuesOutOfRangeOrWithoutANumberAreRefused) {
    // These values lie outside their ranges, or are missing or not numeric. 4294967296 is 2 to the
    // power 32, which would turn into 0 if it were cut to 32 bits before the range check.
    for (const char* line : {"*::TOSEQ 1000", "*::TOSEQ 1", "*::SECURITY 3", "*::SECURITY 49", "*::MAXSEQSIZE 512K",
                             "*::MAXSEQSIZE 2000M", "*::MAXSEQSIZE 4294967296", "*::TOSEQ", "*::SECURITY x"}) {
        EXPECT_FALSE(settings(line)) << line;
    }
    // 64K is 64 * 1024 = 65536. It is below the 512K refused above and passes only because the
    // last argument is true.
    EXPECT_EQ(settings("*::MAXSEQSIZE 64K", "tccom001", 100, true)->max_seq_size, 65536)
        << "AUD_NO_MINSEQSIZE lifts the lower bound";
    EXPECT_THAT(environment.logs(), testing::HasSubstr("invalid TOSEQ ( 1000 ) specified. Valid Range is 2-999."));
}

// The answer holds one flag for each column asked for, in the order name, addr.
std::vector<bool> logged(const std::string& text, int32_t company) {
    driver::AuditSet set;
    set.read(&text);
    return set.always_logged("tccom001", company, {"name", "addr"});
}

TEST_F(AuditSet, TheMostSpecificKeyDecides) {
    using V = std::vector<bool>;
    // Both entries apply to company 100, and the whole table name with its company beats the
    // module with '*'. For company 200 in the next check only the module entry is left, so its Y
    // decides.
    EXPECT_EQ(logged("tccom001:100:N\ntccom:*:Y\n", 100), (V{false, false}));
    EXPECT_EQ(logged("tccom001:100:N\ntccom:*:Y\n", 200), (V{true, true}));
    // The entry for company 100 replaces the one for '*' and is not merged with it: addr is listed
    // with Y and becomes true, while name is not listed and stays false.
    EXPECT_EQ(logged("tccom001:*:N:name,addr\ntccom001:100:Y:addr\n", 100), (V{false, true}));
    EXPECT_EQ(logged("tccom001:*:N:name,addr\ntccom001:100:Y:addr\n", 200), (V{false, false}));
    EXPECT_EQ(logged("tccom:100:Y:name\n", 100), (V{false, false})) << "columns need a whole table name";
    // Two entries with the same key do not follow the order of the lines: Y wins whether it comes
    // first or last.
    EXPECT_EQ(logged("*:*:N\n*:*:Y\n", 100), (V{true, true})) << "N and later Y";
    EXPECT_EQ(logged("*:*:Y\n*:*:N\n", 100), (V{true, true})) << "Y and later N";
    EXPECT_THAT(environment.logs(), testing::HasSubstr("no columns allowed with partial table specification"));

    ::setenv("AUDITLOG", "1", 1);
    const std::string log_path = formatted("audit.log.%d", platform::process_id());
    driver::audit_init_log(platform::process_id());
    driver::AuditSet none;
    // A null text stands for a missing audit_set file. It is accepted, leaves the state at
    // kDefault and logs no column always.
    none.read(nullptr);
    driver::audit_close_log();
    EXPECT_THAT(platform::read_file(log_path).value_or(""),
                testing::HasSubstr("no audit_set file; using default\nOut audit_read_auditset\n"));
    static_cast<void>(platform::remove_file(log_path));
    EXPECT_EQ(none.state(), driver::AuditSet::State::kDefault);
    EXPECT_EQ(none.always_logged("tccom001", 100, {"name"}), V{false});
}

TEST_F(AuditSet, ALineThatIsNotAnEntryIsRefusedWithItsNumber) {
    // The bad name has 300 characters so that the check for `long_bad` below proves that the
    // message carries it whole.
    const std::string long_bad = std::string(300, 'y') + ":100";
    const std::string text =
        "tccom001:100:Y\n" + std::string(5000, 'x') + ":*:Y\n" + "broken\n" + "tccom001:1:Y\n" + long_bad + "\n";
    // Bad lines are reported and passed over, so the good first line still decides and gives true
    // for both columns.
    EXPECT_EQ(logged(text, 100), (std::vector<bool>{true, true}));
    EXPECT_THAT(environment.logs(), testing::AllOf(testing::HasSubstr("Error while reading auditset at line 2"),
                                                   testing::HasSubstr("Error while reading auditset at line 3"),
                                                   testing::HasSubstr("Warning company number '1' invalid"),
                                                   testing::HasSubstr("at line 5"), testing::HasSubstr(long_bad)));
}

}  // namespace
}  // namespace tarv::driver
