// TCP sockets of 4GL programs, between runtimes, each case in a network of its own.
#include <gmock/gmock.h>

#include <array>
#include <future>

#include "env/users/password.h"

#include "platform/host_address.h"
#include "platform/local_socket.h"
#include "platform/tcp_socket.h"
#include "platform/wait.h"
#include "support/environment.h"
#include "support/network.h"
#include "support/runtime.h"
#include "support/sample_dictionary.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

/// The first bytes of a string in hexadecimal.
const std::string kHex = R"(
    function string hex$(const string bytes(), long count)
    {
        string digits(200)
        long i
        digits = ""
        for i = 1 to count
            digits = digits & sprintf$("%02x", load.byte(bytes(i; 1)))
        endfor
        return(digits)
    }
)";

// With "events" the program takes its work from next.event(), otherwise it blocks in sock.accept()
// and sock.recv(). A break inside the case only leaves the case; the test after it ends the loop,
// and it skips event 1 because count is still 0 when the connection is accepted. Only full blocks
// of 65536 bytes are counted and hashed, so a short read would show up in both the total and the
// digest. One more receive after the end checks what a finished connection returns.
constexpr const char* kReceiver = R"(
    #define IO.EVENT 34
    #define IO.EVENT.MASK 131072
    long listener, connection, count, total, sha, event(3)
    string block(65536), digest(20)

    function main()
    {
        sha = sha.create()
        if argv$(2) = "events" then
            select.event.input(0, IO.EVENT.MASK)
        endif
        listener = sock.listen(argv$(1))
        message("listen " & str$(listener > 0))
        if argv$(2) = "events" then
            while 1
                if next.event(event) = IO.EVENT then
                    on case event(2)
                    case 1:
                        connection = sock.accept(event(3))
                        break
                    case 2:
                        if receive() <= 0 then
                            break
                        endif
                        break
                    case 3:
                        receive()
                        break
                    endcase
                    if event(2) <> 1 and count <= 0 then
                        break
                    endif
                endif
            endwhile
        else
            connection = sock.accept(listener)
            while receive() > 0
            endwhile
        endif
        sha.compute.output(sha, digest)
        message("received " & str$(total) & " " & hex$(digest, 20))
        message("after the end " & str$(sock.recv(connection, block, 1)) & " e " & str$(e))
        sock.close(connection)
        sock.close(listener)
    }

    function long receive()
    {
        count = sock.recv(connection, block, 65536)
        if count = 65536 then
            total = total + count
            sha.add.data(sha, block)
        endif
        return(count)
    }
)";

// The pattern is i modulo 251 plus 1, so bytes run from 1 to 251 and never are zero: i = 250 gives
// 251 and i = 251 gives 1. The block number overwrites the first ten bytes, which makes blocks
// differ, so a lost, repeated or swapped block changes the digest. Connecting is retried because
// the receiver starts at the same time and may not listen yet.
constexpr const char* kSender = R"(
    long connection, i, sha
    string block(65536), digest(20)

    function main()
    {
        sha = sha.create()
        block = "x"
        for i = 1 to 65536
            block(i;1) = chr$(i - (i / 251) * 251 + 1)
        endfor
        while connection <= 0
            connection = sock.connect("127.0.0.1", argv$(1), -1)
        endwhile
        for i = 1 to val(argv$(2))
            block(1;10) = edit$(i, "9999999999")
            sock.send(connection, block, 65536)
            sha.add.data(sha, block)
        endfor
        sock.flush(connection)
        sha.compute.output(sha, digest)
        message("sent " & hex$(digest, 20))
        sock.close(connection)
    }
)";

class Sockets : public testing::Test {
protected:
    // The programs and the test's own sockets must share one network, as some cases let a program
    // connect to a listener opened in C++. It also lets the tests use fixed port numbers. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        // The database server runs outside the test's network, where it may be started, on its Unix socket.
        if (needs_database) {
            ASSERT_EQ(environment.run("dbcluster", {"start"}).status, 0);
        }
        ASSERT_TRUE(isolate_network());
    }

    /// Runs the program with its own log, so that several can run at once.
    ProgramResult run(const std::string& name, std::vector<std::string> arguments,
                      std::vector<std::string> options = {}) {
        const std::string log = environment.path("tmp/" + name + ".log");
        // The final command line is the fixed options, the caller's options, the program and then
        // its arguments, for example -server -install -logfile tmp/program.log -dbgsock ./program.
        // Runtimes that run together need different program names, since the log is named after
        // the program.
        options.insert(options.begin(), {"-server", "-install", "-logfile", log});
        options.push_back("./" + name);
        arguments.insert(arguments.begin(), options.begin(), options.end());
        const ProgramResult result = environment.run("ntvekta", std::move(arguments));
        // What the runtime wrote to its error stream and to its log is joined before it is split,
        // so a test finds a message whichever of the two it went to.
        return split_runtime_log(result.status, result.errors + environment.read("tmp/" + name + ".log"));
    }

    Environment environment;
    // SetUp() reads this, so a derived fixture has to set it in its constructor.
    bool needs_database = false;
};

// The parameter becomes the receiver's second argument. The program compares it with "events"
// only, so "waiting" merely stands for the blocking way.
class TwoRuntimes : public Sockets, public testing::WithParamInterface<const char*> {};

TEST_P(TwoRuntimes, MoveAGibibyteIntact) {
    install_program(environment, "receiver", kReceiver + kHex);
    install_program(environment, "sender", kSender + kHex);
    // The receiver needs a thread of its own: it returns only after the sender has closed, and the
    // sender keeps trying until the receiver listens. A deferred launch would not start it before
    // get(), and the sender would never connect.
    auto receiver = std::async(std::launch::async, [&] { return run("receiver", {"7000", GetParam()}); });
    const ProgramResult sender = run("sender", {"7000", "16384"});
    const ProgramResult received = receiver.get();
    // The digest has 20 bytes and so 40 hexadecimal digits, which start 5 characters after the
    // beginning of "sent ".
    const std::string digest = sender.output.substr(sender.output.find("sent ") + 5, 40);
    EXPECT_THAT(sender.output, HasSubstr("sent "));
    EXPECT_THAT(received.output, HasSubstr("listen 1"));
    // The total is 16384 blocks of 65536 bytes, which makes 1073741824.
    EXPECT_THAT(received.output, HasSubstr("received 1073741824 " + digest));
    // The receive that ended the loop has already taken the end of the data, so the next one
    // fails.
    EXPECT_THAT(received.output, HasSubstr("after the end -1 e -1"));
}

INSTANTIATE_TEST_SUITE_P(Sockets, TwoRuntimes, testing::Values("waiting", "events"));

TEST_F(Sockets, RefusedTimedOutAndMisused) {
    // A listener whose queue is full lets no connection through, so a connect waits for its time-out.
    platform::Result<platform::Descriptor> full = platform::listen_tcp({platform::kLoopbackAddress, 7002}, 0);
    ASSERT_TRUE(full);
    std::vector<platform::Descriptor> queued;
    // These connects must not block, since they may never complete; their results don't matter.
    // The descriptors are kept in a vector because closing them could make room in the queue
    // before the program tries port 7002.
    for (int i = 0; i < 3; ++i) {
        platform::Result<platform::Descriptor> socket = platform::new_tcp_socket();
        ASSERT_TRUE(socket && platform::set_blocking(socket->number(), false));
        (void)platform::start_connect(socket->number(), {platform::kLoopbackAddress, 7002});
        queued.push_back(std::move(*socket));
    }
    install_program(environment, "program", R"(
        long listener, client, server, rc
        string small(4), word(10)

        function main()
        {
            message("refused " & str$(sock.connect("127.0.0.1", "7001", -1)) & " e " & str$(e))
            message("timed out " & str$(sock.connect("127.0.0.1", "7002", 2)) & " e " & str$(e))
            message("unknown " & str$(sock.connect("127.0.0.1", "no-such-service", -1)))
            listener = sock.listen("-7003")
            client = sock.connect("localhost", "7003", 5)
            server = sock.accept(listener)
            message("every interface " & str$(sock.connect("127.0.0.2", "7003", 5) > 0))
            message("recv on a listener " & str$(sock.recv(listener, small, 1)) & " e " & str$(e))
            message("accept on a connection " & str$(sock.accept(client)) & " e " & str$(e))
            message("too large " & str$(sock.recv(server, small, 5)) & " e " & str$(e))
            message("status of a socket " & str$(fstat.info(server, rc)) & " " & str$(sock.clearerr(server)))
            rc = sock.send(client, "abcdefgh", 20)
            message("sent " & str$(rc))
            rc = sock.close(client, -1)
            message("got " & str$(sock.recv(server, word, 10)) & " " & word)
            message("end " & str$(sock.recv(server, word, 1)) & " then " & str$(sock.recv(server, word, 1)) &
                    " e " & str$(e))
            message("closed " & str$(sock.close(server)) & " " & str$(sock.close(listener)) & " " &
                    str$(sock.close(listener)))
        }
    )");
    const ProgramResult result = run("program", {}, {"-dbgsock"});
    // On Linux 111 is ECONNREFUSED, 110 is ETIMEDOUT and 22 is EINVAL.
    EXPECT_THAT(result.output, HasSubstr("refused -1 e 111"));
    EXPECT_THAT(result.errors, HasSubstr("sock.connect( host = '127.0.0.1', service = '7001', timeout = -1)"));
    // The numbers in brackets are handles: client is 2 and server 3. Opening another socket before
    // them in the program would change these texts. A size of 5 is refused because small holds 4
    // characters.
    EXPECT_THAT(result.errors, HasSubstr("sock.recv( 3 ): Invalid read size 5 specified"));
    EXPECT_THAT(result.errors, HasSubstr("sock.send( 2 ): buffer only 8 bytes, truncate!"));
    EXPECT_THAT(result.output, HasSubstr("timed out -1 e 110"));
    EXPECT_THAT(result.output, HasSubstr("unknown -1"));
    EXPECT_THAT(result.output, HasSubstr("Unknown service \"no-such-service\" and port not specified"));
    EXPECT_THAT(result.output, HasSubstr("every interface 1"));
    EXPECT_THAT(result.output, HasSubstr("recv on a listener -1 e 22"));
    EXPECT_THAT(result.output, HasSubstr("accept on a connection -1 e 22"));
    EXPECT_THAT(result.output, HasSubstr("too large -1 e 22"));
    EXPECT_THAT(result.output, HasSubstr("status of a socket 22 -1"));
    // The program asks for 20 bytes but the string has 8, so 8 are sent and 8 is returned. No
    // flush follows: closing the client delivers them.
    EXPECT_THAT(result.output, HasSubstr("sent 8"));
    // The peer's close ends the data: the rest of the buffer stays blank.
    EXPECT_THAT(result.output, HasSubstr("got 8 abcdefgh"));
    EXPECT_THAT(result.output, HasSubstr("end 0 then -1 e -1"));
    // The second close of the listener fails, because its handle is gone.
    EXPECT_THAT(result.output, HasSubstr("closed 0 0 -1"));
}

TEST_F(Sockets, AFullWaitTableFailsTheBuiltinAndTheRuntimeGoesOn) {
    // The inserted code fills the variables listener, count and sockets declared here, so their
    // names must stay as they are. Closing the sockets must free the places again, or the connect
    // and accept at the end would fail as well.
    install_program(environment, "program",
                    R"(
        long listener, count, handle, sockets(400), i

        function main()
        {)" + filling_the_wait_table("7004") +
                        R"(
            message("open " & str$(count) & " e " & str$(e))
            for i = 1 to count
                sock.close(sockets(i))
            endfor
            handle = sock.connect("127.0.0.1", "7004", 5)
            message("again " & str$(handle > 0) & " " & str$(sock.accept(listener) > 0))
        }
    )");
    const ProgramResult result = run("program", {});
    const size_t open = result.output.find("open ");
    // The position is used as an offset into the text below, so the test has to stop here if the
    // word is not found.
    ASSERT_NE(open, std::string::npos) << result.output << result.errors;
    EXPECT_GE(std::atoi(result.output.c_str() + open + 5), 250);
    // The line break pins the number to 11, EAGAIN on Linux; without it 110 and 111 would match
    // too.
    EXPECT_THAT(result.output, HasSubstr(" e 11\n"));
    EXPECT_THAT(result.output, HasSubstr("again 1 1"));
    EXPECT_EQ(result.status, 0);
}

TEST_F(Sockets, AnotherProcessInheritsAConnection) {
    // The handle travels as text in the argument and names the same connection in the child.
    // Inheriting it a second time also returns 0, as the child then owns it already.
    install_program(environment, "child", R"(
        function main()
        {
            long handle, n
            string word(5)
            handle = lval(argv$(1))
            message("child inherits " & str$(sock.inherit(handle)) & " " & str$(sock.inherit(handle)))
            n = sock.recv(handle, word, 5)
            message("child got " & str$(n) & " " & word)
            message("child end " & str$(sock.recv(handle, word, 1)))
        }
    )");
    // The client sends, flushes and closes before the child starts, so the five bytes and the end
    // of the data are both waiting when it inherits. The parent waits for the child before it
    // tries the handle again, because the child's end is what closes it.
    install_program(environment, "program", R"(
        long listener, client, server, child, n
        string text(20)

        function main()
        {
            listener = sock.listen("7006")
            client = sock.connect("127.0.0.1", "7006", -1)
            server = sock.accept(listener)
            n = sock.send(client, "hello", 5)
            n = sock.flush(client)
            n = sock.close(client)
            child = activate("./child", str$(server))
            text = wait(child, 0)
            message("parent recv " & str$(sock.recv(server, text, 1)) & " e " & str$(e))
        }
    )");
    const ProgramResult result = run("program", {});
    EXPECT_THAT(result.output, HasSubstr("child inherits 0 0"));
    EXPECT_THAT(result.output, HasSubstr("child got 5 hello"));
    EXPECT_THAT(result.output, HasSubstr("child end 0"));
    // The child's end closed what it had inherited.
    EXPECT_THAT(result.output, HasSubstr("parent recv -1 e 22"));
}

TEST_F(Sockets, OnlyTheOwnerWaitsAndAConnectionInErrorStays) {
    // One program plays both roles. As the early child it accepts on a listener owned by the
    // parent and tries to inherit a connection on which the parent is blocked, and both fail with
    // 22. Sending through the client it doesn't own does work, and that is what wakes the parent.
    install_program(environment, "child", R"(
        function main()
        {
            long handle, listener, client
            handle = lval(argv$(1))
            if argv$(2) = "late" then
                message("late inherit " & str$(sock.inherit(handle)) & " e " & str$(e))
            else
                listener = lval(argv$(3))
                client = lval(argv$(4))
                message("child accepts " & str$(sock.accept(listener)) & " e " & str$(e))
                message("child inherits " & str$(sock.inherit(handle)) & " e " & str$(e))
                sock.send(client, "hi", 2)
                sock.flush(client)
                sock.close(client)
            endif
        }
    )");
    // The parent goes into sock.recv() right after starting the early child, so that the child
    // finds the connection in use. It then reads up to the end, which puts the connection in
    // error, and only after that starts the late child. In the inheritance case before this one
    // the end was still unread, so inheriting worked.
    install_program(environment, "program", R"(
        long listener, client, server, child, n
        string text(20)

        function main()
        {
            listener = sock.listen("7008")
            message("again " & str$(sock.listen("7008")) & " quietly " & str$(sock.listen("7008", 1)))
            client = sock.connect("127.0.0.1", "7008", -1)
            server = sock.accept(listener)
            child = activate("./child", str$(server), "early", str$(listener), str$(client))
            message("parent got " & str$(sock.recv(server, text, 2)) & " " & text)
            text = wait(child, 0)
            message("parent end " & str$(sock.recv(server, text, 1)))
            child = activate("./child", str$(server), "late")
            text = wait(child, 0)
        }
    )");
    const ProgramResult result = run("program", {}, {"-dbgsock"});
    EXPECT_THAT(result.output, HasSubstr("again -1 quietly -1"));
    // The quiet listen logs nothing of its failure.
    const std::string bind = "TCP bind() to port 7008 failed";
    // Two listens on the taken port fail, but the message may appear only once: the first search
    // must find it and the search from the next position must not.
    const size_t first = result.output.find(bind);
    ASSERT_NE(first, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(bind, first + 1), std::string::npos) << result.output;
    EXPECT_THAT(result.output, HasSubstr("child accepts -1 e 22"));
    EXPECT_THAT(result.output,
                testing::ContainsRegex("sock.accept\\(1\\) called by process [0-9]+ while owner is process"));
    EXPECT_THAT(result.output, HasSubstr("child inherits -1 e 22"));
    EXPECT_THAT(result.errors, HasSubstr("is blocking on this socket, error!"));
    EXPECT_THAT(result.output, HasSubstr("parent got 2 hi"));
    EXPECT_THAT(result.output, HasSubstr("parent end 0"));
    EXPECT_THAT(result.output, HasSubstr("late inherit -1 e 22"));
    EXPECT_THAT(result.errors, HasSubstr("Socket is in error state, inherit not allowed!"));
}

TEST_F(Sockets, AFullStreamTableFailsWithElevenAndKeepsTheConnectionWaiting) {
    // Listeners on ports from 7011 upwards use up the streams until one fails. The client
    // connected to 7010 before that, and nobody has accepted it yet. The accept that fails for
    // lack of a stream must leave it queued, since the same accept succeeds after one filler is
    // closed. A second filler is closed to make room for the file, which shows that sock.close()
    // also closes a file stream, once.
    install_program(environment, "program", R"(
        long listener, client, handle, fillers(400), count, file

        function main()
        {
            listener = sock.listen("7010")
            client = sock.connect("127.0.0.1", "7010", 5)
            while 1
                handle = sock.listen(str$(7011 + count))
                if handle < 0 then
                    break
                endif
                count = count + 1
                fillers(count) = handle
            endwhile
            message("listen full e " & str$(e))
            message("connect " & str$(sock.connect("127.0.0.1", "7010", 5)) & " e " & str$(e))
            message("accept " & str$(sock.accept(listener)) & " e " & str$(e))
            sock.close(fillers(count))
            message("then " & str$(sock.accept(listener) > 0))
            sock.close(fillers(count - 1))
            file = seq.open("file.txt", "w")
            message("file closed " & str$(sock.close(file)) & " " & str$(sock.close(file)))
        }
    )");
    const ProgramResult result = run("program", {});
    EXPECT_THAT(result.output, HasSubstr("listen full e 11"));
    EXPECT_THAT(result.output, HasSubstr("connect -1 e 11"));
    EXPECT_THAT(result.output, HasSubstr("accept -1 e 11"));
    EXPECT_THAT(result.output, HasSubstr("then 1"));
    EXPECT_THAT(result.output, HasSubstr("file closed 0 -1"));
    EXPECT_EQ(result.status, 0);
}

TEST_F(Sockets, AProcessThatWaitsForTheRestOfReadyDataIsTheOneWoken) {
    // It asks for five bytes when only "hel" has arrived, so it has to wait for the rest.
    install_program(environment, "reader", R"(
        function main()
        {
            long n
            string word(5)
            n = sock.recv(lval(argv$(1)), word, 5)
            message("reader got " & str$(n) & " " & word)
        }
    )");
    install_program(environment, "writer", R"(
        function main()
        {
            long n
            n = sock.send(lval(argv$(1)), "lo", 2)
            n = sock.flush(lval(argv$(1)))
        }
    )");
    // The parent owns the connection and has already been given the event for the first three
    // bytes. The reader is started before the writer, so the two missing bytes arrive for a
    // process that waits in sock.recv() and not in next.event(). If they woke only the parent, the
    // reader would never finish and the wait for it would not return.
    install_program(environment, "program", R"(
        #define IO.EVENT.MASK 131072
        long listener, client, server, reader, writer, n, event(3)
        string text(20)

        function main()
        {
            select.event.input(0, IO.EVENT.MASK)
            listener = sock.listen("7012")
            client = sock.connect("127.0.0.1", "7012", -1)
            n = next.event(event)
            server = sock.accept(listener)
            n = sock.send(client, "hel", 3)
            n = sock.flush(client)
            n = next.event(event)
            message("data event " & str$(event(2)) & " " & str$(event(3) = server))
            reader = activate("./reader", str$(server))
            writer = activate("./writer", str$(client))
            text = wait(writer, 0)
            text = wait(reader, 0)
            message("parent done")
        }
    )");
    const ProgramResult result = run("program", {});
    EXPECT_THAT(result.output, HasSubstr("data event 2 1"));
    EXPECT_THAT(result.output, HasSubstr("reader got 5 hello"));
    EXPECT_THAT(result.output, HasSubstr("parent done"));
}

TEST_F(Sockets, SentBytesWaitInTheBufferUntilFlushed) {
    // The test itself is the peer here. It listens before the program starts, so the program's
    // single connect finds the port open.
    platform::Result<platform::Descriptor> listener = platform::listen_tcp({platform::kLoopbackAddress, 7014}, 1);
    ASSERT_TRUE(listener);
    // The receive of one byte holds the program between sending and flushing until the test lets
    // it go on.
    install_program(environment, "program", R"(
        long connection, n
        string go(1)

        function main()
        {
            connection = sock.connect("127.0.0.1", "7014", 5)
            message("sent " & str$(sock.send(connection, "0123456789", 10)))
            n = sock.recv(connection, go, 1)
            n = sock.flush(connection)
            sock.close(connection)
        }
    )");
    // The program runs on another thread because the two wait for each other: the test blocks in
    // accept until the program connects, and the program then blocks until the test sends its
    // byte.
    auto program = std::async(std::launch::async, [&] { return run("program", {}); });
    platform::SocketAddress peer;
    platform::Result<platform::Descriptor> accepted = platform::accept_tcp(listener->number(), peer);
    ASSERT_TRUE(accepted);
    // Nothing comes while the program waits for the go.
    EXPECT_FALSE(platform::wait_readable(accepted->number(), std::chrono::milliseconds(300)));
    ASSERT_TRUE(platform::send_all(accepted->number(), "g"));
    std::string received;
    std::array<char, 64> buffer{};
    // A receive may return only part of the data, so the pieces are joined until the count is 0,
    // when the program has closed its end.
    while (true) {
        platform::Result<size_t> count = platform::receive_some(accepted->number(), buffer);
        if (!count || *count == 0) break;
        received.append(buffer.data(), *count);
    }
    EXPECT_EQ(received, "0123456789");
    // The send reports 10 bytes although none had left the buffer at that time.
    EXPECT_THAT(program.get().output, HasSubstr("sent 10"));
}

/// The driver on "another host", 127.0.0.2, which the database client does not take for this one: started through the
/// rexec peer and strovi.
class RemoteDriver : public Sockets {
protected:
    // Set in the constructor, as this runs before SetUp(), which starts the database server while
    // the outer network is still in reach.
    RemoteDriver() { needs_database = true; }
};

TEST_F(RemoteDriver, ServesTheTables) {
    install_sample_dictionary(environment);
    add_reference_counters(environment);
    // The entry for user tarv names the host, the directory and the encoded password. Host, user
    // and password have to agree with what the rexec peer is given below.
    environment.write("lib/user/r/rtarv",
                      "127.0.0.2 " + environment.root() + " " + user_pwd_encode_plain("secret").value() + "\n");
    environment.write("lib/tabledef6.2", "*:*:127.0.0.2!db2\n");
    Peer rexec(system_python(),
               {peer_script("rexec_peer.py"), "512", "tarv", "secret", environment.path("rexec.log"), "127.0.0.2"},
               environment.path("rexec.errors"));
    // 512 is the standard port of the exec service, so the peer must have got exactly this one.
    ASSERT_EQ(rexec.port(), 512);
    // error.bypass is on for the drop alone and off again before the table is created. The row is
    // committed and cuno blanked before db.first(), so the R1 in the message comes from the table
    // and is not left over from the insert.
    install_program(environment, "program", R"(
        table ttccom001
        long rc
        extern long error.bypass

        function main()
        {
            long table.id
            table.id = db.bind("ttccom001")
            error.bypass = 1
            db.drop.table(table.id, 1024)
            error.bypass = 0
            db.create.table(table.id)
            db.unbind(table.id)
            db.set.to.default(ttccom001)
            tccom001.cuno = "R1"
            tccom001.name = "Remote"
            rc = db.insert(ttccom001)
            commit.transaction()
            tccom001.cuno = ""
            message("first " & str$(db.first(ttccom001)) & " " & strip$(tccom001.cuno) & " " & strip$(tccom001.name))
        }
    )");
    const ProgramResult result = run("program", {});
    EXPECT_THAT(result.output, HasSubstr("first 0 R1 Remote")) << result.errors << environment.logs();
    // A local driver could return the same row, so the peer's log is what proves that strovi was
    // started through rexec.
    EXPECT_THAT(environment.read("rexec.log"), HasSubstr("user tarv command " + environment.path("bin/strovi6.2")));
}

}  // namespace
}  // namespace tarv::test
