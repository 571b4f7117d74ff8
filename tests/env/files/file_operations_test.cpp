/*
 * Runs the file operations against real files in a temporary environment: listing, copying,
 * moving, making temporary names, finding programs, and keeping spare descriptors for the moment
 * when none are left. A case prepares files or links, calls one operation and then checks both its
 * result and what is left on disk, since a failed operation must not cost any data. Process limits
 * and child processes bring about the failures that ordinary files cannot. The working directory,
 * the descriptor reserve and the standard streams belong to the whole process, which is why the
 * fixture sets up or clears the first two and redirection happens in a child.
 */
#include "env/files/file_operations.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "env/files/directories.h"
#include "env/files/local_files.h"
#include "env/files/temporary_files.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/streams/descriptor_slots.h"
#include "env/streams/standard_streams.h"
#include "platform/file.h"
#include "support/environment.h"
#include "support/limits.h"
#include "support/programs.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;

// Reads on from the directory's current position, so a second pass needs stream_rewinddir first.
// Each entry reads name, type, permissions, size: "d 4 5 3" is a file of 3 bytes with mode 0555. A
// mask of 0 lets files and directories through.
std::vector<std::string> entries_of(stream_dir& dir, int mask = 0) {
    std::vector<std::string> entries;
    while (const DirectoryEntry* entry = stream_readdir(dir, mask)) {
        entries.push_back(formatted("%s %d %d %d", entry->name.c_str(), entry->type, entry->permissions,
                                    static_cast<int>(entry->size)));
    }
    return entries;
}

class Files : public testing::Test {
protected:
    // With the environment's root as working directory, a relative name such as b and ${QRV}/b
    // mean the same file.
    Files() {
        EXPECT_TRUE(platform::change_directory(environment_.root()));
        log_set_progname("prog", kLogFile);
    }
    // The reserve of descriptors is set up once for the process: the next case sets up its own.
    ~Files() override { al_slots_free_table(); }

    test::Environment environment_;
};

TEST_F(Files, ListingsAreSortedAndDepthFirst) {
    EXPECT_EQ(stream_mkdirs("${QRV}/a\\b/empty"), 1);
    EXPECT_EQ(stream_mkdirs("a/b"), 0);
    stream_chmod(environment_.write("a/d", "123"), 0555);
    EXPECT_EQ(stream_mkdirs("a/d"), -1);
    // The link leads back to the root. It is listed as a directory, but the recursive listing must
    // not enter it, or a/loop/a/loop would go on without end.
    ASSERT_EQ(::symlink("..", "a/loop"), 0);

    const StreamDirPtr empty = stream_listdir("a/b/empty");
    const StreamDirPtr flat = stream_listdir("a");
    EXPECT_THAT(entries_of(*empty), ElementsAre());
    EXPECT_THAT(entries_of(*flat, kEntryFile), ElementsAre("d 4 5 3"));
    stream_rewinddir(*flat);
    EXPECT_THAT(entries_of(*flat, kEntryDirectory), ElementsAre("b 1 3 0", "loop 1 3 0"));
    EXPECT_THAT(entries_of(*stream_listdir_recursive("a/", 0)),
                ElementsAre("a/b 1 3 0", "a/b/empty 1 3 0", "a/d 4 5 3", "a/loop 1 3 0"));
    // One level gives a/b, a/d and a/loop. The 0 above sets no such limit, so that a/b/empty
    // appears there too.
    EXPECT_EQ(entries_of(*stream_listdir_recursive("a", 1)).size(), 3u);
    EXPECT_THAT(entries_of(*stream_listdir("\\\\.")), ElementsAre("/ 1 3 0"));
    EXPECT_FALSE(stream_listdir_recursive("a", 257));
    EXPECT_FALSE(stream_listdir("missing"));
}

TEST_F(Files, ACopyNeverDestroysItsSource) {
    environment_.write("a", "data");
    environment_.write("b", "longer than the data");
    ASSERT_EQ(::link("a", "same"), 0);
    EXPECT_EQ(stream_copy_file("a", "a"), 0);
    EXPECT_EQ(stream_copy_file("a", "./a"), -1);
    // Another name for the source is found by the file's identity and not by its spelling.
    // Emptying the target before this check would empty the source as well.
    EXPECT_EQ(stream_copy_file("a", "same"), -1);
    EXPECT_EQ(stream_copy_file("a", "${QRV}/b"), 0);
    EXPECT_EQ(environment_.read("a") + environment_.read("b"), "datadata");
}

TEST_F(Files, ACopyThatDoesNotFitLeavesNothing) {
    environment_.write("a", std::string(5000, 'x'));
    // The limit is set after the source is written, as it would stop that write too. The copy
    // breaks off after 4096 of its 5000 bytes, and the partial target has to be removed.
    const test::ScopedLimit small_files(RLIMIT_FSIZE, 4096);
    EXPECT_EQ(copy_file("a", "b"), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_FALSE(stream_stat("b"));
}

TEST_F(Files, AFailedMoveKeepsTheTarget) {
    environment_.write("target", "old");
    EXPECT_EQ(stream_move_file("log", "target"), -1);
    EXPECT_EQ(stream_move_file("target", "target"), -1);
    EXPECT_EQ(environment_.read("target"), "old");

    // /dev/shm is normally a file system of its own, where a rename across fails and the move has
    // to copy and then remove. The process id keeps parallel runs apart.
    const std::string elsewhere = formatted("/dev/shm/tarv-move.%d", platform::process_id());
    test::write_file(elsewhere, "new");
    EXPECT_EQ(stream_move_file(elsewhere, "target"), 0);
    EXPECT_EQ(environment_.read("target"), "new");
    EXPECT_EQ(stream_remove(elsewhere), -1);
}

TEST_F(Files, AMoveOntoAnotherNameOfTheSameFileLosesNothing) {
    environment_.write("file", "data");
    ASSERT_EQ(::link("file", "hard"), 0);
    // On POSIX a rename between two links to one file succeeds and does nothing, so the move has
    // to remove the old name itself.
    EXPECT_EQ(stream_move_file("hard", "file"), 0);
    EXPECT_FALSE(stream_stat("hard"));
    EXPECT_EQ(environment_.read("file"), "data");

    ASSERT_EQ(::symlink("file", "soft"), 0);
    // A rename here would replace the file by a link that points to itself, and the data would be
    // gone. The opposite direction below is harmless, because it is the link that gets replaced.
    EXPECT_EQ(stream_move_file("soft", "file"), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(environment_.read("soft") + environment_.read("file"), "datadata");

    ASSERT_EQ(::symlink("file", "other"), 0);
    EXPECT_EQ(stream_move_file("file", "other"), 0);
    EXPECT_EQ(environment_.read("other"), "data");
    EXPECT_FALSE(stream_stat("file"));
}

TEST_F(Files, AStatOfANameEndingInASeparatorIsOfWhatItNames) {
    environment_.write("file", "data");
    // The system's own stat refuses a plain file with a separator behind it. Here one separator is
    // dropped, but not two, and "/" alone stays the root.
    for (const char* name : {"file/", "file\\", "${QRV}/file/"}) {
        const std::optional<FileStatus> status = stream_stat(name);
        ASSERT_TRUE(status) << name;
        EXPECT_EQ(status->size, 4) << name;
    }
    EXPECT_TRUE(stream_stat("/").value().is_directory());
    EXPECT_FALSE(stream_stat("file//"));
}

TEST_F(Files, RemoteFilesDoNotExistWithoutARemoteFileSystem) {
    // A local file of exactly this name exists, which proves that a name with a host is not tried
    // as a local one.
    environment_.write("far!a", "local");
    EXPECT_FALSE(sopen("far!a", "r"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(sopen(":user:secret", "r"));
    EXPECT_FALSE(stream_stat_with_explode("far!a"));
    EXPECT_FALSE(stream_listdir("far!."));
    for (const int result :
         {stream_remove("far!a"), stream_mkdirs("far!b"), stream_move_file("lib/defaults/all", "far!c")}) {
        EXPECT_EQ(result, -1);
    }
}

TEST_F(Files, TemporaryFilesAreNew) {
    const std::string first = creat_tmp_file(std::nullopt, "sorted").value();
    EXPECT_THAT(first, MatchesRegex(environment_.path("tmp/sor[0-9]{9}")));
    // Occupies the name that follows if numbers go up by one: after sor000000041 this is
    // sor000000042. The next call must then choose another and leave the contents alone.
    const std::string taken = formatted("tmp/sor%09d", (std::stoi(first.substr(first.size() - 9)) + 1) % 100'000'000);
    environment_.write(taken, "taken");
    EXPECT_NE(creat_tmp_file(std::nullopt, "sor").value(), environment_.path(taken));
    EXPECT_EQ(environment_.read(taken), "taken");

    EXPECT_FALSE(creat_tmp_file("missing"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_THAT(environment_.logs(), HasSubstr("Cannot create tmp file: Cannot access/write in: missing"));
}

TEST_F(Files, AnUnusableTemporaryDirectoryIsPassedOver) {
    al_setenv("QRV_TMP", "/dev/null/tmp");
    EXPECT_EQ(al_get_qrv_tmp(), environment_.path("tmp"));
    EXPECT_THAT(environment_.logs(), HasSubstr("/dev/null/tmp: not accessible/writable; defaulting to $QRV/tmp"));
}

TEST_F(Files, AMissingTemporaryDirectoryIsMadeAndKept) {
    const std::string chosen = environment_.path("scratch/deeper");
    al_setenv("QRV_TMP", chosen);
    EXPECT_EQ(al_get_qrv_tmp(), chosen);
    EXPECT_TRUE(is_directory(chosen));
    // The first answer is kept for the process, so a later change of the variable has no effect.
    al_setenv("QRV_TMP", environment_.path("other"));
    EXPECT_EQ(al_get_qrv_tmp(), chosen);
    EXPECT_EQ(environment_.logs(), "");
}

TEST_F(Files, ProgramsAreLookedForWithTheVersionInTheirName) {
    EXPECT_EQ(al_version_text(), "6.2");
    environment_.replace_program("ntvekta6.2", "#!/bin/sh\n");
    al_setenv("QRV_BIN", environment_.path("elsewhere"));
    const ProgramFile found = al_bin_file_exists("ntvekta");
    EXPECT_TRUE(found.exists);
    EXPECT_EQ(found.path, environment_.path("bin/ntvekta6.2"));
    const ProgramFile missing = al_bin_file_exists("gorvand");
    EXPECT_FALSE(missing.exists);
    // Even for a missing program a path comes back, so that a caller has a name to report.
    EXPECT_EQ(missing.path, environment_.path("bin/gorvand6.2"));
}

TEST_F(Files, SpareDescriptorsOpenAFileWhenNoneAreLeft) {
    al_setenv("MAXSLOTS", "1");
    // The reserve has to be filled before the limit is lowered and the loop below uses up every
    // other descriptor.
    al_slots_init();
    const test::ScopedLimit few_descriptors(RLIMIT_NOFILE, 32);
    std::vector<platform::Descriptor> files;
    while (auto file = platform::open_file("/dev/null")) files.push_back(std::move(*file));

    const int spare = al_open_retry("errors");
    EXPECT_GE(spare, 0);
    EXPECT_EQ(al_open_retry("errors"), -1);
    // Closing this way puts the descriptor back into the reserve instead of freeing it, so an
    // ordinary open still fails afterwards and the poll finds one spare.
    EXPECT_EQ(al_close_2(spare), 0);
    EXPECT_FALSE(platform::open_file("/dev/null"));
    EXPECT_EQ(al_slots_poll(), 0);
}

TEST_F(Files, TheReserveHoldsAsManyDescriptorsAsItIsSetTo) {
    for (const auto& [setting, count] : {std::pair{"5", 5}, {"0", 0}, {"-3", 0}, {"", 2}}) {
        // Each setting needs a fresh process because the reserve is set up once in each. Every
        // poll that returns 0 gives up one spare, so the loop counts them; with none held, a retry
        // must fail, or the child reports -1.
        const int forked = test::ForkedProcess([setting] {
                               al_setenv("MAXSLOTS", setting);
                               al_slots_init();
                               int held = 0;
                               while (al_slots_poll() == 0) ++held;
                               errno = EMFILE;
                               return held == 0 && al_open_retry("errors") != -1 ? -1 : held;
                           }).wait();
        EXPECT_EQ(forked, count) << setting;
    }

    al_setenv("MAXSLOTS", "3");
    al_slots_init();
    EXPECT_EQ(al_slots_release(1), 0);
    EXPECT_EQ(al_slots_release(1), -1);
    // Slots count from 0, so with three of them number 3 is past the end.
    EXPECT_EQ(al_slots_release(3), -1);
    const int spare = al_slots_fill(1);
    EXPECT_GE(spare, 0);
    EXPECT_EQ(al_slots_fill(1), spare);
    // Programs started by this process must not inherit the spares.
    EXPECT_EQ(::fcntl(spare, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(al_slots_release_all(), 3);
    EXPECT_EQ(al_slots_poll(), -1);
}

TEST_F(Files, RedirectedOutputAndErrorsShareOneFile) {
    test::ForkedProcess child([] {
        if (redirect_std_streams("both") != 0 || redirect_std_stream('o', "missing/file") != -1) return 1;
        std::puts("output");
        // Output to a file is buffered while errors are not; without the flush "error" could come
        // first. Both streams share one file position, so neither overwrites the other.
        std::fflush(stdout);
        std::fputs("error", stderr);
        return 0;
    });
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(environment_.read("both"), "output\nerror");
}

}  // namespace
}  // namespace tarv
