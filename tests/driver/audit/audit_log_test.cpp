// The audit server's own log: its trace and dumps, under the flags of AUDITLOG.

#include <gmock/gmock.h>

#include <cstdlib>

#include "db/common/commands.h"
#include "driver/audit/audit_log.h"
#include "layer_fixture.h"
#include "platform/file.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace driver;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

// Runs one fixed piece of work, a clear and an insert with a commit, under different flags, so
// that differences between the logs come from the flags alone.
class AuditLog : public LayerFixture {
protected:
    // Closes the log even when an exception leaves log_of() before its own call.
    ~AuditLog() override { audit_close_log(); }

    /// Writes a table's trail with the log open under `flags`; what the log holds, or none without a file.
    std::optional<std::string> log_of(const char* flags) {
        ::setenv("AUDITLOG", flags, 1);
        // The name holds the process id, which tests in one process share. A file left by an
        // earlier test would be taken for this one's, so it is removed before the log is opened.
        const std::string path = formatted("audit.log.%d", platform::process_id());
        static_cast<void>(platform::remove_file(path));
        audit_init_log(platform::process_id());
        TableSpec& customers = table("tccom001", 100, {{"cuno", 6, 4}, {"kind", 2, 2}});
        EXPECT_EQ(describe(customers), 0);
        EXPECT_EQ(table_action(customers, T_CLTBL), 0);
        // The explicit length keeps the leading zero byte. High byte first, the two bytes are the
        // number 7, which the row dump prints as <7>.
        EXPECT_EQ(insert(customers, {"C1", std::string("\0\7", 2)}), 0);
        EXPECT_EQ(commit(), 0);
        // Closing comes before reading, so that the file is complete.
        audit_close_log();
        const platform::Result<std::string> text = platform::read_file(path);
        static_cast<void>(platform::remove_file(path));
        // A failed read is how a missing file shows; a log that exists but is empty would give an
        // empty string instead.
        return text ? std::optional(*text) : std::nullopt;
    }
};

TEST_F(AuditLog, TheTraceAloneUnderFlagOne) {
    const std::optional<std::string> text = log_of("1");
    ASSERT_TRUE(text);
    EXPECT_THAT(*text,
                AllOf(HasSubstr("In audit_handle_ddinfo column 'cuno'"), HasSubstr("In open_sequence sequence 0"),
                      HasSubstr("\n\t----- Session first : T_CLEAR ON tccom001100 -----\n\n"),
                      HasSubstr("\n\t----- Session first : R_INSERT ON tccom001100 -----\n\n"),
                      HasSubstr("tccom001100 snat ( 0 ) row_number( 0 )\n"),
                      HasSubstr("In insert_table_into_ti_list; table tccom001 100\n"), HasSubstr("Out flush_to_file\n"),
                      HasSubstr("In aud_rm_2ph_mem\n"),
                      HasSubstr("In fill_commit_time_str\nOut fill_commit_time_str; [" +
                                std::string(date_time_text(date_time_of(next_id))) + "]\n"),
                      HasSubstr("In write_info_hdr CURR_OFFSET IN INFO FILE 99, SEQ NUM 0\n"),
                      Not(HasSubstr("*** AUDIT_ROW")), Not(HasSubstr("*** SEQ HDR"))));
}

// The row and sequence header dumps that flag 1 must leave out have to appear here.
TEST_F(AuditLog, EverythingUnderThirtySeven) {
    const std::optional<std::string> text = log_of("37");
    ASSERT_TRUE(text);
    EXPECT_THAT(
        *text,
        AllOf(HasSubstr("*** AUDIT_ROW in mk_entire_row() ***"), HasSubstr("Action = Insert Row"),
              HasSubstr("Col name <kind> : \t<7>"), HasSubstr("*** Audit DD Information in audit_handle_ddinfo()"),
              HasSubstr("cuno         6     4     4     1     C  (Primary Index Part)"),
              HasSubstr("*** SEQ HDR in put_seq_hdr() ***"), HasSubstr("*** TRAN HDR in put_tran_hdr() ***"),
              HasSubstr("*** INFO HDR in put_info_hdr() ***"), HasSubstr("*** 2-Phase Table in aud_mk_2ph_tbl() ***")));
}

TEST_F(AuditLog, NoFileWithoutFlags) {
    // Neither value may create the file at all, which is stricter than writing nothing to it.
    EXPECT_FALSE(log_of("0"));
    EXPECT_FALSE(log_of(""));
}

}  // namespace
}  // namespace tarv::test
