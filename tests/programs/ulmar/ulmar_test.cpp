// The remote file server: its requests as they travel, on a server that this process starts, and remote file names of
// the stream layer reaching a server started on "another host" through the rexec peer and strovi.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "env/files/file_operations.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/remote/remote_file_client.h"
#include "env/remote/remote_file_protocol.h"
#include "env/remote/remote_files.h"
#include "env/users/password.h"
#include "env/users/user_record.h"
#include "ipc/connection.h"
#include "ipc/remote_file_servers.h"
#include "ipc/server_start.h"
#include "platform/file.h"
#include "support/environment.h"
#include "support/network.h"

namespace tarv {
namespace {

using testing::HasSubstr;

/// One server started here, spoken to request by request.
class Wire {
public:
    // A server that cannot be started makes value() throw, so the test ends here instead of going
    // on with streams that do not exist.
    explicit Wire(const std::string& name, std::span<const std::string> arguments = {})
        : pair_(ipc_start_server(name, ServerPlacement::any, arguments).value()) {
        ipc_ignore_loss(*pair_.input, true);
    }

    // Written like any other number. The separate name shows where a request begins in a chain.
    // Each of these writers returns the Wire, so a request reads as its fields in the order in
    // which they travel.
    Wire& code(uint16_t value) { return number(value); }
    Wire& number(uint16_t value) {
        sputshort(out(), value);
        return *this;
    }
    Wire& wide(int32_t value) {
        sputlong(out(), value);
        return *this;
    }
    Wire& text(std::string_view value) {
        sputstring(out(), value);
        return *this;
    }
    // Raw bytes go out with no length of their own. The count has to be written with wide() before
    // them and must match, or the server would take the rest for the next request.
    Wire& bytes(std::string_view value) {
        sputs(value, out());
        return *this;
    }
    // A request must be sent before its replies are read. Otherwise it may still lie in the output
    // buffer while the test waits for an answer.
    Wire& send() {
        ipc_flush_request(out());
        return *this;
    }

    // Replies are read in the order and width in which the server sends them. One that is left
    // unread is taken for the start of the next answer, so the tests also read values they do not
    // check.
    uint16_t short_reply() { return sgetshort(in()); }
    int32_t long_reply() { return sgetlong(in()); }
    std::string text_reply() { return sgetstring(in(), kNoLengthLimit); }
    std::string bytes_reply(size_t count) {
        std::string data(count, '\0');
        // A failed read answers a negative count, which becomes an empty string here. A short read
        // shortens the string, so a comparison fails on the missing bytes instead of meeting NUL
        // padding.
        data.resize(static_cast<size_t>(std::max<int64_t>(0, sread(data.data(), count, in()))));
        return data;
    }

    /// Opens a file and answers its handle, or -1 after the status.
    int open(const std::string& path, uint16_t bits) {
        code(kFileOpen).text(path).number(bits);
        // The file mode belongs to the request only when bit 0x100 is set. Sent without that bit,
        // it would be read as the code of the next request.
        if (bits & 0x100) number(0600);
        send();
        // The server answers a path before the status, even when the open fails. It is dropped
        // here, and the tests that care about it write the request out themselves.
        text_reply();
        const uint16_t status = short_reply();
        // The handle follows only a status of 0. A failure comes back negated, so ENOENT, which is
        // 2, gives -2, and ASSERT_GE(handle, 0) tells the two apart.
        return status == 0 ? short_reply() : -static_cast<int>(status);
    }

    al_stream& in() { return *pair_.input; }
    al_stream& out() { return *pair_.output; }
    int32_t peer() const { return ipc_get_peer_pid(*pair_.input); }

private:
    StreamPair pair_;
};

class FileServer : public testing::Test {
protected:
    // The members are built before this body runs, so the environment is in place when logging
    // starts and the files are written. The ipc_info line gives the name ulmar6.2 the program just
    // built, which is how Wire finds it. Tests count on data/a holding the five bytes "alpha".
    FileServer() {
        log_start_tool("test", kLogFile);
        environment.write("lib/ipc_info", "ulmar6.2 s " + test::build_path("bin/ulmar") + "\n");
        environment.write("data/a", "alpha");
    }

    // An empty name gives the directory with its closing slash, which the listing tests use as the
    // prefix to cut off.
    std::string data(const std::string& name) const { return environment.path("data/" + name); }

    test::Environment environment;
};

TEST_F(FileServer, ReadsWritesSeeksAndClosesItsOwnFiles) {
    Wire wire("ulmar6.2");
    const int handle = wire.open(data("b"), 0x1 | 0x100 | 0x200);
    ASSERT_GE(handle, 0);
    // The count of 6 is the length of "bravo!". The reply repeats the number of bytes written
    // after the status.
    wire.code(kFileWrite).number(handle).wide(6).bytes("bravo!").send();
    EXPECT_EQ(wire.short_reply(), 0);
    EXPECT_EQ(wire.long_reply(), 6);
    wire.code(kFileClose).number(handle).send();
    EXPECT_EQ(wire.short_reply(), 0);
    EXPECT_EQ(environment.read("data/b"), "bravo!");
    // Made for the owner and the group, not for everybody.
    struct stat made;
    ASSERT_EQ(::stat(data("b").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0600u);

    // Without a write bit the file opens for reading only.
    const int reading = wire.open(data("b"), 0);
    ASSERT_GE(reading, 0);
    // The byte "x" is sent although the write will be refused. The server has to take it off the
    // stream all the same, and the correct answer to the seek that follows shows that it did.
    wire.code(kFileWrite).number(reading).wide(1).bytes("x").send();
    EXPECT_EQ(wire.short_reply(), EBADF);
    // The offset goes first and then the origin, 0 for the start of the file. From place 2 in the
    // six bytes of "bravo!" four are left, so the read of 100 below answers 4 and "avo!".
    wire.code(kFileSeek).number(reading).wide(2).number(0).send();
    EXPECT_EQ(wire.short_reply(), 0);
    EXPECT_EQ(wire.long_reply(), 2);
    wire.code(kFileRead).number(reading).wide(100).send();
    EXPECT_EQ(wire.short_reply(), 0);
    EXPECT_EQ(wire.long_reply(), 4);
    EXPECT_EQ(wire.bytes_reply(4), "avo!");
    // The place is now the end of the file. A read of nothing is still a success: status 0, count
    // 0 and no bytes after it.
    wire.code(kFileRead).number(reading).wide(0).send();
    EXPECT_EQ(wire.short_reply(), 0);
    EXPECT_EQ(wire.long_reply(), 0);
    wire.code(kFileDescriptorStat).number(reading).send();
    EXPECT_EQ(wire.short_reply(), 0);
    const FileStatus status = read_status_record(wire.in());
    EXPECT_EQ(status.size, 6);
    EXPECT_TRUE(status.is_regular());

    // Reads as large as the transfer buffer, and larger, deliver the file piece by piece.
    environment.write("data/large", std::string(300000, 'l'));
    const int large = wire.open(data("large"), 0);
    // The first two reads take 131072 of the 300000 bytes, so the third asks for 200000 and gets
    // the 168928 that are left. The count in the reply, not the one asked for, says how many bytes
    // follow.
    for (int32_t count : {65536, 65536, 200000}) {
        wire.code(kFileRead).number(large).wide(count).send();
        EXPECT_EQ(wire.short_reply(), 0);
        const int32_t got = wire.long_reply();
        EXPECT_EQ(got, count == 200000 ? 300000 - 2 * 65536 : count);
        EXPECT_EQ(wire.bytes_reply(got), std::string(got, 'l'));
    }

    // An open whose candidates all fail answers the path it tried.
    wire.code(kFileOpen).text(data("none")).number(0).send();
    EXPECT_EQ(wire.text_reply(), data("none"));
    EXPECT_EQ(wire.short_reply(), ENOENT);
}

// One connection serves the whole test on purpose. A refused request must still be read to its
// end, and the right answer to the next one proves that client and server are in step.
TEST_F(FileServer, RefusesWhatItDidNotOpenAndWhatDoesNotFitAndGoesOn) {
    Wire wire("ulmar6.2");
    // Its own standard streams are not the client's to use.
    for (uint16_t foreign : {0, 1, 2, 999}) {
        wire.code(kFileRead).number(foreign).wide(10).send();
        EXPECT_EQ(wire.short_reply(), EBADF) << foreign;
        wire.code(kFileWrite).number(foreign).wide(3).bytes("abc").send();
        EXPECT_EQ(wire.short_reply(), EBADF) << foreign;
        wire.code(kFileBinaryMode).number(foreign).send();
        EXPECT_EQ(wire.short_reply(), EBADF) << foreign;
    }
    // A third host is not reached from here.
    wire.code(kFileStat).text("B!" + data("a")).send();
    EXPECT_EQ(wire.short_reply(), EINVAL);
    // A path longer than the server takes is read to its end and refused.
    const std::string long_path = "/" + std::string(600, 'p');
    // The path has 601 characters. The refusal keeps the usual form of an open's answer, a text
    // and then a status, but the text is empty where a failed open otherwise names the path.
    wire.code(kFileOpen).text(long_path).number(0).send();
    EXPECT_EQ(wire.text_reply(), "");
    EXPECT_EQ(wire.short_reply(), EINVAL);
    wire.code(kFileChangeMode).text(long_path).number(0600).send();
    EXPECT_EQ(wire.short_reply(), EINVAL);
    // Only the user name is too long. The group after it must still be read, or "g" would be taken
    // for the start of the next request.
    wire.code(kFileChangeOwner).text(data("a")).text(std::string(300, 'u')).text("g").send();
    EXPECT_EQ(wire.short_reply(), EINVAL);
    const int handle = wire.open(data("a"), 0);
    ASSERT_GE(handle, 0);
    // A good handle does not excuse a negative count. The refused read does not move the place in
    // the file either: the large read further down still starts at the "a" of "alpha".
    wire.code(kFileRead).number(handle).wide(-1).send();
    EXPECT_EQ(wire.short_reply(), EINVAL);
    wire.code(kFileWrite).number(handle).wide(-5).send();
    EXPECT_EQ(wire.short_reply(), EINVAL);
    // These codes go out without fields, since a server that does not know a code cannot know what
    // would follow it. The refusal of 114 is looked up in the log at the end.
    for (uint16_t unknown : {99, 114, 129}) {
        wire.code(unknown).send();
        EXPECT_EQ(wire.short_reply(), EINVAL) << unknown;
    }
    // A count far beyond the file costs only what the file holds.
    wire.code(kFileRead).number(handle).wide(INT32_MAX).send();
    EXPECT_EQ(wire.short_reply(), 0);
    EXPECT_EQ(wire.long_reply(), 5);
    EXPECT_EQ(wire.bytes_reply(5), "alpha");
    // A last ordinary request, asking whether the file can be read, shows that the server still
    // works after all the refusals.
    wire.code(kFileAccess).text(data("a")).number(4).send();
    EXPECT_EQ(wire.short_reply(), 0);
    EXPECT_THAT(environment.logs(), HasSubstr("Unknown token 114"));
}

// Every field of the stat record comes from the file, a device's own number too, as the C library reports it.
TEST_F(FileServer, TheStatRecordCarriesEveryFieldOfTheFile) {
    Wire wire("ulmar6.2");
    // The device file is there for its raw device number, which a regular file does not usefully
    // have. It shows that the file system's number and the device's own number are kept apart.
    for (const std::string& path : {std::string("/dev/null"), data("a")}) {
        struct stat judge;
        ASSERT_EQ(::stat(path.c_str(), &judge), 0);
        wire.code(kFileStat).text(path).send();
        ASSERT_EQ(wire.short_reply(), 0) << path;
        const FileStatus got = read_status_record(wire.in());
        // The mode and the inode are compared in their low 16 bits, which is all the record keeps
        // of them. An inode of 70000 would arrive as 4464.
        EXPECT_EQ(got.mode, judge.st_mode & 0xffff) << path;
        EXPECT_EQ(got.inode, judge.st_ino & 0xffff) << path;
        EXPECT_EQ(got.device, static_cast<uint32_t>(judge.st_dev)) << path;
        EXPECT_EQ(got.raw_device, static_cast<uint32_t>(judge.st_rdev)) << path;
        EXPECT_EQ(got.links, judge.st_nlink) << path;
        EXPECT_EQ(got.size, judge.st_size) << path;
        EXPECT_EQ(got.modified, static_cast<uint32_t>(judge.st_mtime)) << path;
        EXPECT_EQ(got.changed, static_cast<uint32_t>(judge.st_ctime)) << path;
    }
}

TEST_F(FileServer, LocksListingsAndPathRequests) {
    Wire wire("ulmar6.2");
    const int handle = wire.open(data("a"), 0x2);
    ASSERT_GE(handle, 0);
    struct Lock {
        uint16_t code, type;
        int32_t start, length;
        uint16_t status;
    };
    // The order of the rows matters, since they work on one handle. A start of -1 is taken with
    // length 0 but refused with length 1, and type 5 is refused. The last row locks three bytes
    // from 0 and leaves them locked, which the check on another descriptor below relies on.
    for (const Lock& lock :
         {Lock{kFileLock, 3, -1, 0, 0}, Lock{kFileLock, 1, -1, 1, EINVAL}, Lock{kFileLock, 5, 0, 1, EINVAL},
          Lock{kFileUnlock, 4, 0, 0, 0}, Lock{kFileLock, 2, 0, 3, 0}}) {
        wire.code(lock.code).number(handle).number(lock.type).wide(lock.start).wide(lock.length).send();
        EXPECT_EQ(wire.short_reply(), lock.status) << lock.code << " " << lock.type;
    }
    // This request is answered with two shorts, even when the first is an error. Both have to be
    // read.
    wire.code(kFileTestLock).number(handle).number(1).wide(0).wide(1).send();
    EXPECT_EQ(wire.short_reply(), EINVAL);
    EXPECT_EQ(wire.short_reply(), 0);
    // The lock holds against another open of the file.
    platform::Result<platform::Descriptor> other =
        platform::open_file(data("a"), {.access = platform::Access::kReadWrite});
    ASSERT_TRUE(other);
    // The server process holds bytes 0 to 2, so an exclusive lock on byte 0 from this process must
    // fail.
    EXPECT_FALSE(platform::lock_region(other->number(), platform::LockType::kExclusive, {0, 1}));

    environment.write("data/d/e/f", "");
    // A value of 257 is refused, and no listing number follows the error. The same request with 0
    // is accepted and brings one.
    wire.code(kFileListRecursive).text(data("")).wide(257).send();
    EXPECT_EQ(wire.short_reply(), EINVAL);
    wire.code(kFileListRecursive).text(data("")).wide(0).send();
    EXPECT_EQ(wire.short_reply(), 0);
    const uint16_t listing = wire.short_reply();
    std::vector<std::string> names;
    for (;;) {
        wire.code(kFileNextEntry).number(listing).number(0).send();
        const std::string name = wire.text_reply();
        // An empty name ends the listing, and nothing follows it. After a real name come one short
        // and two longs, which are read only to reach the next answer.
        if (name.empty()) break;
        wire.short_reply();
        wire.long_reply();
        wire.long_reply();
        // Names arrive with the full path. Cutting the prefix turns the path of data/d/e into
        // "d/e", so the expected list does not depend on where the environment lies. A directory
        // comes before its contents.
        names.push_back(name.substr(data("").size()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "d", "d/e", "d/e/f"}));
    wire.code(kFileRewindListing).number(listing).send();
    EXPECT_EQ(wire.short_reply(), 0);
    // After the rewind the listing starts again at "a". The last long, 5, agrees with the length
    // of "alpha".
    wire.code(kFileNextEntry).number(listing).number(4).send();
    EXPECT_EQ(wire.text_reply(), data("a"));
    EXPECT_EQ(wire.short_reply(), 4);
    EXPECT_EQ(wire.long_reply(), 3);
    EXPECT_EQ(wire.long_reply(), 5);
    // Number 70 was never handed out and is unknown. The number of a listing that did exist may be
    // closed twice with success, but once closed it can no longer be rewound.
    wire.code(kFileCloseListing).number(70).send();
    EXPECT_EQ(wire.short_reply(), kUnknownListing);
    wire.code(kFileCloseListing).number(listing).send();
    EXPECT_EQ(wire.short_reply(), 0);
    wire.code(kFileCloseListing).number(listing).send();
    EXPECT_EQ(wire.short_reply(), 0);
    wire.code(kFileRewindListing).number(listing).send();
    EXPECT_EQ(wire.short_reply(), kUnknownListing);

    // A copy or move onto itself leaves the file alone.
    wire.code(kFileCopy).text(data("a")).text(data("a")).send();
    EXPECT_EQ(wire.short_reply(), 0);
    wire.code(kFileMove).text(data("a")).text(data("a")).send();
    EXPECT_EQ(wire.short_reply(), 0);
    // Opening the target for writing would have emptied the source, as they are one file. The
    // unchanged content shows that this did not happen.
    EXPECT_EQ(environment.read("data/a"), "alpha");
    wire.code(kFileCopy).text(data("a")).text(data("c")).send();
    EXPECT_EQ(wire.short_reply(), 0);
    wire.code(kFileMove).text(data("c")).text(data("d/m")).send();
    EXPECT_EQ(wire.short_reply(), 0);
    EXPECT_EQ(environment.read("data/d/m"), "alpha");
    EXPECT_FALSE(platform::file_exists(data("c")));

    // The answer here tells whether something was made and is not an error number: 1 when n/o had
    // to be created, 0 when it was already there. The last part, "file", is not created.
    wire.code(kFileMakeParent).text(data("n/o/file")).send();
    EXPECT_EQ(wire.short_reply(), 1);
    wire.code(kFileMakeParent).text(data("n/o/file")).send();
    EXPECT_EQ(wire.short_reply(), 0);
    wire.code(kFileMakeDirectories).text(data("p/q")).send();
    EXPECT_EQ(wire.short_reply(), 0);
    wire.code(kFileRemoveDirectory).text(data("p/q")).send();
    EXPECT_EQ(wire.short_reply(), 0);
    // Giving a file to another user needs root's rights, so this test has to run as root on a
    // system that knows both names. The mode is changed after the owner and then read back through
    // a stat request.
    wire.code(kFileChangeOwner).text(data("a")).text("nobody").text("nogroup").send();
    EXPECT_EQ(wire.short_reply(), 0);
    wire.code(kFileChangeMode).text(data("a")).number(0604).send();
    EXPECT_EQ(wire.short_reply(), 0);
    wire.code(kFileStat).text(data("a")).send();
    EXPECT_EQ(wire.short_reply(), 0);
    EXPECT_EQ(read_status_record(wire.in()).mode & 0777, 0604u);
    wire.code(kFileRemove).text(data("d/m")).send();
    EXPECT_EQ(wire.short_reply(), 0);
    // A second code for removal. It answers ENOENT because the request before it already took the
    // file away.
    wire.code(kFileRemoveToo).text(data("d/m")).send();
    EXPECT_EQ(wire.short_reply(), ENOENT);
    wire.code(kFileVolumeInfo).text("/").send();
    EXPECT_EQ(wire.short_reply(), 0);
    wire.text_reply();
    EXPECT_GE(wire.short_reply(), 2);
    wire.long_reply();
}

TEST_F(FileServer, AMoveThatFailsKeepsTheFileItWouldHaveReplaced) {
    Wire wire("ulmar6.2");
    environment.write("data/d/m", "old");
    // A directory cannot move into itself: the rename fails after the target's place was looked at.
    wire.code(kFileMove).text(data("d")).text(data("d/m")).send();
    EXPECT_NE(wire.short_reply(), 0);
    EXPECT_EQ(environment.read("data/d/m"), "old");
    // Onto a directory the answer is still that of removing it first, and both stay.
    ASSERT_TRUE(platform::make_directory(data("e")));
    // The case of "d" needs the explicit check: rename alone may replace an empty directory such
    // as "e" with another directory. The server must refuse both sources with the same EISDIR.
    for (const char* source : {"a", "d"}) {
        wire.code(kFileMove).text(data(source)).text(data("e")).send();
        EXPECT_EQ(wire.short_reply(), EISDIR) << source;
    }
    EXPECT_EQ(environment.read("data/a"), "alpha");
    EXPECT_EQ(environment.read("data/d/m"), "old");
    // A file that takes another's name replaces it.
    wire.code(kFileMove).text(data("a")).text(data("d/m")).send();
    EXPECT_EQ(wire.short_reply(), 0);
    EXPECT_EQ(environment.read("data/d/m"), "alpha");
    EXPECT_FALSE(platform::file_exists(data("a")));
}

TEST_F(FileServer, AMoveAcrossDevicesReplacesTheTargetWhole) {
    std::string other = "/dev/shm/tarv-ulmar-XXXXXX";
    const platform::Result<platform::FileStatus> here = platform::file_status(data("a"));
    const platform::Result<platform::FileStatus> shm = platform::file_status("/dev/shm");
    // The directory is made last in this condition, so a test skipped because both places share a
    // device leaves nothing behind. mkdtemp writes the final name over the X's in the string.
    if (!here || !shm || here->device == shm->device || !::mkdtemp(other.data())) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    // The pointer serves only to run its deleter when the test ends, also when an ASSERT returns
    // early. It deletes the directory and not the string, which is a local variable. The
    // error_code form keeps a failed removal from throwing.
    const std::unique_ptr<std::string, void (*)(std::string*)> removed(&other, [](std::string* path) {
        std::error_code ignored;
        std::filesystem::remove_all(*path, ignored);
    });
    ASSERT_TRUE(platform::replace_file(other + "/t", "old"));
    Wire wire("ulmar6.2");
    wire.code(kFileMove).text(data("a")).text(other + "/t").send();
    EXPECT_EQ(wire.short_reply(), 0);
    EXPECT_EQ(platform::read_file(other + "/t").value_or(""), "alpha");
    EXPECT_FALSE(platform::file_exists(data("a")));
    // A rename cannot cross file systems, so the content has to be copied. The directory must then
    // hold "t" alone, with no partial or temporary file beside it.
    EXPECT_EQ(platform::list_directory(other).value_or(std::vector<std::string>{}), std::vector<std::string>{"t"});
}

TEST_F(FileServer, EndsOnTheEndRequestAndTracesUnderANameWithD) {
    // A copy of the program, beside the libraries that it loads.
    ASSERT_TRUE(platform::make_directories(environment.path("copy/bin")));
    ASSERT_EQ(::symlink(test::build_path("shlib").c_str(), environment.path("copy/shlib").c_str()), 0);
    const std::string copy = environment.path("copy/bin/dulmar");
    // The copy gets mode 0700 because it has to be executable. It is a real copy under another
    // name, since the name that the program is started by is what this test is about.
    ASSERT_TRUE(platform::replace_file(copy, platform::read_file(test::build_path("bin/ulmar")).value_or(""), 0700));
    environment.write("lib/ipc_info", "dulmar s " + copy + "\n");
    const std::string arguments[] = {"-set", "TRACED=1"};
    Wire wire("dulmar", arguments);
    wire.code(kFileAccess).text(data("a")).number(0).send();
    EXPECT_EQ(wire.short_reply(), 0);
    wire.code(kFileEnd).send();
    // A negative result means the stream has ended, so the server took the end request. Waiting
    // for it here also keeps the trace from being read while the server is still at work.
    EXPECT_LT(wire.in().get(), 0);
    // The trace file is named after the server's process id.
    const std::vector<std::string> traces = platform::list_directory(environment.path("tmp")).value_or({});
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_THAT(traces[0], testing::MatchesRegex("ulmar\\.[0-9]+"));
    const std::string trace = environment.path("tmp/" + traces[0]);
    EXPECT_THAT(environment.read("tmp/" + traces[0]), HasSubstr("access(\"" + data("a") + "\", 0);"));
    // The server's own words are traced from the first on; the connection words are not its arguments.
    EXPECT_THAT(environment.read("tmp/" + traces[0]),
                testing::StartsWith("Argument 0: -set\nArgument 1: TRACED=1\naccess("));
    struct stat made;
    ASSERT_EQ(::stat(trace.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0640u);
}

/// A file read block by block has its next block asked for ahead; whatever the caller does next finds the file as if
/// nothing had been read ahead.
TEST_F(FileServer, ReadsAheadWithoutChangingWhatTheCallerSees) {
    // The client is given the function that starts its servers. This one ignores the host name and
    // starts a local server, so "near!" goes through the whole remote path without a network.
    RemoteFileClient client([](const std::string&, std::span<const std::string> arguments) {
        std::optional<StreamPair> pair = ipc_start_server("ulmar6.2", ServerPlacement::any, arguments);
        if (!pair) return std::optional<ServerStreams>();
        ipc_ignore_loss(*pair->input, true);
        return std::optional(ServerStreams{std::move(pair->input), std::move(pair->output)});
    });
    // The stream layer now points to a local variable of this test. It has to be unset again
    // before the client goes out of scope, which the last two lines do after the streams are
    // closed.
    set_remote_file_system(&client);
    std::string content;
    // The letters repeat after 26, and 8192 leaves a remainder of 2 when divided by 26. A block
    // taken from the wrong place is therefore shifted by two letters and cannot pass for the right
    // one.
    for (int index = 0; index < 40000; ++index) content += static_cast<char>('a' + index % 26);
    environment.write("data/r", content);
    {
        StreamPtr file = sopen("near!" + data("r"), "r+");
        StreamPtr other = sopen("near!" + data("r"), "r+");
        ASSERT_TRUE(file && other);
        std::string block(8192, '\0');
        for (const int64_t start : {0, 8192}) {
            EXPECT_EQ(sread(block.data(), block.size(), *file), 8192);
            EXPECT_EQ(block, content.substr(start, 8192));
        }
        // Another handle changes the next block: the reader sees the change.
        EXPECT_EQ(sseek(*other, 16384, SEEK_SET), 16384);
        EXPECT_EQ(swrite("CHANGED", 7, *other), 7);
        EXPECT_EQ(sflush(*other), 0);
        content.replace(16384, 7, "CHANGED");
        EXPECT_EQ(sread(block.data(), block.size(), *file), 8192);
        EXPECT_EQ(block, content.substr(16384, 8192));
        // A read of another size, the place in the file, and a write where the caller is.
        std::string small(100, '\0');
        EXPECT_EQ(sread(small.data(), small.size(), *file), 100);
        EXPECT_EQ(small, content.substr(24576, 100));
        // The third block ended at 24576, and the 100 bytes after it give 24676. The place
        // reported must be the caller's, whatever has been read ahead.
        EXPECT_EQ(stell(*file), 24676);
        EXPECT_EQ(swrite("W", 1, *file), 1);
        EXPECT_EQ(sflush(*file), 0);
        content[24676] = 'W';
        // The written byte moved the place to 24677, and one back is 24676. A relative seek
        // counted from the server's place would land further on if a block had been read ahead.
        EXPECT_EQ(sseek(*file, -1, SEEK_CUR), 24676);
        EXPECT_EQ(sread(small.data(), small.size(), *file), 100);
        EXPECT_EQ(small, content.substr(24676, 100));
        // To the end, in blocks again.
        std::string rest;
        // From 24776 there are 15224 bytes left: a block of 8192, a short one of 7032 and then 0,
        // which ends the loop.
        for (int64_t got; (got = sread(block.data(), block.size(), *file)) > 0;) rest.append(block.data(), got);
        EXPECT_EQ(rest, content.substr(24776));
        // A write straight after a read lands where the caller is, not where the server read ahead to.
        EXPECT_EQ(sseek(*file, 0, SEEK_SET), 0);
        EXPECT_EQ(sread(block.data(), block.size(), *file), 8192);
        EXPECT_EQ(sread(block.data(), block.size(), *file), 8192);
        // Two blocks from the start put the caller at 16384, so "Z" replaces the "C" of "CHANGED".
        // The file itself is compared after both streams are closed.
        EXPECT_EQ(swrite("Z", 1, *file), 1);
        EXPECT_EQ(sflush(*file), 0);
        content[16384] = 'Z';
        EXPECT_EQ(sclose(file), 0);
        EXPECT_EQ(sclose(other), 0);
    }
    EXPECT_EQ(environment.read("data/r"), content);
    close_remote_connections();
    set_remote_file_system(nullptr);
}

/// The stream layer's remote names, served on "another host" that the rexec peer starts servers on.
class RemoteFiles : public FileServer {
protected:
    void SetUp() override {
        // The network is isolated first, so that the peer can take the fixed port 512 without
        // meeting a service of the machine. The peer is started only after that, which is why it
        // is held in an optional.
        ASSERT_TRUE(test::isolate_network());
        rexec.emplace(test::system_python(),
                      std::vector<std::string>{test::peer_script("rexec_peer.py"), "512", "tarv", "secret",
                                               environment.path("rexec.log")},
                      environment.path("rexec.errors"));
        ASSERT_EQ(rexec->port(), 512);
        // The entry ties the host to this test's directory and to the same login that the peer was
        // started with. Servers started through the peer thus work on the files that the test sees
        // locally.
        environment.write("lib/user/r/rtarv",
                          "localhost " + environment.root() + " " + user_pwd_encode_plain("secret").value() + "\n");
        plug_in_remote_files();
    }
    // Connections are closed while the peer is still alive. Its member, and after it the
    // environment of the base class, are destroyed only later.
    void TearDown() override { close_remote_connections(); }

    std::string remote(const std::string& name) const { return "localhost!" + data(name); }

    std::optional<test::Peer> rexec;
};

TEST_F(RemoteFiles, ReadWriteListLockCopyAndRemove) {
    std::string large;
    // The lines add up to 208890 bytes, more than three transfer buffers of 65536, so writing and
    // reading must go through several requests.
    for (int line = 0; line < 20000; ++line) large += "line " + std::to_string(line) + "\n";
    StreamPtr out = sopen(remote("w"), "w");
    ASSERT_TRUE(out);
    EXPECT_EQ(sopen_last_name(), remote("w"));
    EXPECT_EQ(swrite(large.data(), large.size(), *out), static_cast<int64_t>(large.size()));
    EXPECT_EQ(sclose(out), 0);
    environment.write("expected", large);
    EXPECT_EQ(test::run_program({.program = "cmp", .arguments = {data("w"), environment.path("expected")}}).status, 0);

    StreamPtr in = sopen(remote("w"), "r");
    ASSERT_TRUE(in);
    EXPECT_EQ(sread_all(*in).value_or(""), large);
    // Place 5 is just behind "line " in the first line, so the next character is the "0" of its
    // number.
    EXPECT_EQ(sseek(*in, 5, SEEK_SET), 5);
    EXPECT_EQ(sgetc(*in), '0');
    EXPECT_TRUE(sstatus(*in));
    EXPECT_EQ(stream_lock(*in, StreamLock::kShared, 0, 10), 0);
    platform::Result<platform::Descriptor> local =
        platform::open_file(data("w"), {.access = platform::Access::kReadWrite});
    ASSERT_TRUE(local);
    // The lock was asked for through the stream, yet it stops a local descriptor: the server
    // really holds it on the file. After the unlock the same attempt succeeds.
    EXPECT_FALSE(platform::lock_region(local->number(), platform::LockType::kExclusive, {0, 1}));
    EXPECT_EQ(stream_unlock(*in, StreamLock::kShared, 0, 10), 0);
    EXPECT_TRUE(platform::lock_region(local->number(), platform::LockType::kExclusive, {0, 1}));
    EXPECT_EQ(stream_testlock(*in, StreamLock::kShared, 0, 1), -1);
    EXPECT_EQ(sfstat(*in).value().size, static_cast<int64_t>(large.size()));
    EXPECT_EQ(sclose(in), 0);

    EXPECT_EQ(stream_stat(remote("w")).value().size, static_cast<int64_t>(large.size()));
    EXPECT_EQ(stream_access(remote("w"), kAccessReadWrite), 0);
    EXPECT_EQ(stream_copy_file(remote("w"), remote("copy")), 0);
    // The first copy has both ends on the server. This one brings the data to a local name, and
    // cmp then checks it outside the stream layer.
    EXPECT_EQ(stream_copy_file(remote("copy"), data("local")), 0);
    EXPECT_EQ(test::run_program({.program = "cmp", .arguments = {data("local"), environment.path("expected")}}).status,
              0);
    EXPECT_EQ(stream_move_file(remote("copy"), remote("moved")), 0);
    EXPECT_EQ(stream_mkdirs(remote("x/y")), 1);
    EXPECT_EQ(stream_chmod(remote("moved"), 0640), 0);

    StreamDirPtr listing = stream_listdir(remote(""));
    ASSERT_TRUE(listing);
    std::vector<std::string> names;
    while (const DirectoryEntry* entry = stream_readdir(*listing)) names.push_back(entry->name);
    // Only one level is listed, so "x" appears without "x/y", and the names come without host or
    // path. The file "copy" is missing because it was moved.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "local", "moved", "w", "x"}));
    EXPECT_EQ(stream_rewinddir(*listing), 0);
    // Asked for directories only, the rewound listing passes over the four files before "x".
    EXPECT_EQ(stream_readdir(*listing, kEntryDirectory)->name, "x");
    EXPECT_EQ(stream_closedir(listing), 0);

    EXPECT_EQ(stream_remove(remote("moved")), 0);
    EXPECT_EQ(stream_remove(remote("moved")), -1);
    // The error number arose in the server and has to reach the caller's errno.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(stream_rmdir(remote("x/y")), 1);
    EXPECT_FALSE(platform::file_exists(data("moved")));
    // Both names share one server, which the rexec peer started once.
    EXPECT_EQ(host_node(remote("a")), host_node(remote("w")));
    const std::string requests = environment.read("rexec.log");
    // The peer's log gets one line for each server started. More than one would mean that a
    // connection was not used again.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), '\n'), 1);
}

}  // namespace
}  // namespace tarv
