/*
 * Writes dumps that are split over several files, reads them back and checks both the bytes on
 * disk and the status that ended the reading. One helper writes records and commits them, another
 * collects the lines up to the first status other than kDumpOk. With the limit of 100 bytes that
 * most tests use, a record of 60 bytes fills a part, so the number of records sets the number of
 * parts. Two tests repeat a dump with a power cut at an ever later system call, until a round gets
 * through uncut.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "support/files.h"
#include "support/power_cut_system_calls.h"
#include "table_tools/dump_file.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;

class DumpFiles : public testing::Test {
protected:
    std::string path(std::string_view name) const { return directory.path(name); }
    bool exists(std::string_view name) const { return std::filesystem::exists(path(name)); }
    std::string read(std::string_view name) const { return directory.read(name); }

    /// Writes the records into a committed text dump.
    void write_dump(std::string_view name, const std::vector<std::string>& records, int64_t limit) {
        std::unique_ptr<DumpFile> dump = DumpFile::dump_open(path(name), DumpAccess::kWrite, limit);
        ASSERT_NE(dump, nullptr) << DumpFile::open_error();
        for (const std::string& record : records) ASSERT_EQ(dump->dump_write(record), kDumpOk);
        ASSERT_EQ(dump->commit(), kDumpOk) << dump->error();
    }

    // Returns the lines read before the reading stopped and gives the reason in end. The loop runs
    // while the status is kDumpOk, so end holds some other value afterwards. A dump that cannot be
    // opened gives kDumpFailed and no lines.
    std::vector<std::string> read_lines(std::string_view name, int& end) {
        std::unique_ptr<DumpFile> dump = DumpFile::dump_open(path(name), DumpAccess::kRead);
        std::vector<std::string> lines;
        if (!dump) {
            end = kDumpFailed;
            return lines;
        }
        std::string line;
        while ((end = dump->dump_read_line(line)) == kDumpOk) lines.push_back(line);
        return lines;
    }

    test::TemporaryDirectory directory;
};

TEST_F(DumpFiles, APartHoldsItsTimestampAndTheRecordsThatFitAndALongRecordGoesAlone) {
    const std::string row(59, 'r'), long_row(199, 'L');
    write_dump("dump", {row + '\n', row + '\n', long_row + '\n', row + '\n'}, 100);
    // The timestamp differs from run to run, so it is taken from the first part. The other parts
    // must repeat it, as the reader stops at a part with another one.
    const std::string timestamp = read("dump").substr(0, kTimestampLineLength);
    EXPECT_TRUE(dump_timestamp_valid(timestamp.substr(0, kTimestampLineLength - 1)));
    EXPECT_EQ(read("dump"), timestamp + row + '\n');
    EXPECT_EQ(read("dump.1"), timestamp + row + '\n');
    EXPECT_EQ(read("dump.2"), timestamp + long_row + '\n');
    EXPECT_EQ(read("dump.3"), timestamp + row + '\n');
    EXPECT_FALSE(exists("dump.4"));
    int end = 0;
    EXPECT_EQ(read_lines("dump", end), (std::vector<std::string>{row, row, long_row, row}));
    EXPECT_EQ(end, kDumpEnd);
}

TEST_F(DumpFiles, NothingOfTheDumpsNamesChangesUntilItIsCommittedAndStalePartsGo) {
    const std::string row(59, 'r');
    write_dump("dump", {row + '\n', row + '\n', row + '\n'}, 100);
    ASSERT_TRUE(exists("dump.2"));
    const std::string old_base = read("dump");
    {
        std::unique_ptr<DumpFile> dump = DumpFile::dump_open(path("dump"), DumpAccess::kWrite, 100);
        ASSERT_NE(dump, nullptr);
        ASSERT_EQ(dump->dump_write(row + '\n'), kDumpOk);
        EXPECT_EQ(read("dump"), old_base);
        EXPECT_EQ(dump->current_file(), path("dump") + ".tmp");
        // Dropped without its commit: the new dump leaves nothing.
    }
    EXPECT_EQ(read("dump"), old_base);
    EXPECT_FALSE(exists("dump.tmp"));
    // One record needs one part, so this commit has to remove dump.1 and dump.2 of the older dump,
    // which it does not overwrite.
    write_dump("dump", {row + '\n'}, 100);
    EXPECT_FALSE(exists("dump.1"));
    EXPECT_FALSE(exists("dump.2"));
    int end = 0;
    EXPECT_EQ(read_lines("dump", end).size(), 1u);
}

TEST_F(DumpFiles, APowerCutLeavesTheOldDumpOrTheNewOneWholeOrADumpThatReadsAsCut) {
    const std::string old_row(59, 'o'), new_row(59, 'n');
    const std::vector<std::string> old_lines(3, old_row), new_lines(4, new_row);
    // Four rounds share a cut point, each with its own seed: calls 0 to 3 cut at system call 1,
    // calls 4 to 7 at system call 2. The loop has no bound of its own and ends with the first
    // round that finishes before its cut.
    for (uint32_t call = 0;; ++call) {
        const int cut_at = static_cast<int>(call / 4) + 1;
        SCOPED_TRACE(formatted("cut at call %d, seed %u", cut_at, call));
        // Parts of either name may be left from the round before. In the first round there are
        // none, so removing an absent dump has to succeed too.
        ASSERT_EQ(DumpFile::dump_remove(path(std::string("dump") + std::string(kTemporarySuffix))), kDumpOk);
        ASSERT_EQ(DumpFile::dump_remove(path("dump")), kDumpOk);
        write_dump("dump", {old_row + '\n', old_row + '\n', old_row + '\n'}, 100);
        bool cut = false, committed = false;
        {
            // The old dump is written before this object exists, so it is not subject to the cut.
            // Opening, writing, committing and destroying the new dump all happen within its
            // scope.
            test::PowerCutSystemCalls calls(cut_at, call);
            if (std::unique_ptr<DumpFile> dump = DumpFile::dump_open(path("dump"), DumpAccess::kWrite, 100)) {
                bool written = true;
                for (const std::string& line : new_lines) written = written && dump->dump_write(line + '\n') == kDumpOk;
                committed = written && dump->commit() == kDumpOk;
            }
            // Asked after the dump is destroyed, so that a cut during its clean-up counts too.
            cut = calls.cut();
            if (cut) calls.settle();
        }
        int end = 0;
        const std::vector<std::string> lines = read_lines("dump", end);
        // A dump that reads to its end is one of the two, and the new one once its commit was reported.
        if (end == kDumpEnd) {
            // The dumps differ in text and in length, three lines against four, so a mixture
            // equals neither. The old one is accepted as long as no commit was reported.
            EXPECT_TRUE(lines == new_lines || (lines == old_lines && !committed)) << lines.size() << " lines";
        } else {
            EXPECT_THAT(end, testing::AnyOf(kDumpFailed, kDumpForeignPart, kDumpTruncated));
            EXPECT_FALSE(committed);
        }
        if (!cut) break;
    }
}

TEST_F(DumpFiles, APowerCutAfterTheSyncBeforeADropLeavesTheRowsInTheDumpOrInItsTemporaryOne) {
    // A dump that drops its table syncs the rows, drops, then commits; should the commit fail, the temporary dump
    // that it keeps is named for the rows, which exist nowhere else.
    const std::string old_row(59, 'o'), new_row(59, 'n');
    const std::vector<std::string> old_lines(3, old_row), new_lines(4, new_row);
    const std::string temporary = std::string("dump") + std::string(kTemporarySuffix);
    for (uint32_t call = 0;; ++call) {
        const int cut_at = static_cast<int>(call / 4) + 1;
        SCOPED_TRACE(formatted("cut at call %d, seed %u", cut_at, call));
        // A round whose commit failed may have kept its temporary dump, and the next round must
        // not take those rows for its own.
        ASSERT_EQ(DumpFile::dump_remove(path(temporary)), kDumpOk);
        ASSERT_EQ(DumpFile::dump_remove(path("dump")), kDumpOk);
        write_dump("dump", {old_row + '\n', old_row + '\n', old_row + '\n'}, 100);
        bool cut = false, synced = false, committed = false;
        std::string kept;
        {
            test::PowerCutSystemCalls calls(cut_at, call);
            if (std::unique_ptr<DumpFile> dump = DumpFile::dump_open(path("dump"), DumpAccess::kWrite, 100)) {
                bool written = true;
                for (const std::string& line : new_lines) written = written && dump->dump_write(line + '\n') == kDumpOk;
                synced = written && dump->dump_sync() == kDumpOk;
                committed = synced && dump->commit() == kDumpOk;
                kept = dump->temporary_file();
                // True once the rows are synced, which has to keep the temporary dump if the
                // commit failed. Otherwise it would vanish with the object, as a dump dropped
                // without its commit does.
                dump->dump_close(synced);
            }
            cut = calls.cut();
            if (cut) calls.settle();
        }
        int end = 0;
        std::vector<std::string> lines = read_lines("dump", end);
        // Taken when the sync was reported but the dump's own name does not give the new rows, for
        // instance because the old dump is still there. The temporary name must then give all
        // four.
        if (synced && !(end == kDumpEnd && lines == new_lines)) {
            // The table is gone: its rows are whole in the temporary dump.
            EXPECT_FALSE(committed);
            EXPECT_EQ(kept, path(temporary));
            lines = read_lines(temporary, end);
            EXPECT_EQ(end, kDumpEnd);
            EXPECT_EQ(lines, new_lines);
        } else if (end == kDumpEnd) {
            EXPECT_TRUE(lines == new_lines || (lines == old_lines && !committed)) << lines.size() << " lines";
        } else {
            EXPECT_THAT(end, testing::AnyOf(kDumpFailed, kDumpForeignPart, kDumpTruncated));
            EXPECT_FALSE(committed);
        }
        if (!cut) break;
    }
}

TEST_F(DumpFiles, TheReaderStopsAtAPartOfAnotherDumpAndReportsAHoleOrACutLine) {
    const std::string row(59, 'r');
    write_dump("dump", {row + '\n', row + '\n', row + '\n'}, 100);
    std::filesystem::copy_file(path("dump.2"), path("kept"));

    // A part of another dump: the end, with the message.
    {
        std::ofstream other(path("dump.1"), std::ios::trunc);
        other << "2000-01-01 00:00:00.000\n" << row << '\n';
    }
    testing::internal::CaptureStderr();
    int end = 0;
    EXPECT_EQ(read_lines("dump", end).size(), 1u);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("Timestamp incorrect for '" + path("dump.1") + "' (end of dump assumed)"));
    EXPECT_EQ(end, kDumpForeignPart);

    // A part missing before one that exists.
    std::filesystem::remove(path("dump.1"));
    // dump.2 still exists, so the missing dump.1 counts as a hole and not as the end of the dump.
    EXPECT_EQ(read_lines("dump", end).size(), 1u);
    EXPECT_EQ(end, kDumpTruncated);

    // A last line without its line end.
    std::filesystem::remove(path("dump.2"));
    {
        std::ofstream cut(path("dump"), std::ios::app);
        cut << "half a ro";
    }
    // The nine bytes without a line end are not handed out as a line, so the count stays at 1.
    EXPECT_EQ(read_lines("dump", end).size(), 1u);
    EXPECT_EQ(end, kDumpTruncated);
}

TEST_F(DumpFiles, ALineLongerThanTheLimitIsRefusedWhole) {
    // The helper asserts that each write succeeds, so it is the reader that refuses the line. It
    // hands out no piece of it, and the loop ends before the record after it.
    write_dump("dump", {std::string(kLongestDumpLine + 1, 'x') + '\n', "next\n"}, kLargestDumpPart);
    int end = 0;
    EXPECT_TRUE(read_lines("dump", end).empty());
    EXPECT_EQ(end, kDumpLineTooLong);
}

TEST_F(DumpFiles, ADumpWithoutTimestampIsRefusedOrReadFromItsFirstLine) {
    directory.write("old", "first\nsecond\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(DumpFile::dump_open(path("old"), DumpAccess::kRead), nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("Timestamp incorrect or failing for '" + path("old") + "' (dump ignored)"));
    // The same file opens once dumps without a timestamp are accepted. Its first line must then
    // come out as data and not be used up by the timestamp check.
    std::unique_ptr<DumpFile> dump = DumpFile::dump_open(path("old"), DumpAccess::kRead, 0, UntimedDumps::kAccept);
    ASSERT_NE(dump, nullptr);
    EXPECT_TRUE(dump->untimed());
    std::string line;
    ASSERT_EQ(dump->dump_read_line(line), kDumpOk);
    EXPECT_EQ(line, "first");
}

TEST_F(DumpFiles, RowImagesAreCompleteOnlyOnceMarkedAndRemoveTakesEveryPart) {
    const std::string image(40, 'i');
    {
        std::unique_ptr<DumpFile> dump = DumpFile::dump_open_images(path("images"), DumpAccess::kWrite, 100);
        ASSERT_NE(dump, nullptr);
        for (int i = 0; i < 5; ++i) ASSERT_EQ(dump->dump_write(image), kDumpOk);
    }
    // The writer above ended without dump_finish_images. Its rows already stand under the final
    // name, unlike those of a text dump, so the first byte has to tell that the part is
    // unfinished.
    EXPECT_EQ(read("images").front(), kPartBeingWritten);
    {
        std::unique_ptr<DumpFile> dump = DumpFile::dump_open_images(path("images"), DumpAccess::kRead);
        ASSERT_NE(dump, nullptr);
        EXPECT_EQ(dump->dump_check_complete(), kDumpFailed);
    }
    {
        std::unique_ptr<DumpFile> dump = DumpFile::dump_open_images(path("images"), DumpAccess::kWrite, 100);
        for (int i = 0; i < 5; ++i) ASSERT_EQ(dump->dump_write(image), kDumpOk);
        ASSERT_EQ(dump->dump_finish_images(), kDumpOk);
    }
    {
        std::unique_ptr<DumpFile> dump = DumpFile::dump_open_images(path("images"), DumpAccess::kRead);
        ASSERT_EQ(dump->dump_check_complete(), kDumpOk);
        std::string bytes;
        int count = 0;
        while (dump->dump_read_block(bytes, image.size()) == kDumpOk) {
            EXPECT_EQ(bytes, image);
            ++count;
        }
        EXPECT_EQ(count, 5);
    }
    // Two images make 80 bytes and a third would make 120, past the limit of 100, so five images
    // need three parts.
    ASSERT_TRUE(exists("images.2"));
    EXPECT_EQ(DumpFile::dump_remove(path("images")), kDumpOk);
    for (const char* part : {"images", "images.1", "images.2"}) EXPECT_FALSE(exists(part)) << part;
}

TEST_F(DumpFiles, PartSizesAreBoundedAndAnythingElseIsTheLargest) {
    // K, k, M and G multiply by powers of 1024, and a bare number counts bytes: 5k is 5 * 1024 =
    // 5120. Zero, a negative number, an unknown suffix and a size past the limit give the largest
    // part and no error. 2097153K is 1024 bytes more than 2G.
    const std::pair<const char*, int64_t> cases[] = {
        {"1K", 1024},
        {"5k", 5120},
        {"2M", 2 << 20},
        {"2048M", kLargestDumpPart},
        {"2G", kLargestDumpPart},
        {"3G", kLargestDumpPart},
        {"100", 100},
        {"0", kLargestDumpPart},
        {"-5", kLargestDumpPart},
        {"12X", kLargestDumpPart},
        {"2097153K", kLargestDumpPart},
        {"1G", 1 << 30},
    };
    for (const auto& [text, size] : cases) EXPECT_EQ(DumpFile::dump_parse_size(text), size) << text;
}

}  // namespace
}  // namespace tarv
