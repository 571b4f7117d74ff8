// 4GL programs that call Java and trade buckets with it, through a JVM of the runtime's own, over pipes and over a
// loopback connection.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

#include "platform/process.h"
#include "support/environment.h"
#include "support/network.h"
#include "support/runtime.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Chooses how the runtime talks to its JVM. The value reaches the runtime only through
// JVMI2_USE_SOCKET, which SetUp sets from the test's parameter.
enum class Transport { kPipes, kSocket };

// Fixture of the tests here: SetUp prepares a private environment with the proxy jar, an options
// file and the transport, and run() then executes a 4GL program in it. The tests judge a run by
// its exit status, its messages, its error stream and the logs. A test that needs more variables,
// files or child programs must set them up before run(), which starts the runtime at once.
class Java : public testing::TestWithParam<Transport> {
protected:
    // The default argument makes this a default constructor, which TEST_P needs; a derived fixture
    // passes another store instead.
    explicit Java(Store store = Store::kClassic) : environment(store) {}

    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so a build without the jar
        // reports skipped tests rather than failures.
        if (!fs::exists(build_path("java/tarvvm.jar")))
            GTEST_SKIP() << "No JDK was found: java/tarvvm.jar is not built";
        ASSERT_TRUE(isolate_network());
        // The directory must exist first, because create_symlink makes no parent directories.
        fs::create_directories(environment.path("java"));
        fs::create_symlink(build_path("java/tarvvm.jar"), environment.path("java/tarvvm.jar"));
        // The heap option stands here twice on purpose: the first test expects it to displace the
        // java_max_heap_size resource. The class path names the jar with the test methods, apart
        // from the proxy's own jar linked above.
        environment.write("java/jvm_options", "# the methods of the tests\n-Djava.class.path=" +
                                                  build_path("java/test/java_test_methods.jar") +
                                                  "\n-Xmx128m\n-Xmx128m\n");
        // Pipes are asked for with an explicit "0", so a value inherited from the surrounding
        // environment can't change the transport under test.
        ASSERT_TRUE(platform::set_variable("JVMI2_USE_SOCKET", GetParam() == Transport::kSocket ? "1" : "0"));
    }

    // Wraps the two fragments into one main(), declarations first, installs it as "program" and
    // runs it to its end. Each call overwrites nothing but "program", so children installed under
    // other names stay available to activate().
    ProgramResult run(const std::string& declarations, const std::string& body) {
        install_program(environment, "program", "function main()\n{\n" + declarations + "\n" + body + "\n}\n");
        return run_runtime(environment, {"-dbgjvmi", "./program"});
    }

    // GoogleTest builds a new fixture for each test and each transport, so files and logs are not
    // shared between them.
    Environment environment;
};

// Covers each kind of argument and the three ways to call. Some expected values encode several
// elements in one number: grid has row sums 1+2+3 = 6 and 0+4+0 = 4, giving 64, and the lengths 1,
// 3 and 0 of texts give 130. (0.25 + 1.5) * 10 = 17.5 is expected as 18, and "letter" yields 98,
// the code of the "b" at index 1. A void method gives 0, while an exception or an unknown class
// gives -1 and the program carries on.
TEST_P(Java, StaticMethodsGetTheirArgumentsAndReturnWhatJavaComputed) {
    const ProgramResult result = run(R"(
        long numbers(3), grid(2, 3)
        double values(2)
        string text(10), texts(10, 3))",
                                     R"(
        numbers(1) = 1
        numbers(2) = 20
        numbers(3) = 300
        grid(1, 1) = 1
        grid(1, 2) = 2
        grid(1, 3) = 3
        grid(2, 2) = 4
        values(1) = 0.25
        values(2) = 1.5
        text = "abc"
        texts(1, 1) = "a"
        texts(1, 2) = "bcd"
        message("add " & str$(java.execute.static.method.sync("Probe", "add", 258, -1000)))
        message("scaled " & str$(java.execute.static.method.sync("Probe", "scaled", 1.5, 4.0)))
        message("length " & str$(java.execute.static.method.sync("Probe", "length", text)))
        message("letter " & str$(java.execute.static.method.async("Probe", "letter", "abc", 1)))
        message("sum " & str$(java.execute.static.method.sync("Probe", "sum", numbers)))
        message("doubles " & str$(java.execute.static.method.sync("Probe", "sumTimesTen", values)))
        message("rows " & str$(java.execute.static.method.sync("Probe", "rows", grid)))
        message("texts " & str$(java.execute.static.method.sync("Probe", "lengths", texts)))
        message("wide " & str$(java.execute.static.method.sync("Probe", "wide", 21)))
        message("one " & str$(java.execute.static.method.async("Probe", "napThenAdd", 20, 1)))
        message("nothing " & str$(java.execute.static.method.sync("Probe", "nothing")))
        message("fail " & str$(java.execute.static.method.sync("Probe", "fail")))
        message("missing " & str$(java.execute.static.method.sync("NoSuchClass", "add", 1, 2)))
        message("queued " & str$(java.execute.static.method("Probe", "add", 1, 2))))");
    // The streamed output and errors appear only on failure, and are then the quickest way to see
    // what the 4GL program did.
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    for (const char* line : {"add -742", "scaled 6", "length 3", "letter 98", "sum 321", "doubles 18", "rows 64",
                             "texts 130", "wide 42", "one 1", "nothing 0", "fail -1", "missing -1", "queued 0"}) {
        EXPECT_THAT(result.output, HasSubstr(line));
    }
    const std::string logs = environment.logs();
    // The 4GL caller sees just -1 for both failures; the Java exception that tells them apart is
    // found in the logs.
    EXPECT_THAT(logs, HasSubstr("Probe.fail threw java.lang.IllegalStateException: as asked"));
    EXPECT_THAT(logs, HasSubstr("NoSuchClass.add: java.lang.ClassNotFoundException"));
    EXPECT_THAT(result.errors, HasSubstr("JavaVM succesfully started"));
    // the options file's heap option, once, in the place of the resource's
    EXPECT_THAT(result.errors, HasSubstr("Skipping resource java_max_heap_size=64000000 because of -Xmx128m"));
    EXPECT_THAT(result.errors, testing::Not(HasSubstr("-Xmx64000000")));
}

/// With data languages, in the Unicode store that they need.
class JavaWithLanguages : public Java {
protected:
    // The store has to be chosen at construction, since the environment member is built before
    // SetUp runs.
    JavaWithLanguages() : Java(Store::kUnicode) {}
};

// Lengths are counted in characters of the text alone: "abcd" gives 4, and "a", "bcdef" and "gh"
// give 1, 5 and 2, hence 152. Any header bytes passed along would raise these numbers.
TEST_P(JavaWithLanguages, MultiLanguageStringsGoAsTheirTextsWithoutTheirHeaders) {
    // Must be written before run(), which starts the runtime that is to use these languages.
    environment.write("lib/data_langs", "en_US:b\nnl_NL:a\n");
    const ProgramResult result = run("string title(10) mb, titles(6, 3) mb", R"(
        title = "abcd"
        titles(1, 1) = "a"
        titles(1, 2) = "bcdef"
        titles(1, 3) = "gh"
        message("title " & str$(java.execute.static.method.sync("Probe", "length", title)))
        message("titles " & str$(java.execute.static.method.sync("Probe", "lengths", titles))))");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_THAT(result.output, HasSubstr("title 4"));
    EXPECT_THAT(result.output, HasSubstr("titles 152"));
}

// Pins the byte format between runtime and JVM by means of the trace file. The expected literals
// carry the sv suffix because they contain zero bytes, at which an ordinary C string would end.
// Several are split, as in "\x03" "add", because a hex escape takes in all hex digits that follow,
// and "a" and "d" are such digits.
TEST_P(Java, CallsGoFieldByFieldAndEveryByteIsCopiedToTheTraceFile) {
    using namespace std::literals;
    ASSERT_TRUE(platform::set_variable("JVMI_TRACE", environment.path("sent")));
    const ProgramResult result = run("string text(10)", R"(
        text = "abc"
        message("queued " & str$(java.execute.static.method("Probe", "add", 258, 1.0)) & " " &
                str$(java.execute.static.method("Probe", "length", text)) & " " &
                str$(java.execute.static.method("Probe", "nothing")))
        message("sync " & str$(java.execute.static.method.sync("Probe", "add", 1, 2))))");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    // Calls without a reply return 0 once queued, so the results of add and length don't show
    // here.
    EXPECT_THAT(result.output, HasSubstr("queued 0 0 0"));
    EXPECT_THAT(result.output, HasSubstr("sync 3"));
    const std::string sent = environment.read("sent");
    // Names are preceded by a four-byte length, high byte first, and followed by the number of
    // arguments. After "l" and one further byte comes 258 as 00 00 01 02; after "d" and one
    // further byte comes 1.0 as the eight bytes of an IEEE double, 3f f0 and six zeros.
    EXPECT_THAT(sent, HasSubstr("\x01\0\0\0\x05Probe\0\0\0\x03"
                                "add\x02l\0\0\0\x01\x02"
                                "d\0\x3f\xf0\0\0\0\0\0\0"sv));
    // The string(10) variable goes as its three characters, with their length, and not padded to
    // its declared size.
    EXPECT_THAT(sent, HasSubstr("\x01\0\0\0\x05Probe\0\0\0\x06length\x01s\x01\0\0\0\x03"
                                "abc"sv));
    EXPECT_THAT(sent, HasSubstr("\x01\0\0\0\x05Probe\0\0\0\x07nothing\0"sv));
    // a call with a reply names the return queue, the process as 64 bits, and the synchronous flag
    const size_t names = sent.find(
        "\0\0\0\x05Probe\0\0\0\x03"
        "add\x02l\0\0\0\0\x01"sv);
    ASSERT_GE(names, 14u);
    // Fourteen bytes stand before the class name's length: the kind of message (1), the return
    // queue (4), the process (8) and the synchronous flag (1). A call without reply has the single
    // byte 01 in their place.
    EXPECT_EQ(sent[names - 14], '\x02');
    EXPECT_EQ(sent[names - 1], '\x01');
    // The program itself makes no queue, so this first word comes from the runtime's own setup.
    EXPECT_THAT(sent, testing::StartsWith("\0\0\0\x08"
                                          "addQueue"sv));
}

// Sends 10,000 buckets through an echoing Java method and checks event, size, header and content
// of each. The backslash is the remainder and binds tighter than the plus, so pattern runs through
// the 95 characters from 32 to 126 and the sizes lie between 1 and 65536; the first is 1 + 7919 =
// 7920. The last size is forced to 65536 so that the largest one is surely tried. The listener is
// installed before the echo starts, so no returning bucket goes unannounced.
TEST_P(Java, BucketsGoToTheJvmAndBackInOrderAndIntact) {
    const ProgramResult result = run(R"(
        long to.jvm, back, rc, i, size, got, wrong, event(12)
        string pattern(65536), received(65536), header(100))",
                                     R"(
        for i = 1 to 65536
            pattern(i; 1) = chr$(32 + i * 31 \ 95)
        endfor
        to.jvm = java.new.queue()
        back = java.new.queue()
        message("install " & str$(java.install.listener(back)))
        message("echo " & str$(java.execute.static.method.sync("Probe", "echo", to.jvm, back)))
        for i = 1 to 10000
            size = 1 + i * 7919 \ 65536
            if i = 10000 then
                size = 65536
            endif
            rc = java.put.bucket(to.jvm, pattern, size, "h" & str$(i))
            rc = next.event(event)
            if rc <> 37 or event(2) <> back or event(3) <> size then
                wrong = wrong + 1
            endif
            got = java.get.bucket(back, received, 65536, header)
            if got <> size or header <> "h" & str$(i) or received(1; size) <> pattern(1; size) then
                wrong = wrong + 1
            endif
        endfor
        message("wrong " & str$(wrong) & " last " & str$(got))
        message("empty " & str$(java.get.bucket(back, received, 10)))
        message("destroy " & str$(java.destroy.queue(to.jvm)) & " " & str$(java.destroy.queue(to.jvm))))");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_THAT(result.output, HasSubstr("install 0"));
    EXPECT_THAT(result.output, HasSubstr("echo 0"));
    // "wrong" counts failed checks from both the event and the bucket, so one bad bucket can add
    // two.
    EXPECT_THAT(result.output, HasSubstr("wrong 0 last 65536"));
    // Reading an empty queue returns -4 at once instead of waiting, and destroying a queue a
    // second time gives -4 too.
    EXPECT_THAT(result.output, HasSubstr("empty -4"));
    EXPECT_THAT(result.output, HasSubstr("destroy 0 -4"));
}

// The called method ends the JVM, so its answer never comes. The waiting call must still return,
// with -1, and the listener gets an event 37 whose size field is -1, which no real bucket has.
// Later calls fail with -4; the runtime itself goes on and ends with status 0.
TEST_P(Java, TheLossOfTheJvmWakesAWaitingCall) {
    const ProgramResult result = run("long queue, rc, event(12)\nstring body(10)", R"(
        queue = java.new.queue()
        rc = java.install.listener(queue)
        message("killed " & str$(java.execute.static.method.sync("Probe", "killed")))
        rc = next.event(event)
        message("event " & str$(rc) & " " & str$(event(3)))
        message("get " & str$(java.get.bucket(queue, body, 1)))
        message("again " & str$(java.execute.static.method.sync("Probe", "add", 1, 2))))");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_THAT(result.output, HasSubstr("killed -1"));
    EXPECT_THAT(result.output, HasSubstr("event 37 -1"));
    EXPECT_THAT(result.output, HasSubstr("get -1"));
    EXPECT_THAT(result.output, HasSubstr("again -4"));
}

TEST_P(Java, QueuesKeepTheirBucketsForTheirListenersAndWithinTheirLimits) {
    // Above the limit on purpose: the runtime lowers it to 128, which is why the program's loops
    // count to 128.
    ASSERT_TRUE(platform::set_variable("JAVA_QUEUE_SIZE", "200"));
    const ProgramResult result = run(R"(
        long queue, other, rc, i, full, event(12)
        string body(10), header(20))",
                                     R"(
        queue = java.new.queue()
        for i = 1 to 128
            rc = java.put.bucket(queue, "abcdefghij", i \ 10 + 1, "n" & str$(i))
            full = full + rc
        endfor
        message("puts " & str$(full) & " full " & str$(java.put.bucket(queue, "x", 1)))
        message("empty " & str$(java.put.bucket(queue, "", 0)) & " none " & str$(java.put.bucket(-7, "x", 1)))
        message("lookup " & str$(java.lookup.queue(queue, header)) & " " & header)
        message("get " & str$(java.get.bucket(queue, body, 10, header)) & " " & body & " " & header)
        message("again " & str$(java.put.bucket(queue, "xyz", 3, "last")))
        rc = java.install.listener(queue)
        for i = 1 to 3
            rc = next.event(event)
            message("event " & str$(rc) & " " & str$(event(2) = queue) & " " & str$(event(3)))
        endfor
        message("uninstall " & str$(java.uninstall.listener(queue)) & " " & str$(java.uninstall.listener(queue)))
        for i = 1 to 128
            rc = java.get.bucket(queue, body, 10, header)
        endfor
        message("last " & str$(rc) & " " & body(1; 3) & " " & header & " " & str$(java.get.bucket(queue, body, 10)))
        other = java.new.queue()
        message("logged " & str$(java.execute.static.method.sync("Probe", "logLong")))
        message("destroyed " & str$(java.destroy.queue(queue)) & " " & str$(java.lookup.queue(queue)) & " " &
                str$(java.get.bucket(queue, body, 1))))");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    for (const char* line :
         {"puts 0 full -9", "empty -6 none -4", "lookup 2 n1", "get 2 ab n1", "again 0", "event 37 1 3", "event 37 1 4",
          "event 37 1 5", "uninstall 0 -5", "last 3 xyz last -4", "logged 7", "destroyed 0 -1 -1"}) {
        EXPECT_THAT(result.output, HasSubstr(line));
    }
    EXPECT_THAT(result.errors, HasSubstr("Setting java_queue_size from 200 to maximum value of 128"));
    const std::string logs = environment.logs();
    // of the 10,000 bytes, 8,192 are read and the rest dropped; the log's 8 KB keep all but the last of those
    EXPECT_EQ(std::ranges::count(logs, '~'), 8191);
}

// The table's exact size is left open: over 200 listeners must fit, and since installed + refused
// must be 300, each refusal has to be -5 and nothing else. Removing the first listener frees a
// place that queue 300 then takes, and its event proves that the new entry works.
TEST_P(Java, AFullWaitTableRefusesAListenerAndTheRuntimeGoesOn) {
    const ProgramResult result = run("long queue(300), i, installed, refused, rc, event(12)", R"(
        for i = 1 to 300
            queue(i) = java.new.queue()
            rc = java.install.listener(queue(i))
            if rc = 0 then
                installed = installed + 1
            else
                if rc = -5 then
                    refused = refused + 1
                endif
            endif
        endfor
        message("listeners " & str$(installed > 200) & " " & str$(installed + refused))
        rc = java.uninstall.listener(queue(1))
        message("again " & str$(java.install.listener(queue(300))))
        rc = java.put.bucket(queue(300), "abc", 3)
        rc = next.event(event)
        message("event " & str$(rc) & " " & str$(event(2) = queue(300)) & " " & str$(event(3))))");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_THAT(result.output, HasSubstr("listeners 1 300"));
    EXPECT_THAT(result.output, HasSubstr("again 0"));
    EXPECT_THAT(result.output, HasSubstr("event 37 1 3"));
    EXPECT_THAT(environment.logs(), HasSubstr("IO table overflow"));
}

// Two children and their parent wait for replies at once, and the shortest call is answered first.
// Each call returns its own second argument (1, 2, 3 or 4), so a reply given to the wrong process
// would show as a wrong number.
TEST_P(Java, RepliesFindTheirProcessesInAnyOrder) {
    // The children's answers come two seconds after their calls: long after the parent has killed one and had its own
    // short call answered, however slowly a loaded machine runs the parent or the JVM.
    install_program(environment, "child", R"(
        function main()
        {
            long result, value
            value = val(argv$(1))
            result = java.execute.static.method.async("Probe", "napThenAdd", 2000, value)
            message("child " & str$(result))
            exit(str$(result))
        })");
    // The five suspend(0) calls let the children run and send their calls before one is killed.
    // The closing call of 600 milliseconds keeps the runtime alive long enough for the killed
    // child's answer to arrive and be dropped.
    const ProgramResult result = run("long child, dying, i", R"(
        child = activate("./child", "1")
        dying = activate("./child", "2")
        for i = 1 to 5
            suspend(0)
        endfor
        kill(dying)
        message("parent " & str$(java.execute.static.method.async("Probe", "napThenAdd", 10, 3)))
        message("ended " & wait(child, 0))
        message("later " & str$(java.execute.static.method.sync("Probe", "napThenAdd", 600, 4))))");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    const size_t parent = result.output.find("parent 3");
    ASSERT_NE(parent, std::string::npos) << result.output;
    // Searching from the parent's message onwards checks the order too: the child's answer has to
    // come after it.
    EXPECT_NE(result.output.find("child 1", parent), std::string::npos) << result.output;
    EXPECT_THAT(result.output, HasSubstr("ended 1"));
    EXPECT_THAT(result.output, HasSubstr("later 4"));
    EXPECT_THAT(result.output, testing::Not(HasSubstr("child 2")));
    EXPECT_THAT(result.errors, HasSubstr("dropping the result of process"));
}

// The child hands its queue's number back through exit() and wait(). Its own queue is gone
// afterwards (-1), and so is "taken", although the parent made it, because the child had installed
// a listener on it without a second argument. With 0 as that argument "kept" survives: lookup
// gives -4 for an existing but empty queue, uninstall gives -5 as the listener went with the
// child, and a new one can be installed.
TEST_P(Java, AnEndingProcessTakesItsQueuesAndListenersAlong) {
    install_program(environment, "child", R"(
        function main()
        {
            long own, rc, taken, kept
            own = java.new.queue()
            taken = val(argv$(1))
            kept = val(argv$(2))
            rc = java.install.listener(taken)
            rc = java.install.listener(kept, 0)
            exit(str$(own))
        })");
    const ProgramResult result = run("long taken, kept, child, own", R"(
        taken = java.new.queue()
        kept = java.new.queue()
        child = activate("./child", str$(taken), str$(kept))
        own = val(wait(child, 0))
        message("own " & str$(java.lookup.queue(own)) & " taken " & str$(java.lookup.queue(taken)) & " kept " &
                str$(java.lookup.queue(kept)) & " " & str$(java.uninstall.listener(kept)) & " " &
                str$(java.install.listener(kept))))");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_THAT(result.output, HasSubstr("own -1 taken -1 kept -4 -5 0"));
}

// The child's install reports success but changes nothing: the parent still receives the event of
// 4 bytes and can still remove its listener. The queue also outlives the child, unlike "taken" in
// the test above, where the child's listener was the first.
TEST_P(Java, ASecondListenerIsTakenAsTheFirstAndTheEventsStayWithIt) {
    install_program(environment, "child", R"(
        function main()
        {
            long queue
            queue = val(argv$(1))
            exit(str$(java.install.listener(queue)))
        })");
    const ProgramResult result = run("long queue, rc, child, event(12)", R"(
        queue = java.new.queue()
        rc = java.install.listener(queue)
        child = activate("./child", str$(queue))
        message("second " & wait(child, 0))
        rc = java.put.bucket(queue, "abcd", 4)
        rc = next.event(event)
        message("event " & str$(rc) & " " & str$(event(2) = queue) & " " & str$(event(3)))
        message("uninstall " & str$(java.uninstall.listener(queue))))");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_THAT(result.output, HasSubstr("second 0"));
    EXPECT_THAT(result.output, HasSubstr("event 37 1 4"));
    EXPECT_THAT(result.output, HasSubstr("uninstall 0"));
}

// A stand-in for java that answers with another version, after a stranger has tried to connect first.
constexpr std::string_view kOtherProxy = R"py(#!/usr/bin/python3
import os, socket, struct, subprocess, sys
answer = struct.pack(">i", 5) + b"1.0.1"
if "-socket" in sys.argv:
    port = int(sys.argv[sys.argv.index("-socket") + 1])
    stranger = "import socket; s = socket.create_connection(('127.0.0.1', %d)); s.sendall(%r); print(flush=True); s.recv(1)"
    waiter = subprocess.Popen([sys.executable, "-c", stranger % (port, struct.pack(">i", 3) + b"1.0")], stdout=subprocess.PIPE)
    # The stranger's connection is queued before ours once it has said so.
    waiter.stdout.readline()
    connection = socket.create_connection(("127.0.0.1", port))
    connection.sendall(answer)
    connection.recv(1)
else:
    os.write(1, answer)
    sys.stdin.buffer.read()
)py";

TEST_P(Java, AProxyOfAnotherVersionIsRefusedAndAStrangerIsNotTaken) {
    environment.write("fake/java", std::string(kOtherProxy));
    fs::permissions(environment.path("fake/java"), fs::perms::owner_all);
    ASSERT_TRUE(platform::set_variable("PATH", environment.path("fake") + ":/usr/bin:/bin"));
    const ProgramResult result = run("", R"(
        message("start " & str$(java.new.queue())))");
    EXPECT_THAT(result.output, HasSubstr("start -2"));
    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr("Wrong TarvVMProxy version '1.0.1', expected '1.0'"));
    // Over pipes nobody else can connect, and the script starts its stranger only when given
    // -socket.
    if (GetParam() == Transport::kSocket) {
        EXPECT_THAT(logs, HasSubstr("that is not the JavaVM's"));
    }
}

// A stand-in for java that answers an unknown word once the runtime has made its third queue, and then notes how the
// runtime let it go: by "stop", by the end of its input, or not at all within 20 seconds.
constexpr std::string_view kStrayProxy = R"py(#!/usr/bin/python3
import os, select, socket, struct, sys
def word(text): return struct.pack(">i", len(text)) + text
if "-socket" in sys.argv:
    connection = socket.create_connection(("127.0.0.1", int(sys.argv[sys.argv.index("-socket") + 1])))
    reading, send, receive = connection, connection.sendall, lambda: connection.recv(65536)
else:
    reading, send, receive = sys.stdin, lambda data: os.write(1, data), lambda: os.read(0, 65536)
send(word(b"1.0"))
seen, how = b"", "no end"
while True:
    if not select.select([reading], [], [], 20)[0]:
        break
    piece = receive()
    if not piece:
        how = "input ended"
        break
    seen += piece
    if seen.count(b"addQueue") >= 3 and b"stray" not in seen:
        seen += b"stray"
        send(word(b"stray"))
    if word(b"stop") in seen:
        how = "stopped"
        break
open(sys.argv[0] + ".end", "w").write(how)
)py";

TEST_P(Java, AJvmThatSentAnUnknownWordIsLetGoAtTheEnd) {
    environment.write("fake/java", std::string(kStrayProxy));
    fs::permissions(environment.path("fake/java"), fs::perms::owner_all);
    ASSERT_TRUE(platform::set_variable("PATH", environment.path("fake") + ":/usr/bin:/bin"));
    // The listener comes after the JVM's end, and learns of it all the same.
    const ProgramResult result = run("long queue, rc, event(12)", R"(
        queue = java.new.queue()
        suspend(300)
        rc = java.install.listener(queue)
        rc = next.event(event)
        message("event " & str$(rc) & " " & str$(event(3))))");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_THAT(result.output, HasSubstr("event 37 -1"));
    // The script writes its verdict beside itself, as its own path plus ".end". Both "stopped" and
    // "input ended" are accepted; "no end" means that 20 seconds passed without any input or end
    // of it.
    EXPECT_NE(environment.read("fake/java.end"), "no end");
}

// The variable names a file that doesn't exist, and it takes precedence over the good options file
// from SetUp. Every later use, whether a new queue or a call, repeats the first failure's -7.
TEST_P(Java, AStartThatFailedFailsForGood) {
    ASSERT_TRUE(platform::set_variable("JVM_OPTIONS_FILE", environment.path("missing")));
    const ProgramResult result = run("", R"(
        message("first " & str$(java.new.queue()) & " second " & str$(java.new.queue()))
        message("call " & str$(java.execute.static.method.sync("Probe", "add", 1, 2))))");
    EXPECT_THAT(result.output, HasSubstr("first -7 second -7"));
    EXPECT_THAT(result.output, HasSubstr("call -7"));
    EXPECT_THAT(result.errors, HasSubstr("JVM_OPTIONS_FILE specified, but can not find"));
    // no second attempt
    const std::string attempt = "Trying to start JavaVM";
    const size_t first = result.errors.find(attempt);
    // Has to be fatal: npos + 1 wraps round to 0, and the search below would then start again from
    // the beginning.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(result.errors.find(attempt, first + 1), std::string::npos);
}

// Gives test names a readable ending such as "/Socket" in place of the parameter's index.
// GoogleTest wants these names unique and made of letters, digits or underscores, so a new
// transport needs a name of its own here.
const auto kTransportName = [](const testing::TestParamInfo<Transport>& info) {
    return info.param == Transport::kPipes ? "Pipes" : "Socket";
};
INSTANTIATE_TEST_SUITE_P(Transports, Java, testing::Values(Transport::kPipes, Transport::kSocket), kTransportName);
// A derived fixture is a suite of its own and inherits no instantiation; without this line its
// tests would not run.
INSTANTIATE_TEST_SUITE_P(Transports, JavaWithLanguages, testing::Values(Transport::kPipes, Transport::kSocket),
                         kTransportName);

}  // namespace
}  // namespace tarv::test
