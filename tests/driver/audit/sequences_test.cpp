// Sequences of a trail: their creation, rollover by size, dictionary, version and termination, the numbers that may
// be used again, and the trails that are refused as they are.

#include <gmock/gmock.h>

#include <filesystem>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "db/common/commands.h"
#include "db/common/errors.h"
#include "db/protocol/audit_columns.h"
#include "driver/audit/audit_log.h"
#include "driver/audit/audit_spec.h"
#include "driver/audit/refusal_log.h"
#include "driver/audit/trail_files.h"
#include "driver/common/errors.h"
#include "layer_fixture.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace driver;
using testing::HasSubstr;

// Reads in binary, so that two snapshots compare byte for byte. A file that can't be opened gives
// an empty string and no error.
std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Opening for input and output without truncation changes only the given bytes and leaves the rest
// of the file; a missing file is not created. The stream closes on return, so the bytes are out of
// its buffer before the next commit runs.
void overwrite(const std::string& path, int64_t offset, std::string_view bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The tests share one pattern: commit_rows fills sequences with batches of known size,
// change_header or overwrite puts the files into a state that is hard to reach otherwise, and the
// next commit either goes on or is refused. The outcome is then read back through trail(), through
// raw file contents, which show that a refusal wrote nothing, and through the logs.
class Sequences : public LayerFixture {
protected:
    Sequences() {
        // TOSEQ 3 gives the numbers 0 to 3, so four sequences fill the trail, and 64K limits each
        // one to 65536 bytes. The tests' batch sizes and counts of commits follow from these two
        // values.
        environment.write("lib/audit_spec", "tccom:*:TOSEQ 3 MAXSEQSIZE 64K\n");
        ::setenv("AUD_NO_MINSEQSIZE", "1", 1);
        customers = &table("tccom001", 100, {{"cuno", 6, 8}, {"name", 6, 1000}});
        // An EXPECT, because the fatal ASSERT macros return from the function and can't be used in
        // a constructor.
        EXPECT_EQ(describe(*customers), 0);
    }

    /// One transaction of `rows` images of 1011 bytes each.
    int commit_rows(int rows) {
        // The keys run from C0000000, eight characters that fill cuno exactly. Each call starts
        // again at 0, so transactions repeat the same keys. A failed insert ends the batch before
        // its commit with -1, the value the tests also expect of a refused commit.
        for (int i = 0; i < rows; ++i) {
            if (insert(*customers, {formatted("C%07d", i), "x"}) != 0) return -1;
        }
        return commit();
    }

    /// Changes the header of sequence `seq` in the info file and in its sequence file alike.
    void change_header(int32_t seq, const std::function<void(SeqHeader&)>& change) {
        // The header is located afresh at each call, because headers can move within the info file
        // when one before them grows.
        const std::string info = contents(info_path("tccom001", 100));
        const int64_t at = find_seq_header(info, seq);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_GE(at, 0);
        // The stored length doesn't count its own two bytes. With two columns it is 63 + 2 * 12 =
        // 87, so the header takes 89 bytes: 65 fixed ones and 24 for the columns.
        const size_t length = load_big_endian<uint16_t>(info.data() + at) + 2u;
        SeqHeader header = *decode_seq_header(std::string_view(info).substr(at, 65),
                                              std::string_view(info).substr(at + 65, length - 65));
        // The change must keep the encoded length, and so the number of columns, because the
        // header is written back in place and a longer one would run into the bytes behind it.
        change(header);
        overwrite(info_path("tccom001", 100), at, encode_seq_header(header));
        const std::string file = sequence_path(info_path("tccom001", 100), seq);
        // The sequence file has its own copy of the header behind its identification. Both copies
        // must change together, or the next open finds a mismatch instead of the state that the
        // test wants. For a sequence whose file is gone, only the info file is changed.
        if (platform::file_exists(file)) overwrite(file, kSeqIdSize, encode_seq_header(header));
    }

    // Not owned: the fixture keeps the table. It is a pointer so that a test can put another
    // dictionary in its place, and commit_rows then writes through that one.
    TableSpec* customers = nullptr;
};

TEST_F(Sequences, TheyRollOverBySizeAndWrapOnlyOntoARemovedSequenceWhoseFileIsGone) {
    // Two batches hold 2 * 30 * 1011 = 60660 bytes of images; a third would bring them to 90990,
    // past 65536. So each sequence takes two commits, and eight commits fill the numbers 0 to 3.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(commit_rows(30), 0) << i << environment.logs();
    ReadTrail read = trail();
    ASSERT_EQ(read.fault, "");
    ASSERT_EQ(read.sequences.size(), 4u);
    for (int seq = 0; seq < 3; ++seq) {
        // Equality, not a mask: closing by size must leave no other reason in the status.
        EXPECT_EQ(read.sequences[seq].header.status, kSeqCreated | kSeqClosedBySize) << seq;
        EXPECT_NE(date_time_text(read.sequences[seq].header.end), kBlankDateTime);
        EXPECT_EQ(read.sequences[seq].transactions.size(), 2u);
        EXPECT_GE(platform::file_status(sequence_path(info_path("tccom001", 100), seq))->size, 65536);
    }
    EXPECT_EQ(read.info.end_seq, 3);
    EXPECT_EQ(read.committed().size(), 8u);

    const std::string before = contents(info_path("tccom001", 100));
    // The ninth batch needs a fifth sequence, so the number wraps to 0, whose header is not marked
    // removed and whose file is still there.
    EXPECT_EQ(commit_rows(30), -1);
    EXPECT_EQ(dbs_errno, E_QDM_AUDIT_COMMIT);
    EXPECT_THAT(environment.logs(), HasSubstr("Seq no 0 of tccom001100 exists. Delete it using Audit 4GL"));
    EXPECT_EQ(contents(info_path("tccom001", 100)), before) << "a refusal writes nothing";

    // The mark alone doesn't free the number: as long as the file exists the commit is refused,
    // now with another message.
    change_header(0, [](SeqHeader& header) { header.status |= kSeqRemoved; });
    EXPECT_EQ(commit_rows(30), -1);
    EXPECT_THAT(environment.logs(), HasSubstr("exists although marked deleted. Delete it using unix command"));

    // With the mark set and the file gone, both conditions for using number 0 again are met.
    ASSERT_TRUE(platform::remove_file(sequence_path(info_path("tccom001", 100), 0)));
    ASSERT_EQ(commit_rows(30), 0) << environment.logs();
    read = trail();
    ASSERT_EQ(read.fault, "");
    EXPECT_EQ(read.info.current_seq, 0);
    // The header is a new one: the removed mark and the earlier closing reason are gone, and only
    // the new transaction is in the sequence.
    EXPECT_EQ(read.sequences[0].header.status, kSeqCreated);
    EXPECT_EQ(read.sequences[0].transactions.size(), 1u);
}

// Counts occurrences that don't overlap, so "aa" is found twice in "aaaa". The part must not be
// empty, because the search moves on by its length.
size_t count_of(const std::string& text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST_F(Sequences, AFullTrailRefusesEveryCommitAndSaysSoOnceForEachCauseAndPeriod) {
    for (int i = 0; i < 8; ++i) ASSERT_EQ(commit_rows(30), 0) << i << environment.logs();
    const std::string full = "Seq no 0 of tccom001100 exists. Delete it using Audit 4GL";
    const std::string aborted = "Sess first : flush_to_file failed for table tccom001100. ABORT !!";
    // Every one of the 50 commits fails and sets the error, but only the first is told in the log;
    // the other 49 are counted in silence.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(commit_rows(30), -1);
        EXPECT_EQ(dbs_errno, E_QDM_AUDIT_COMMIT);
    }
    std::string log = environment.logs();
    EXPECT_EQ(count_of(log, full), 1u);
    EXPECT_EQ(count_of(log, aborted), 1u);

    // Another cause is told at once, and only once too.
    change_header(0, [](SeqHeader& header) { header.status |= kSeqRemoved; });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(commit_rows(30), -1);
    log = environment.logs();
    EXPECT_EQ(count_of(log, "exists although marked deleted. Delete it using unix command"), 1u);
    // The abort line reads the same for both causes, yet it comes a second time: it is held back
    // together with its cause, not by its own text.
    EXPECT_EQ(count_of(log, aborted), 2u);

    // In the next period the cause is told again, with the number of refusals left out.
    change_header(0, [](SeqHeader& header) { header.status &= ~kSeqRemoved; });
    // The first cause was already told, so it stays silent until its period is over.
    platform::pause(kRefusalPeriod);
    EXPECT_EQ(commit_rows(30), -1);
    log = environment.logs();
    EXPECT_EQ(count_of(log, full), 2u);
    // 50 refusals less the one that was told make 49. The refusals for the other cause in between
    // are not in this number.
    EXPECT_EQ(count_of(log, "49 more commits of table tccom001100 were refused for the cause below"), 1u);
}

TEST_F(Sequences, ATransactionLargerThanASequenceIsRefusedAndWritesNothing) {
    // Makes the trail first, so that there is an info file to compare after the refusal.
    ASSERT_EQ(commit_rows(1), 0);
    const std::string before = contents(info_path("tccom001", 100));
    // 70 * 1011 = 70770 bytes of images exceed the 65536 of a whole sequence, so a rollover would
    // not help either.
    EXPECT_EQ(commit_rows(70), -1);
    EXPECT_EQ(dbs_errno, E_QDM_AUDIT_COMMIT);
    EXPECT_THAT(environment.logs(), HasSubstr("Long transaction in sess first table tccom001100. ABORT"));
    EXPECT_EQ(contents(info_path("tccom001", 100)), before);
    EXPECT_EQ(commit_rows(1), 0) << "the next one goes on";
}

TEST_F(Sequences, AnAddedColumnClosesTheSequenceAndMovesTheLaterHeadersOfAReusedNumber) {
    // Fills the numbers 0 to 3, so that the next sequence has to take number 0, whose header
    // stands before three others in the info file.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(commit_rows(30), 0) << i;
    change_header(0, [](SeqHeader& header) { header.status |= kSeqRemoved; });
    ASSERT_TRUE(platform::remove_file(sequence_path(info_path("tccom001", 100), 0)));

    // The same table and company with one column more. Describing it hands the layer a dictionary
    // that no longer agrees with the header of the current sequence, 3.
    TableSpec& wider = table("tccom001", 100, {{"cuno", 6, 8}, {"name", 6, 1000}, {"kind", 1, 1}});
    ASSERT_EQ(describe(wider), 0);
    session.tables.clear();
    customers = &wider;
    ::setenv("AUDITLOG", "10", 1);
    audit_init_log(platform::process_id());
    ASSERT_EQ(commit_rows(1), 0) << environment.logs();
    // The log is closed before it is read, so that what was written to it is complete.
    audit_close_log();
    const std::string log_path = formatted("audit.log.%d", platform::process_id());
    EXPECT_THAT(platform::read_file(log_path).value_or(""), HasSubstr("*** SEQ HDR in dd_change_actions()() ***"))
        << "the new header is dumped as the dictionary change writes it";
    static_cast<void>(platform::remove_file(log_path));
    const ReadTrail read = trail();
    ASSERT_EQ(read.fault, "");
    ASSERT_EQ(read.sequences.size(), 4u);
    EXPECT_EQ(read.sequences[0].header.columns.size(), 3u);
    // The length goes from 87 to 99, so the header no longer fits its old place, and those of
    // sequences 1 to 3 have to move up by 12 bytes.
    EXPECT_EQ(read.sequences[0].header.length, 63 + 3 * 12) << "12 bytes longer";
    // A mask, because the status also has the bit for a created sequence. Sequence 3 was the
    // current one when the column was added.
    EXPECT_EQ(read.sequences[3].header.status & kSeqClosedByDictionary, kSeqClosedByDictionary);
    EXPECT_EQ(read.sequences[1].header.seq, 1) << "the later headers moved behind it";
    EXPECT_EQ(read.sequences[0].transactions.at(0).images[0].data.size(), 8u + 1000 + 1);
}

TEST_F(Sequences, EachKindOfDictionaryChangeIsTracedAsItClosesTheSequence) {
    // The first commit and four dictionary changes use the numbers 0 to 4. With TOSEQ 3 the last
    // change would wrap onto sequence 0 and be refused.
    environment.write("lib/audit_spec", "tccom:*:TOSEQ 9 MAXSEQSIZE 64K\n");
    ::setenv("AUDITLOG", "1", 1);
    const std::string log_path = formatted("audit.log.%d", platform::process_id());
    audit_init_log(platform::process_id());
    ASSERT_EQ(commit_rows(1), 0);
    // The recorded header is changed rather than the table, which looks the same to the layer as a
    // changed dictionary. The traces therefore give the changed value first and the table's own
    // second, as in "999 1000".
    const struct {
        std::function<void(SeqHeader&)> change;
        const char* trace;
    } cases[] = {
        {[](SeqHeader& h) { h.columns[1].name = "nome"; },
         "In check_curr_seq Col 1 different nome name !! DD_CHANGE\n"},
        {[](SeqHeader& h) { h.columns[1].size = 999; },
         "In check_curr_seq Col name Size changed 999 1000 !! DD_CHANGE\n"},
        {[](SeqHeader& h) { h.columns[1].type = 7; }, "In check_curr_seq Col name Type changed 7 6 !! DD_CHANGE\n"},
        {[](SeqHeader& h) { h.primary = 2; }, "In check_curr_seq no_prim changed 2 1 !! DD_CHANGE+NR_COLS_CHANGE\n"},
    };
    int32_t seq = 0;
    for (const auto& [change, trace] : cases) {
        change_header(seq, change);
        ASSERT_EQ(commit_rows(1), 0) << trace << environment.logs();
        // Each change closes the current sequence and the commit opens the next number, which is
        // the one whose header the next case changes.
        EXPECT_EQ(trail().info.current_seq, ++seq) << trace;
    }
    audit_close_log();
    const std::string log = platform::read_file(log_path).value_or("");
    for (const auto& [change, trace] : cases) EXPECT_THAT(log, HasSubstr(trace));
    static_cast<void>(platform::remove_file(log_path));
}

TEST_F(Sequences, AnotherVersionOrATerminationClosesTheSequence) {
    ASSERT_EQ(commit_rows(1), 0);
    // Only the recorded version differs here; the dictionary still agrees, so the version alone
    // must close the sequence.
    change_header(0, [](SeqHeader& header) { header.version = "4   "; });
    ASSERT_EQ(commit_rows(1), 0) << environment.logs();
    ReadTrail read = trail();
    ASSERT_EQ(read.fault, "");
    ASSERT_EQ(read.sequences.size(), 2u);
    EXPECT_TRUE(read.sequences[0].header.status & kSeqClosedByVersion);

    // A recognisable end, so that the check below can tell whether closing the sequence replaced
    // it with another time.
    const DateTime ended = date_time_of(86400);
    change_header(1, [&](SeqHeader& header) {
        header.status |= kSeqTerminated;
        header.end = ended;
    });
    ASSERT_EQ(commit_rows(1), 0) << environment.logs();
    read = trail();
    ASSERT_EQ(read.fault, "");
    ASSERT_EQ(read.sequences.size(), 3u);
    EXPECT_EQ(read.sequences[1].header.end, ended) << "a terminated sequence keeps its end";
    EXPECT_EQ(read.info.current_seq, 2);
}

TEST_F(Sequences, ATrailThatCannotBeTrustedIsRefusedAndLeftAsItIs) {
    ::setenv("AUDITLOG", "1", 1);
    const std::string log_path = formatted("audit.log.%d", platform::process_id());
    audit_init_log(platform::process_id());
    ASSERT_EQ(commit_rows(1), 0);
    const std::string info = info_path("tccom001", 100);
    const std::string sound = contents(info);
    const auto four_bytes = [](uint32_t value) {
        std::string bytes(4, '\0');
        store_big_endian<uint32_t>(bytes.data(), value);
        return bytes;
    };
    // Each case breaks one field of the info file at its byte offset: the version at 0, the
    // current sequence number at 27, the current offset at 29. The first sequence header starts at
    // 41 with its length and has its number of columns 54 bytes further on.
    const struct {
        const char* fault;
        int64_t offset;
        // Strings with zero bytes are given an explicit length, since a plain literal would end at
        // the first of them. The bytes 03 e8 are 1000, one above the highest number.
        std::string bytes;
        const char* message;
    } cases[] = {
        {"version 1", 0, "1   ", "have structure version 1   , which can not be used"},
        {"an offset of 4 GiB", 29, four_bytes(0xFFFFFFFF), "Mapped to error 252"},
        {"an offset past the sequence file", 29, four_bytes(1 << 20), "lies outside sequence file"},
        {"a sequence number above 999", 27, std::string("\x03\xe8", 2), "Mapped to error 252"},
        {"a header of length 0", 41, std::string("\0\0", 2), "Info. file is corrupted"},
        {"65535 columns", 41 + 54, std::string("\xff\xff", 2), "Info. file is corrupted"},
    };
    for (const auto& [fault, offset, bytes, message] : cases) {
        overwrite(info, offset, bytes);
        const std::string broken = contents(info);
        EXPECT_EQ(commit_rows(1), -1) << fault;
        EXPECT_EQ(dbs_errno, E_QDM_AUDIT_COMMIT) << fault;
        EXPECT_THAT(environment.logs(), HasSubstr(message)) << fault;
        EXPECT_EQ(contents(info), broken) << fault;
        // The refusal left the length of the file alone, so writing the sound bytes from the start
        // restores it completely for the next case.
        overwrite(info, 0, sound);
    }
    ASSERT_EQ(commit_rows(1), 0) << environment.logs();
    EXPECT_EQ(trail().fault, "");
    audit_close_log();
    EXPECT_THAT(platform::read_file(log_path).value_or(""),
                HasSubstr("Audit files for table tccom001 company 100 have structure version 1   , which can not be "
                          "used. Move or delete audit files of this table. Error 254 set.\n"))
        << "the audit log has the refusal too";
    static_cast<void>(platform::remove_file(log_path));
}

TEST_F(Sequences, ACopyOfAHeaderMoveThatCannotBeTheMoveIsRefusedAndLeftAsItIs) {
    ASSERT_EQ(commit_rows(1), 0);
    const std::string info = info_path("tccom001", 100);
    const std::string sound = contents(info);
    // After one commit the info file holds a single sequence header, so everything behind the info
    // header is a valid block to move. The cases can then spoil the position, the amount or the
    // length separately.
    const std::string header = sound.substr(kInfoHeaderSize);
    // The copy starts with two big-endian 64-bit numbers, the target position and the number of
    // bytes, followed by the bytes to move.
    const auto copy_of = [](uint64_t position, const std::string& moved) {
        std::string bytes(16, '\0');
        store_big_endian<uint64_t>(bytes.data(), position);
        store_big_endian<uint64_t>(bytes.data() + 8, moved.size());
        return bytes + moved;
    };
    for (const auto& [fault, copy] : {
             std::pair("a place 8 TiB away", copy_of(uint64_t{1} << 43, header)),
             std::pair("a place inside the info header", copy_of(3, header)),
             std::pair("nothing to move", copy_of(kInfoHeaderSize, "")),
             std::pair("a header of a wrong length", copy_of(kInfoHeaderSize, header.substr(0, 70))),
         }) {
        // The file stands beside the info file, where the layer looks for a header move that was
        // not finished.
        environment.write("trails/atccom/tccom001100.tinf", copy);
        EXPECT_EQ(commit_rows(1), -1) << fault;
        EXPECT_THAT(environment.logs(), HasSubstr("of a header move of tccom001100 is corrupted. Mapped to error 252"))
            << fault;
        EXPECT_EQ(contents(info), sound) << fault;
    }
    // Once the copy is gone the trail takes commits again, so the refusals left no damage.
    ASSERT_TRUE(platform::remove_file(environment.path("trails/atccom/tccom001100.tinf")));
    ASSERT_EQ(commit_rows(1), 0) << environment.logs();
}

TEST_F(Sequences, ASequenceFileWhoseHeaderIsCutShortIsRefusedWithTheReadThatFailed) {
    ASSERT_EQ(commit_rows(1), 0);
    const std::string info = info_path("tccom001", 100);
    const std::string seq = sequence_path(info, 0);
    const std::string sound_info = contents(info);
    const std::string sound_seq = contents(seq);
    // The fixed part of the header is 65 bytes. A cut after 30 ends within it; a cut after 70
    // leaves it whole and only 5 of the 24 column bytes, so the second read fails.
    for (const auto& [cut, message] :
         {std::pair(kSeqIdSize + 30, "Read HEADER failed for seq. header in sequence file"),
          std::pair(kSeqIdSize + 70, "Read COLUMNS failed for seq. header in sequence file")}) {
        overwrite(info, 0, "1   ");
        ASSERT_EQ(commit_rows(1), -1) << "the failure closes the files, so that the next commit opens them again";
        overwrite(info, 0, sound_info);
        std::filesystem::resize_file(seq, cut);
        platform::pause(kRefusalPeriod);  // both end as a mismatch of the headers
        EXPECT_EQ(commit_rows(1), -1) << message;
        EXPECT_THAT(environment.logs(), HasSubstr(message));
        // Puts back the whole sequence file, as the next case and the last commit start from a
        // sound one.
        environment.write("trails/atccom/acom001100.000", sound_seq);
    }
    ASSERT_EQ(commit_rows(1), 0) << environment.logs();
}

TEST_F(Sequences, ANewerSpecificationRefreshesTheInfoHeaderAndKeepsItsPlace) {
    ASSERT_EQ(commit_rows(1), 0);
    const InfoHeader before = trail().info;
    // The time of the file decides whether a specification counts as newer, so it is moved
    // explicitly instead of relying on the time between two writes. The specification held in
    // memory must be dropped too, or the rewritten file would not be read.
    const auto rewrite = [&](const char* text, std::chrono::seconds moved) {
        environment.write("lib/audit_spec", text);
        const std::string path = environment.path("lib/audit_spec");
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + moved);
        audit_forget_spec();
    };
    rewrite("tccom:*:TOSEQ 5 SECURITY 8 MAXSEQSIZE 128K\n", std::chrono::seconds(100));
    ASSERT_EQ(commit_rows(1), 0) << environment.logs();
    InfoHeader after = trail().info;
    EXPECT_EQ(after.to_seq, 5);
    EXPECT_EQ(after.security, 8);
    EXPECT_EQ(after.max_seq_size, 131072);
    EXPECT_GT(after.spec_stamp, before.spec_stamp);
    EXPECT_EQ(after.current_seq, before.current_seq);
    EXPECT_EQ(after.end_seq, before.end_seq);
    EXPECT_GT(after.current_offset, before.current_offset) << "the commit went on where the last one ended";

    // About 1000 seconds in the past, while the applied one was moved 100 seconds ahead, so this
    // is clearly the older. Its TOSEQ 7 must not replace the 5.
    rewrite("tccom:*:TOSEQ 7\n", -std::chrono::seconds(1000));
    ASSERT_EQ(commit_rows(1), 0) << environment.logs();
    EXPECT_EQ(trail().info.to_seq, 5) << "a specification older than the info file's settings is not applied";
}

TEST_F(Sequences, ASequenceWrittenWithAuditColumnsNeedsThemStill) {
    ASSERT_EQ(commit_rows(1), 0);
    // A nonzero configuration time in the header says that the sequence was written with audit
    // columns, while this test has received no configuration.
    change_header(0, [](SeqHeader& header) { header.config = 600000000; });
    EXPECT_EQ(commit_rows(1), -1);
    EXPECT_THAT(environment.logs(), HasSubstr("Missing auditcols configuration"));
    EXPECT_EQ(trail().committed().size(), 1u);
}

TEST_F(Sequences, ASequenceClosedUnderANewerConfigurationGetsOnlyTheReasonThatClosedIt) {
    ASSERT_EQ(commit_rows(30), 0);
    change_header(0, [](SeqHeader& header) { header.config = 600000000; });
    // The received configuration is older than the one in the header, so the two differ while the
    // sequence still has room.
    auditcols_receive({.file_time = 500000000, .entries = {}});
    // This batch still fits into sequence 0; the third one, 90990 bytes in all, forces the
    // rollover.
    ASSERT_EQ(commit_rows(30), 0) << environment.logs();
    ASSERT_EQ(commit_rows(30), 0) << environment.logs();
    const ReadTrail read = trail();
    ASSERT_EQ(read.fault, "");
    ASSERT_EQ(read.sequences.size(), 2u);
    // Exact equality shows that the differing configuration added no closing reason of its own.
    EXPECT_EQ(read.sequences[0].header.status, kSeqCreated | kSeqClosedBySize);
    EXPECT_EQ(read.sequences[1].header.config, 500000000);
}

TEST_F(Sequences, FilesDeletedBehindTheServersBackAreOpenedAfreshAndRefusedWithWhatToDo) {
    const std::string info = info_path("tccom001", 100);
    const struct {
        std::string deleted;
        const char* found;
        const char* refusal;
    } cases[] = {
        {sequence_path(info, 0), "Open Sequence file tccom001100.000 found deleted\n",
         "for seq. 0 of tccom001100 is missing. Terminate sequence using Audit 4GL\n"},
        {info, "Open Info file tccom001100.inf found deleted\n",
         "for seq. 0 of tccom001100 exists. Roll or Purge audit files using Audit 4GL\n"},
    };
    for (const auto& [deleted, found, refusal] : cases) {
        // Each case starts without either file, so the commit below makes a new trail. Losing both
        // files is accepted; losing only one of them is refused.
        for (const std::string& file : {info, sequence_path(info, 0)}) static_cast<void>(platform::remove_file(file));
        ASSERT_EQ(commit_rows(1), 0) << environment.logs();
        const std::string sequence = contents(sequence_path(info, 0));
        ASSERT_TRUE(platform::remove_file(deleted));
        EXPECT_EQ(commit_rows(1), -1) << found;
        EXPECT_EQ(dbs_errno, E_QDM_AUDIT_COMMIT);
        EXPECT_THAT(environment.logs(), HasSubstr(found));
        EXPECT_THAT(environment.logs(), HasSubstr(refusal));
        // Only the second case still has its sequence file here, and it must be unchanged.
        if (platform::file_exists(sequence_path(info, 0))) {
            EXPECT_EQ(contents(sequence_path(info, 0)), sequence) << "a refusal writes nothing";
        }
    }
}

TEST_F(Sequences, TheFirstTransactionOfATrailThatCannotHoldItLeavesNoInfoFile) {
    EXPECT_EQ(commit_rows(70), -1);
    EXPECT_EQ(dbs_errno, E_QDM_AUDIT_COMMIT);
    EXPECT_THAT(environment.logs(), HasSubstr("Long transaction in sess first table tccom001100. ABORT !!!"));
    // The trail is new, so an info file would have had to come from the refused commit itself.
    EXPECT_FALSE(platform::file_exists(info_path("tccom001", 100)));
    ASSERT_EQ(commit_rows(1), 0) << environment.logs();
    EXPECT_EQ(trail().committed().size(), 1u);
}

TEST_F(Sequences, ARolloverMovesTheInfoHeaderOnBeforeItMakesTheNextSequence) {
    ASSERT_EQ(commit_rows(30), 0);
    ASSERT_EQ(commit_rows(30), 0);
    const std::string next = sequence_path(info_path("tccom001", 100), 1);
    // The link points to a file that doesn't exist, so following it would create that file, which
    // the check on "elsewhere" would find.
    std::filesystem::create_symlink(environment.path("elsewhere"), next);
    EXPECT_EQ(commit_rows(30), -1) << "a link in the place of the next sequence is not followed";
    ReadTrail read = read_trail(info_path("tccom001", 100));
    // The info header already names sequence 1 at offset 0 and sequence 0 is closed, although
    // sequence 1 could not be made.
    EXPECT_EQ(read.info.current_seq, 1);
    EXPECT_EQ(read.info.current_offset, 0);
    EXPECT_TRUE(read.sequences.at(0).header.status & kSeqClosedBySize);
    EXPECT_FALSE(platform::file_exists(environment.path("elsewhere")));

    ASSERT_TRUE(platform::remove_file(next));
    // The commit picks up from that state and makes sequence 1, without skipping to 2.
    ASSERT_EQ(commit_rows(30), 0) << environment.logs();
    read = trail();
    ASSERT_EQ(read.fault, "");
    EXPECT_EQ(read.info.current_seq, 1);
    EXPECT_EQ(read.sequences.at(1).transactions.size(), 1u);
    // Two transactions in sequence 0 and one in sequence 1; the refused batch is not among them.
    EXPECT_EQ(read.committed().size(), 3u);
}

TEST_F(Sequences, TheNearEndWarningComesWhenFewNumbersAreLeft) {
    // A new trail stands at 0 with an end of 3, so three numbers are left: a margin of 3 gives no
    // warning, a margin of 5 does. An unset and an empty variable both mean no warning. The warned
    // case must stay last, because the logs accumulate and the text doesn't name the company.
    const struct {
        const char* margin;  // of AUDIT_NEAR_TOSEQ, or none
        bool warned;
    } cases[] = {{nullptr, false}, {"", false}, {"3", false}, {"5", true}};
    int company = 100;
    for (const auto& [margin, warned] : cases) {
        if (margin != nullptr) {
            ::setenv("AUDIT_NEAR_TOSEQ", margin, 1);
        } else {
            ::unsetenv("AUDIT_NEAR_TOSEQ");
        }
        // A new company for each case gives a new trail, which starts at sequence 0 again.
        TableSpec& other = table("tccom001", ++company, {{"cuno", 6, 8}});
        ASSERT_EQ(describe(other), 0);
        ASSERT_EQ(insert(other, {"C1"}), 0);
        ASSERT_EQ(commit(), 0) << environment.logs();
        const std::string warning = formatted("NEAR_END: WARNING : End of sequence approaching ... Curr 0 End 3\n");
        EXPECT_EQ(environment.logs().find(warning) != std::string::npos, warned) << (margin ? margin : "unset");
    }
    ::unsetenv("AUDIT_NEAR_TOSEQ");
}

TEST_F(Sequences, NewFilesAndDirectoriesAreTheEnvironmentGroupsWhateverTheMask) {
    const uint32_t group = platform::file_status(environment.path(""))->group;
    // Left to the mask, a file mode of 0660 would become 0640 under 022 and 0600 under 077, so the
    // expected modes hold only if the layer sets them itself.
    for (const uint32_t mask : {022u, 077u}) {
        const uint32_t previous = platform::set_file_creation_mask(mask);
        // Each mask gets a table of another package, so that the directory is also made anew under
        // that mask.
        const std::string name = mask == 022 ? "tcitm001" : "tdsls001";
        TableSpec& other = table(name, 100, {{"item", 6, 2}});
        ASSERT_EQ(describe(other), 0);
        ASSERT_EQ(insert(other, {"I1"}), 0);
        ASSERT_EQ(commit(), 0) << environment.logs();
        platform::set_file_creation_mask(previous);
        const std::string path = info_path(name, 100);
        for (const std::string& file : {path, sequence_path(path, 0)}) {
            EXPECT_EQ(platform::file_status(file)->mode & 0777, 0660u) << file;
            EXPECT_EQ(platform::file_status(file)->group, group) << file;
        }
        const std::string directory = path.substr(0, path.rfind('/'));
        EXPECT_EQ(platform::file_status(directory)->mode & 0777, 0770u) << directory;
        EXPECT_EQ(platform::file_status(directory)->group, group);
    }
}

}  // namespace
}  // namespace tarv::test
