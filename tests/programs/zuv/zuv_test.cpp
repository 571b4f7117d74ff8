/*
 * Runs the compiler as a program on small sources and compares its status, its messages and the
 * files that it leaves. The base fixture writes the source into an environment of its own, starts
 * the program there and reads objects back through the object reader. The tests go from the choice
 * of options and format through refused uses, failures, DLLs and embedded SQL to listings and the
 * XML document. The derived fixture adds a login daemon and a list of remote hosts, so that the
 * same compilations can name their output on another host. A recurring rule is that a failed run
 * leaves an older object as it was.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

#include "compiler/compile_fixture.h"
#include "env/users/password.h"
#include "object/codec.h"
#include "object/instruction.h"
#include "platform/file.h"
#include "support/login_daemon.h"
#include "support/network.h"
#include "support/sample_dictionary.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// Every compile call of a test works in the same environment, so files of an earlier call, such as
// x.o or x.src.i, are still there for the next. A test that looks for a missing file must use a
// name that no earlier call has written.
class Zuv : public testing::Test {
protected:
    // Writes the source as x.src, replacing the one before, and puts it ahead of the given
    // arguments: {"-7"} becomes -m ./x.src -7. A test may therefore end its arguments with an
    // option that lacks its value, or name a further source that comes later. The vector is taken
    // by value, so the caller's list stays as it was.
    test::ProgramResult compile(const std::string& source, std::vector<std::string> arguments,
                                const char* program = "zuv") {
        environment.write("x.src", source);
        arguments.insert(arguments.begin(), {"-m", "./x.src"});
        return environment.run(program, arguments);
    }

    // The reader's result is true on failure. The failure is recorded but the test goes on,
    // because a function that returns a value cannot use the ASSERT macros; the caller then
    // compares whatever the object holds.
    object::ObjectFile object_in(const std::string& path) {
        object::ObjectFile file;
        EXPECT_FALSE(object::read_object_file(environment.read(path), file)) << path;
        return file;
    }

    // Compiles without a warning, so that a test can compare the whole error output with an empty
    // text or with one expected line.
    static constexpr const char* kProgram = "function main() { message(str$(pid)) }\n";

    test::Environment environment;
};

// Without -o the source is only checked; a run that says nothing else says so, and one with messages stays as it was.
TEST_F(Zuv, ACheckWithoutAnObjectSaysWhyNoneWasWritten) {
    const auto checked = compile(kProgram, {"-7"});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.errors, "zuv: no object is written without -o (as in -o ./x.o); ./x.src was only checked\n");
    EXPECT_FALSE(std::filesystem::exists(environment.path("x.o")));

    EXPECT_EQ(compile(kProgram, {"-7", "-o./x.o"}).errors, "");
    // The listing of -i counts as output too, so the notice stays away although no object is
    // written.
    EXPECT_EQ(compile(kProgram, {"-7", "-i"}).errors, "");
    // The source calls an unknown function. Its own messages already explain the run, and the
    // notice would only add to them.
    const auto failed = compile("function main() { nosuch() }\n", {"-7"});
    EXPECT_NE(failed.status, 0);
    EXPECT_THAT(failed.errors, testing::Not(HasSubstr("no object is written")));
}

TEST_F(Zuv, TheOptionsAndTheToolsChooseTheFormat) {
    const std::pair<std::vector<std::string>, object::Release> cases[] = {
        {{"-7"}, object::Release::k72},
        {{"-6"}, object::Release::k61},
        {{"-T", "1000"}, object::Release::k72},
        {{}, object::Release::k72},
    };
    // The pair is copied, not referenced, because the output option is appended to the arguments
    // and the table is constant.
    for (auto [arguments, format] : cases) {
        arguments.push_back("-o./x.o");
        const auto result = compile(kProgram, arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.errors, format == object::Release::k61 ? "Generating 6.1 object format\n" : "");
        EXPECT_EQ(object_in("x.o").header.relno, format);
    }
    // The same command without a format option gave 7.2 a moment ago. Only the tools have changed,
    // so the default must come from them.
    environment.use_tools("da7.1_z");
    EXPECT_EQ(compile(kProgram, {"-o./x.o"}).errors, "Generating 6.1 object format\n");
    EXPECT_EQ(object_in("x.o").header.relno, object::Release::k61);
    // The installation's package combination takes the new format whatever its tools are.
    environment.write("lib/fd6.2.Install", environment.read("lib/fd6.2.std"));
    EXPECT_EQ(compile(kProgram, {"-pacc", "Install", "-o./x.o"}).errors, "");
    EXPECT_EQ(object_in("x.o").header.relno, object::Release::k72);
}

TEST_F(Zuv, OptionsCombineAsTheyAreGiven) {
    // Level 1: an unused name; level 4: a long division; level 28, suppressed by default: a number as a condition.
    const std::string warnings = "function main() { long x, n\nn = 7 / 2\nif n then print 1 endif }\n";
    const std::string unused = "x.src(   1): Warning: 'x' declared but never used.\n";
    const std::string division = "x.src(   2): Warning: A long divided by a long also gives a long.\n";
    const std::string cast = "x.src(   3): Warning: Casting numeric to boolean expression not allowed\n";
    // The source gives three warnings, so reported and suppressed add up to three in each case.
    // With -7w4W28, level 4 goes off and level 28 comes on: two are reported, one is suppressed.
    // With -w -W1 everything goes off and level 1 comes back: one and two.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-7"}, division + unused + "\n  2 warnings  reported.\n  1 warning   suppressed.\n"},
        {{"-7", "-W"}, division + cast + unused + "\n  3 warnings  reported.\n"},
        {{"-7", "-w", "-W1"}, unused + "\n  1 warning   reported.\n  2 warnings  suppressed.\n"},
        {{"-7w4W28"}, cast + unused + "\n  2 warnings  reported.\n  1 warning   suppressed.\n"},
        {{"-7", "-T1000", "-W28"}, division + cast + unused + "\n  3 warnings  reported.\n"},
    };
    for (const auto& [arguments, errors] : cases) {
        const auto result = compile(warnings, arguments);
        EXPECT_EQ(result.status, 0) << arguments.back();
        EXPECT_EQ(result.errors, errors) << arguments.back();
    }

    // The later of -i and -o wins; the last source name is the one compiled; -set takes an argument that looks like
    // an option, and -pacc at the end is nothing.
    environment.write("y.src", "function main() { y = 1 }");
    // The file y.src uses a name that it does not declare, so status 0 also shows that it was not
    // compiled. Since -W=1 belongs to -set, it must not be read as a warning level.
    EXPECT_EQ(compile(kProgram, {"-7", "-o", "./x.o", "-i", "-set", "-W=1", "./y.src", "./x.src", "-pacc"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(environment.path("x.src.i")));
    EXPECT_FALSE(std::filesystem::exists(environment.path("x.o")));
    // The letters are given in one word. The i among them is overruled by the -o that follows, so
    // an object is written, and it must carry both the debug and the profile flag.
    EXPECT_EQ(compile(kProgram, {"-7ilp", "-o", "./x.o"}).status, 0);
    const object::ObjectFile file = object_in("x.o");
    EXPECT_TRUE(file.header.has(object::object_flag::kDebug) && file.header.has(object::object_flag::kProfile));
}

TEST_F(Zuv, AWrongUseIsRefused) {
    // The messages are parts of the output, not the whole. In -paccX the p is accepted as a letter
    // of its own and the a after it is the first illegal one. The path ./x.src/x.o uses a plain
    // file as a directory, so opening fails, while /dev/full can be opened and fails on writing,
    // which tests the later step.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"-paccX"}, "zuv: illegal option a\n"},
        {{"-qz"}, "zuv: illegal option qz\n"},
        {{"-7T500"}, "Object format 7.2 conflicts with non-zero TIV 500 below 900\n"},
        {{"-7u"}, "Missing -f filename for 'where used' output\n"},
        {{"-7", "-u", "-f"}, ": No such file or directory\nx.src(   2): Fatal Error: Can't open output file ''."},
        {{"-t"}, ": Fatal Error: Zuv not compiled with -DLEXDEBUG. Use zuv_pre instead\n"},
        {{"-7", "-E1", "-o", "./x.o"},
         ": Fatal Error: Zuv not compiled with -DLEXDEBUG. Use zuv_pre instead\n\n"
         "  1 ERROR     REPORTED.\n"},
        {{"-7", "-qx", "none/x.xml"}, "Cannot open XML output file none/x.xml (errno=2)\n"},
        {{"-7", "-o", "./x.src"}, "would overwrite source"},
        {{"-7", "-o", "./x.src/x.o"}, "Fatal Error: Can't open output file './x.src/x.o'."},
        {{"-7", "-o", "/dev/full"}, "Fatal Error: Write error"},
    };
    for (const auto& [arguments, message] : cases) {
        const auto result = compile(kProgram, arguments);
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_THAT(result.errors, HasSubstr(message));
    }
    // One of the cases names ./x.o as its output, and it has to fail before an object appears
    // there.
    EXPECT_FALSE(std::filesystem::exists(environment.path("x.o")));
}

TEST_F(Zuv, AFailureLeavesTheOldObject) {
    // The old content is a plain word and no object, so any write, even of a valid object, would
    // show at the end of the test.
    environment.write("x.o", "old");
    EXPECT_EQ(compile("function main() { x = 1 }", {"-7", "-o", "./x.o"}).errors,
              "x.src(   1): Error: 'x' not declared\n\n  1 ERROR     REPORTED.\n\n");
    test::install_sample_dictionary(environment);
    // The domain has to be in the dictionary before the compilation, or the source would fail at
    // its first line and never get as far as the object. What is wanted is the second kind of
    // failure: a declared symbol that the object refuses under -6.
    test::write_dictionary_file(environment, "dzz.pd", "D\n:NAME zzflag\n:TYPE B\n:DIGV 1\n:PLEN 1\n");
    const auto result = compile("domain zzflag f\nfunction main() { f = 1 }", {"-6", "-o", "./x.o"});
    EXPECT_THAT(result.errors, HasSubstr("x.src(   1): Error: Illegal symbol 'f' in object. flag 00000200001"));
    EXPECT_EQ(result.status, 1);
    // Both runs above named this file, so one comparison covers the error in the source and the
    // error in the object.
    EXPECT_EQ(environment.read("x.o"), "old");
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer reserves more address space than the limit leaves
TEST_F(Zuv, ASourceTooLargeForTheMemoryIsRefused) {
    // The shell counts ulimit -v in units of 1024 bytes, so the limit is 1,024,000,000 bytes,
    // about a third of the source below. The wrapper sets it and then becomes the compiler, so the
    // test's own process is not limited.
    environment.replace_program("small_zuv",
                                "#!/bin/sh\nulimit -v 1000000\nexec '" + environment.path("bin/zuv") + "' \"$@\"\n");
    // The file is extended to 3 GiB, 3,221,225,472 bytes, without writing them. The wide type is
    // needed because 3 shifted by 30 does not fit into an int of 32 bits.
    std::filesystem::resize_file(environment.write("x.src", kProgram), uintmax_t{3} << 30);
    // The program is run directly, since compile would write a small source over the large one.
    const auto result = environment.run("small_zuv", {"-m", "-7", "./x.src", "-o", "./x.o"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors,
              "./x.src: Cannot allocate memory\nx.src: Fatal Error: Can't read input file './x.src'\n\n"
              "  1 ERROR     REPORTED.\n\n");
    EXPECT_FALSE(std::filesystem::exists(environment.path("x.o")));
}
#endif

TEST_F(Zuv, AnObjectIsWrittenThroughASymbolicLink) {
    std::filesystem::create_symlink(environment.write("real.o", "old"), environment.path("link.o"));
    EXPECT_EQ(compile(kProgram, {"-7", "-o", "./link.o"}).status, 0);
    // Moving a finished draft onto the name link.o would replace the link itself. The link must
    // stay and the file behind it must get the object.
    EXPECT_TRUE(std::filesystem::is_symlink(environment.path("link.o")));
    EXPECT_EQ(object_in("real.o").header.relno, object::Release::k72);
}

TEST_F(Zuv, ADllIsFoundAlongTheObjectPathAndItsCallsAreChecked) {
    // The output name has no directory, and the message shows where such a name leads:
    // application/otcdll, made on first use. The second compilation finds the DLL by the same bare
    // name.
    const auto library = compile(
        "function extern boolean twice(ref long n) { n = n * 2 return(true) }\n"
        "function extern own() {}",
        {"-7", "-o", "otcdlltwo"});
    EXPECT_EQ(library.errors, "Directory '" + environment.path("application/otcdll") + "' Created\n");

    // The function own exists in the DLL and in the source. The source's own one wins and a
    // message says so, while twice can come only from the DLL.
    const auto user = compile("function own() {}\nfunction main() { long n if twice(n) then own() endif }",
                              {"-7", "-d", "otcdlltwo", "-o", "./x.o", "-u10", "-f", "used"});
    EXPECT_THAT(user.errors, HasSubstr("Function 'own' in DLL 'otcdlltwo' ignored. Taken from ./x.src(1)"));
    const object::ObjectFile user_object = object_in("x.o");
    EXPECT_THAT(user_object.used_dlls, ElementsAre("otcdlltwo"));
    // A call of a DLL's function keeps the form that names it by number; one of its own is resolved.
    std::vector<object::Opcode> calls;
    // Steps from instruction to instruction by their lengths, so that an operand byte is not taken
    // for an opcode. The length starts at 1 only to enter the loop; a length of 0 ends it, as the
    // position would no longer move.
    for (uint32_t position = 0, length = 1; length != 0 && position < user_object.code.size(); position += length) {
        length = object::instruction_length(user_object.code, position);
        const auto opcode = static_cast<object::Opcode>(user_object.code[position]);
        if (object::is_call(opcode) && opcode >= object::Opcode::F_JSR) calls.push_back(opcode);
    }
    // Other calls may be among the collected ones, message for instance, so only the presence of
    // these two is asked for.
    EXPECT_THAT(calls, testing::IsSupersetOf({object::Opcode::S_JSR, object::Opcode::F_JSR_0P}));
    // The middle field repeats the number given with -u: 10 here, 3 in the test of embedded SQL.
    EXPECT_EQ(environment.read("used"), "./x.src|10|otcdlltwo\n");

    EXPECT_THAT(compile("#pragma used dll otcdlltwo\nfunction main() { twice(1) }", {"-7w"}).errors,
                StartsWith("x.src(   2): Error: Argument 1 for function 'twice' should be call by reference."));
}

TEST_F(Zuv, TheQueryProcessorChecksEmbeddedSql) {
    test::install_sample_dictionary(environment);
    test::add_reference_counters(environment);
    // The built-in functions are placed in the directory that -Iown names, so both compilations
    // below need that option.
    environment.write("own/zuv_vekta", compiler::Compiled::kBuiltins);
    // Only the column of the condition varies. It stands on the fourth line of the source, which
    // is where the error for the unknown column is expected.
    const auto program = [](const std::string& column) {
        return "table ttccom001 string name(30), code(6)\nfunction main() {\nselect tccom001.name:name from tccom001\n"
               "where " +
               column + " = :code\nselectdo print name endselect }";
    };
    EXPECT_EQ(compile(program("tccom001.cuno"), {"-6i", "-Iown", "-u3", "-f", "used"}).errors,
              "Generating 6.1 object format\n");
    // The expression fixes the order: the selected name is bound as an output before the variable
    // of the condition is bound as an input.
    EXPECT_THAT(environment.read("x.src.i"), testing::ContainsRegex("name.*sql.select.bind.*code.*sql.where.bind"));
    // The columns are listed by name and not by their place in the source: cuno comes before name
    // although name is selected first.
    EXPECT_EQ(environment.read("used"), "./x.src|3|tccom001.cuno\n./x.src|3|tccom001.name\n");
    EXPECT_THAT(compile(program("tccom001.none"), {"-6Iown"}).errors, HasSubstr("x.src(   4): Error SQL: "));
}

TEST_F(Zuv, ItWritesListingsAndIdents) {
    // The value of -D has to reach the code: SIZE is replaced by 77, which the listing shows as
    // the operand of PUSHBYTE.
    const auto result = compile("long a, b\n#ident \"mine\"\nfunction main() { a = b + SIZE }", {"-7is", "-DSIZE=77"});
    EXPECT_THAT(environment.read("x.src.i"), StartsWith("Instructions from programm: ./x.src\n\n"));
    EXPECT_THAT(environment.read("x.src.i"), HasSubstr("PUSHBYTE   77\n"));
    EXPECT_THAT(result.output, StartsWith("Generated: './x.src.i' Readable Instructions\n\nSYMBOLTABLE\n"));
    EXPECT_THAT(result.output, HasSubstr("\nb                    258   1   0   0   0   0   0  002000000001 GLOBAL\n"));

    // Runs the program directly on the x.src of the call above, whose #ident line is wanted here.
    // The definition without a value is recorded just as it was given, and the source's own ident
    // comes after those of the compiler.
    environment.run("zuv", {"-7m", "-DSIZE", "./x.src", "-o", "./x.o"});
    EXPECT_THAT(object_in("x.o").idents,
                ElementsAre(StartsWith("@(#)./x.src, "), "@(#)-DREL6_2", "@(#)-DSIZE", "@(#)-DREL7_2", "mine"));
    EXPECT_THAT(compile(kProgram, {"-7s", "-o", "./x.o"}).output, StartsWith("Generated: './x.o' Objectfile\n"));
    EXPECT_EQ(compile(kProgram, {"-7", "-o", "./x.o"}).output, "");
    // The run gets an -o and a sound source, so the missing object can only be the work of the
    // variable set with -set.
    compile(kProgram, {"-7", "-set", "ZUV_NO_OUTPUT=1", "-o", "./none.o"});
    EXPECT_FALSE(std::filesystem::exists(environment.path("none.o")));
}

TEST_F(Zuv, TheXmlDocumentHoldsTheMessages) {
    EXPECT_EQ(compile("function main() { print 1 / 2\nprint < }", {"-7", "-qx", "x.xml"}).status, 1);
    std::string document = environment.read("x.xml");
    // All white space goes, so that the layout of the document does not matter. It also goes from
    // between attributes and from the messages, which is why the expected texts run together, as
    // in compileResultrootFileName.
    std::erase_if(document, [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
    EXPECT_THAT(document,
                HasSubstr(R"(<compileResultrootFileName="./x.src"><warningsource="x.src"line="1"level="4">A)"));
    // The sign that the source has wrongly must appear escaped as &lt; inside the message, or the
    // document would not be well-formed XML.
    EXPECT_THAT(document, testing::ContainsRegex(R"(<errorsource="x.src"line="2">[^<]*&lt;[^<]*notexpected.</error>)"));
    EXPECT_THAT(document, HasSubstr(R"(<summarynumberOfWarnings="1"numberOfErrors="2")"));
}

TEST_F(Zuv, TheXmlDocumentHasASummaryAlways) {
    const auto squeezed = [&] {
        std::string document = environment.read("x.xml");
        std::erase_if(document, [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
        return document;
    };
    EXPECT_EQ(compile(kProgram, {"-7", "-qx", "x.xml"}).status, 0);
    // A clean run still closes with a summary, which then holds the number of errors alone and no
    // number of warnings.
    EXPECT_THAT(squeezed(),
                testing::EndsWith(R"(rootFileName="./x.src"><summarynumberOfErrors="0"/></compileResult>)"));

    std::string many = "function main() {\n";
    // Each of the 70 lines is an error of its own, more than the compiler is willing to report, so
    // the run must break off before the last of them.
    for (int line = 0; line < 70; ++line) many += "x = 1\n";
    EXPECT_EQ(compile(many + "}", {"-7", "-qx", "x.xml"}).status, 1);
    const std::string document = squeezed();
    EXPECT_THAT(document, HasSubstr(R"(<summarytooManyErrors="true"numberOfErrors="61"/>)"));
    size_t errors = 0;
    // Counts the elements themselves, so that the number in the summary is checked against what
    // the document really holds: 61 of both.
    for (size_t at = document.find("<error"); at != std::string::npos; at = document.find("<error", at + 1)) ++errors;
    EXPECT_EQ(errors, 61u);
}

TEST_F(Zuv, ZuvPreShowsThePreprocessedText) {
    // The option -E1 is the one that zuv refuses with a pointer to this program. The macro's name
    // must be gone from the shown text and its value be in its place.
    const auto result = compile("#define ONE 1\nfunction main() { print ONE }\n", {"-7", "-E1"}, "zuv_pre");
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr("print 1"));
    EXPECT_THAT(result.errors, HasSubstr("Warning: zuv compiled with -DLEXDEBUG. (slower)"));
}

// Adds a second host to the environment: a daemon that answers for host A and a user file that
// tells the compiler how to log on there. Both hosts work on the same file system, so a test can
// name a file through the host and look at it directly afterwards.
class ZuvOnAnotherHost : public Zuv {
protected:
    void SetUp() override {
        // The network is isolated before the daemon starts, so that its port belongs to this test
        // alone. A failed ASSERT here keeps the test body from running without a daemon.
        ASSERT_TRUE(test::isolate_network());
        world.emplace(environment);
        ASSERT_TRUE(world->start_daemon({.rexec = false, .port = 7150}, "A", 7150)) << world->daemon_output();
        // Host B is listed too, but nothing listens there.
        std::string hosts;
        for (const char* host : {test::LoginWorld::kHostA, test::LoginWorld::kHostB}) {
            // Each line holds the host, the port and root directory of the installation there, the
            // remote user and the encoded password. The port must be the one that the daemon was
            // started with above.
            hosts += formatted("%s TARV:7150!%s remote %s no no\n", host, environment.root().c_str(),
                               user_pwd_encode_plain("secret").value().c_str());
        }
        environment.write("lib/user/r/rtarv", hosts);
        // The daemon writes under another account than the test's. The mode set next gives the
        // group full access, whatever the umask left of it.
        ASSERT_TRUE(platform::make_directories(environment.path("dir")));
        ::chmod(environment.path("dir").c_str(), 0770);
    }

    std::string far(const std::string& path) const {
        return std::string(test::LoginWorld::kHostA) + "!" + environment.path(path);
    }

    // The order of a directory iterator is unspecified, so the names are sorted to let tests
    // compare them as a list. Subdirectories are included.
    std::vector<std::string> entries(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(environment.path(folder))) {
            names.push_back(entry.path().filename());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Optional because it can be built only in SetUp, after the network is isolated. As a member
    // of the derived class it is destroyed before the environment that it was built on.
    std::optional<test::LoginWorld> world;
};

TEST_F(ZuvOnAnotherHost, AnObjectNamedWithAHostIsWrittenThere) {
    ::chmod(environment.write("dir/x.o", "old").c_str(), 0660);
    const auto result = compile(kProgram, {"-7", "-s", "-o", far("dir/x.o")});
    ASSERT_EQ(result.status, 0) << result.errors << world->daemon_output();
    EXPECT_THAT(result.output, HasSubstr("Generated: '" + far("dir/x.o") + "' Objectfile\n"));
    // The account of host A wrote it, in place of the old one, and left no draft beside it.
    struct stat written;
    ASSERT_EQ(::stat(environment.path("dir/x.o").c_str(), &written), 0);
    // Rewriting the old file in place would have kept the test's own account as the owner. The
    // other user id shows that a new file took its place.
    EXPECT_EQ(written.st_uid, world->accounts().front().user_id);
    EXPECT_EQ(object_in("dir/x.o").header.relno, object::Release::k72);
    EXPECT_THAT(entries("dir"), ElementsAre("x.o"));

    // A missing directory there is made; a where-used list named with a host is written there too.
    const auto made = compile(kProgram, {"-7", "-u", "-f", far("dir/x.use"), "-o", far("dir/sub/deeper/x.o")});
    ASSERT_EQ(made.status, 0) << made.errors;
    // Two levels are missing, sub and deeper, but a single message names the full path.
    EXPECT_EQ(made.errors, "Directory '" + far("dir/sub/deeper") + "' Created\n");
    EXPECT_EQ(object_in("dir/sub/deeper/x.o").header.relno, object::Release::k72);
    EXPECT_TRUE(std::filesystem::exists(environment.path("dir/x.use")));
}

TEST_F(ZuvOnAnotherHost, AnObjectThatCannotBeWrittenThereLeavesNothing) {
    ::chmod(environment.write("dir/x.o", "old").c_str(), 0660);
    // A directory without write permission and, further below, a plain file used as a directory
    // are two ways to fail after a successful logon. The unknown host and host B fail before that.
    ASSERT_TRUE(platform::make_directories(environment.path("dir/locked")));
    ::chmod(environment.path("dir/locked").c_str(), 0550);
    environment.write("dir/plain", "");
    const std::string unknown = "nosuchhost!" + environment.path("dir/x.o");
    const std::string refused = std::string(test::LoginWorld::kHostB) + "!" + environment.path("dir/x.o");
    const std::string cases[] = {unknown, refused, far("dir/locked/x.o"), far("dir/plain/x.o"), refused + ".use"};
    for (const std::string& name : cases) {
        // The ending chooses which output goes to the far host. For .use it is the where-used list
        // while the object stays local; otherwise it is the object.
        const auto result = name.ends_with(".use") ? compile(kProgram, {"-7", "-u", "-f", name, "-o", "./x.o"})
                                                   : compile(kProgram, {"-7", "-o", name});
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_THAT(result.errors, HasSubstr("Fatal Error: Can't open output file '" + name + "'.")) << name;
    }
    ::chmod(environment.path("dir/locked").c_str(), 0770);
    EXPECT_THAT(entries("dir/locked"), testing::IsEmpty());
    EXPECT_EQ(environment.read("dir/x.o"), "old");

    // A compilation that fails writes nothing there.
    const auto failed = compile("function main() { x = 1 }", {"-7", "-o", far("dir/x.o")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(environment.read("dir/x.o"), "old");
    // The list holds just what the test itself had prepared, so neither a draft nor a where-used
    // list was left behind by the failed runs.
    EXPECT_THAT(entries("dir"), ElementsAre("locked", "plain", "x.o"));
}

}  // namespace
}  // namespace tarv
