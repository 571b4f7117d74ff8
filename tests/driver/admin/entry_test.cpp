/*
 * Runs dbadm_main inside the test with a module made of lambdas and compares the exit code, the
 * printed trace and the installation file that remains. With -x the run calls Discovery and writes
 * a new file. With -C it reads the file, finds the active option set, carries out the names queued
 * in ACTION and writes the file back. Cases for -C usually begin with prepared(), which itself
 * runs -x, so a slot that is meant to fail in that mode has to be replaced afterwards. The slots
 * capture nothing and pass what they saw through static variables.
 */
#include <sys/stat.h>

#include <cstdlib>

#include "driver/admin/admin_test.h"
#include "driver/admin/dbadm.h"
#include "support/failing_system_calls.h"

namespace tarv::dbadm::test {
namespace {

using testing::HasSubstr;

// The validate_input and generate_storage slots store a value as well as returning 0. A slot that
// reports success without making the calls expected of it ends the run as an implementation error,
// as a later case shows for Discovery and validate_input.
DatabaseModule minimal() {
    return {.word = "db2",
            .initialize = [] { return 0; },
            .discovery =
                [](const char*) {
                    dbadmOptionSetCreate(kLocalOptionSet);
                    dbadmOptionSetCreate(kRemoteOptionSet);
                    return dbadmHelpIdPutValue(kOptionSetHelp, 5101);
                },
            .validate_connect = [](int) { return 0; },
            .validate_conf = [](int) { return 0; },
            .validate_input = [](int) { return dbadmDriverStringPutValue("X=1"); },
            .generate_storage = [](int) { return dbadmStorageFilePutValue("db2", "db2_storage_param"); },
            .validate_storage = [](int) { return 0; },
            .database_add = [](int) { return 0; },
            .database_remove = [](int) { return 0; },
            .load_start = [](int) { return 0; },
            .load_complete = [](int) { return 0; }};
}

}  // namespace

// The unnamed namespace is closed around this definition because the function is a member of
// AdminTest, which the header declares outside it.
DatabaseModule AdminTest::minimal_module() {
    return minimal();
}

namespace {

using Entry = AdminTest;

TEST_F(Entry, EndsWithTheCodeOfEachFaultBeforeAnySlotRuns) {
    ASSERT_TRUE(platform::replace_file(environment.path("plain.txt"), "not XML", 0600));
    ASSERT_TRUE(platform::replace_file(environment.path("other.xml"), "<?xml version=\"1.0\"?><OTHER/>", 0600));
    // Code 3 stands for a wrong call, 4 for a missing file name, 5 for a file that cannot be
    // opened, 10 for text that is not XML and 11 for a wrong root element. An extra argument makes
    // even -V a wrong call.
    const struct {
        std::vector<std::string> arguments;
        int code;
    } cases[] = {
        {{"-V"}, 0},
        {{"-c", file}, 3},
        {{"--help"}, 3},
        {{"-V", file}, 3},
        {{"-x"}, 4},
        {{"-C", environment.path("absent.xml")}, 5},
        {{"-x", environment.path("no/such/folder/f.xml")}, 5},
        {{"-C", environment.path("plain.txt")}, 10},
        {{"-C", environment.path("other.xml")}, 11},
    };
    for (const auto& [arguments, code] : cases) EXPECT_EQ(run(arguments), code) << arguments.front();

    // The usage of a wrong start goes where every message of the program goes, which the front end reads.
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"-c", file}), 3);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Usage: "));

    ::unsetenv("QRV");
    // Without QRV in the environment the run ends with 2 and leaves no new file behind.
    EXPECT_EQ(run({"-x", environment.path("untouched.xml")}), 2);
    environment.enter();
    EXPECT_FALSE(platform::file_exists(environment.path("untouched.xml")));
}

TEST_F(Entry, NeedsACurrentOptionSetWithAShortId) {
    ASSERT_EQ(run({"-x", file}), 0);
    testing::internal::CaptureStdout();
    // A file fresh from -x marks no option set as current, so -C has nothing to work on and ends
    // with 12.
    EXPECT_EQ(run({"-C", file}), 12);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Failed to get active Option Set\n"));
    std::string text = prepared();
    // An id of eight characters is too long and gives 13. The file must then be the same byte for
    // byte, as the run ends before anything is written back.
    replace_once(text, "ID=\"10\"", "ID=\"12345678\"");
    ASSERT_TRUE(platform::replace_file(file, text, 0600));
    EXPECT_EQ(run({"-C", file}), 13);
    EXPECT_EQ(platform::read_file(file).value_or(""), text);
}

TEST_F(Entry, TheFirstSetMarkedExactlyTrueIsActive) {
    static int seen;
    module.validate_conf = [](int option_set) {
        seen = option_set;
        return 0;
    };
    // The comparison is exact and respects case. In the second row "true" does not count, so set
    // 11 is taken although 10 comes first, and in the last row neither value counts, which gives
    // 12.
    const struct {
        std::string_view local, remote;
        int code, id;
    } cases[] = {
        {"TRUE", "TRUE", 0, 10},
        {"true", "TRUE", 0, 11},
        {"FALSE", "TRUE", 0, 11},
        {"true", "True", 12, 0},
    };
    for (const auto& [local, remote, code, id] : cases) {
        // The file is prepared afresh in each round, because a successful -C run takes the action
        // out of the queue and writes the file back.
        std::string text = prepared("DBADM_DATABASE_VALIDATE_CONF=\"\"");
        replace_once(text, "ID=\"10\"\n\t\tCURRENT=\"TRUE\"", "ID=\"10\"\n\t\tCURRENT=\"" + std::string(local) + "\"");
        replace_once(text, "ID=\"11\"\n\t\tCURRENT=\"FALSE\"",
                     "ID=\"11\"\n\t\tCURRENT=\"" + std::string(remote) + "\"");
        ASSERT_TRUE(platform::replace_file(file, text, 0600));
        // Zero is no option set id, so it shows in the last row that the slot was not called at
        // all.
        seen = 0;
        EXPECT_EQ(run({"-C", file}), code) << local << remote;
        EXPECT_EQ(seen, id) << local << remote;
    }
}

TEST_F(Entry, AWrittenBackFileLosesItsCommentAndKeepsEveryValue) {
    static std::string read;
    module.validate_conf = [](int) { return dbadmAttributeGet("LOCALE", read); };
    std::string text = prepared();
    replace_once(text, "LOCALE=\"\"", "LOCALE=\"a&amp;b&lt;c&gt;d&quot;e'f \xc3\xa9\"");
    ASSERT_TRUE(platform::replace_file(file, text, 0600));
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"-C", file}), 0);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_THAT(said, HasSubstr(">>dbadmStartup\n<<dbadmStartup\n\tRetrieve and dispatch actions\n"));
    // The ACTION element is still empty in this run, so the file is written back without any slot
    // being dispatched for an action.
    EXPECT_THAT(said, testing::Not(HasSubstr("Dispatching")));
    std::string now = platform::read_file(file).value_or("");
    EXPECT_THAT(now, testing::StartsWith("<?xml version=\"1.0\"?>\n<RDBMS_INSTALLATION\n\tQRV="));
    // Two rounds show that escaping is stable: a value that was escaped twice, or not at all, on
    // writing would read differently the second time. The action has to be put back in each round
    // because the run before it removed it.
    for (int round = 0; round < 2; ++round) {
        replace_once(now, "<ACTION/>", "<ACTION DBADM_DATABASE_VALIDATE_CONF=\"\"/>");
        ASSERT_TRUE(platform::replace_file(file, now, 0600));
        // Cleared so that a round in which the slot does not run cannot pass on the value of the
        // round before.
        read.clear();
        EXPECT_EQ(run({"-C", file}), 0);
        // The file holds the last letter as the two UTF-8 bytes C3 A9, and the module receives it
        // as the single byte E9.
        EXPECT_EQ(read, "a&b<c>d\"e'f \xe9") << round;  // in the internal encoding
        now = platform::read_file(file).value_or("");
    }

    // A processing instruction is a node of the document, and the root is looked for only at and below the first.
    replace_once(text, "<RDBMS_INSTALLATION", "<?front end?>\n<RDBMS_INSTALLATION");
    ASSERT_TRUE(platform::replace_file(file, text, 0600));
    EXPECT_EQ(run({"-C", file}), 11);
    EXPECT_EQ(platform::read_file(file).value_or(""), text);
}

TEST_F(Entry, AModuleThatBreaksItsContractEndsTheRunAndLeavesTheFile) {
    // Returning 0 is not enough: Discovery has to create an option set, and the run ends with 1
    // and names the missing call.
    module.discovery = [](const char*) { return 0; };
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"-x", file}), 1);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::EndsWith("Implementation error for action 'Discovery':\n\tNo call to dbadmOptionSetCreate()"));
    EXPECT_FALSE(platform::file_exists(file));

    // The working module is restored first, because prepared() runs -x and needs a Discovery that
    // succeeds.
    module = minimal_module();
    const std::string text = prepared("DBADM_DATABASE_VALIDATE=\"\"");
    module.validate_input = [](int) { return 0; };
    EXPECT_EQ(run({"-C", file}), 1);
    EXPECT_EQ(platform::read_file(file).value_or(""), text);

    module.validate_input = [](int) {
        std::string value;
        return dbadmConnectParamGet("ttmorv.db2.grp", value);
    };
    // Asking for a connect parameter during Discovery ends the run with 15, and the file from
    // before stays although -x was to replace it.
    module.discovery = [](const char*) {
        std::string value;
        return dbadmConnectParamGet("any", value);
    };
    EXPECT_EQ(run({"-x", file}), 15);
    EXPECT_EQ(platform::read_file(file).value_or(""), text);

    // Started here without dbadm_main, so there is no document for an option set to go into. The
    // call does not return an error code but throws RunEnded, which carries the exit code 14 and
    // has to be caught by the test itself.
    dbadm_begin_run("db2");
    try {
        dbadmOptionSetCreate(kLocalOptionSet);
        ADD_FAILURE() << "went on without a root";
    } catch (const RunEnded& ended) {
        EXPECT_EQ(ended.code, 14);
    }
}

TEST_F(Entry, AModuleThatCannotStartEndsTheRunWithoutWriting) {
    const std::string text = prepared("DBADM_DATABASE_ADD=\"\"");
    // Replaced only after prepared(), whose own -x run calls this slot too and would end with 8.
    module.initialize = [] { return 1; };
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"-C", file}), 8);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("dbadmStartup failed\n"));
    EXPECT_EQ(platform::read_file(file).value_or(""), text);
    EXPECT_EQ(run({"-x", file}), 8);
    EXPECT_EQ(platform::read_file(file).value_or(""), text);
}

TEST_F(Entry, AFailingActionStopsTheQueueAndTheRestStays) {
    module.validate_connect = [](int) {
        // The third argument is the text that must turn up as ERROR_MESSAGE in the file, so the
        // file is written back even though the action failed.
        dbadmMessagePut(3, "5400", "no instance");
        return 1;
    };
    prepared("DBADM_DATABASE_CHECK=\"\" DBADM_DATABASE_ADD=\"\"");
    EXPECT_EQ(run({"-C", file}), 1);
    const std::string text = platform::read_file(file).value_or("");
    // The failed check has left the queue and only the action behind it remains, ready for the
    // next run.
    EXPECT_THAT(text, HasSubstr("<ACTION\n\t\tDBADM_DATABASE_ADD=\"\"\n\t/>"));
    EXPECT_THAT(text, HasSubstr("ERROR_MESSAGE=\"no instance\""));
    EXPECT_EQ(environment.read("lib/defaults/db_resource.hollin"), "rds_full:100\n");

    // An unknown name stops the queue as well, without a failure, and stays with those behind it.
    prepared("UNKNOWN=\"\" DBADM_DATABASE_ADD=\"\"");
    EXPECT_EQ(run({"-C", file}), 0);
    // An unknown name is kept, unlike a failed action, and the run still ends with 0.
    EXPECT_THAT(platform::read_file(file).value_or(""), HasSubstr("UNKNOWN=\"\"\n\t\tDBADM_DATABASE_ADD=\"\""));
}

TEST_F(Entry, AnActionFailsWithItsWrapperAndTheActionsBehindItStay) {
    static bool generated;
    module.generate_storage = [](int) {
        generated = true;
        return dbadmStorageFilePutValue("db2", "db2_storage_param");
    };
    // One action can call several slots. The validate action begins with this one, and its failure
    // must keep generate_storage from being called, which the static flag records.
    module.validate_input = [](int) { return 1; };
    prepared("DBADM_DATABASE_VALIDATE=\"\" DBADM_DATABASE_ADD=\"\"");
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"-C", file}), 1);
    EXPECT_THAT(
        testing::internal::GetCapturedStdout(),
        HasSubstr("\tDispatching ValidateInput...\n>>dbadmValidateInput\n<<dbadmValidateInput\n<<dbadm main\n"));
    EXPECT_FALSE(generated);
    EXPECT_THAT(platform::read_file(file).value_or(""), HasSubstr("<ACTION\n\t\tDBADM_DATABASE_ADD=\"\"\n\t/>"));

    // ValidateConnect that succeeds fails when the command server's resource file cannot be written.
    std::string text = prepared("DBADM_DATABASE_CHECK=\"\" DBADM_DATABASE_ADD=\"\"");
    // Only the QRV attribute inside the file is pointed at a folder that is absent. The
    // installation file lies elsewhere, so it can still be written back with the failed action
    // removed.
    replace_once(text, "QRV=\"" + environment.path("") + "\"", "QRV=\"" + environment.path("absent") + "\"");
    ASSERT_TRUE(platform::replace_file(file, text, 0600));
    EXPECT_EQ(run({"-C", file}), 1);
    EXPECT_THAT(platform::read_file(file).value_or(""), HasSubstr("<ACTION\n\t\tDBADM_DATABASE_ADD=\"\"\n\t/>"));

    // A new file is written even when Discovery fails.
    module.discovery = [](const char* environment) {
        dbadmOptionSetCreate(kLocalOptionSet);
        dbadmHelpIdPutValue(kOptionSetHelp, 5101);
        // The argument can be null when none is given on the command line, and a string_view must
        // not be built from a null pointer.
        return std::string_view(environment ? environment : "") == "second" ? 1 : 0;
    };
    EXPECT_EQ(run({"-x", file, "second"}), 1);
    EXPECT_THAT(platform::read_file(file).value_or(""), HasSubstr("NAME=\"ttmorv.dba.local\""));
    // The file written by the failed run can be read again, but none of its sets is current, hence
    // 12.
    EXPECT_EQ(run({"-C", file, "second"}), 12);
}

/// The names of the environment's folder that a run may not leave behind: all but the file and what was there.
std::vector<std::string> drafts_beside(const std::string& file) {
    const size_t slash = file.rfind('/');
    const std::string prefix = "." + file.substr(slash + 1) + ".";
    std::vector<std::string> found;
    for (const std::string& name : platform::list_directory(file.substr(0, slash)).value_or({})) {
        if (name.starts_with(prefix)) found.push_back(file.substr(0, slash + 1) + name);
    }
    return found;
}

// The text that takes the file's place may hold enciphered passwords: it is never readable by others.
TEST_F(Entry, TheNewTextIsTheOwnersFromItsStart) {
    static std::string watched;
    static std::vector<uint32_t> seen;
    watched = file;
    seen.clear();
    // The initialize slot runs while the draft exists and has not yet taken the file's place,
    // which makes it the moment to look at the draft's mode.
    module.initialize = [] {
        for (const std::string& draft : drafts_beside(watched)) {
            const auto status = platform::link_status(draft);
            // The value 01000 lies outside the mask 0777, so a draft that is gone or is not a
            // regular file cannot be mistaken for one with a proper mode.
            seen.push_back(status && status->is_regular() ? status->mode & 0777 : 01000);
        }
        return 0;
    };
    // With an empty umask nothing is taken away from the mode the program asks for, so 0600 must
    // come from the program itself. The umask belongs to the whole process and is therefore put
    // back after the run.
    const mode_t before = ::umask(0);
    EXPECT_EQ(run({"-x", file}), 0);
    ::umask(before);
    // Exactly one entry is expected: one draft, seen by one call of the slot.
    EXPECT_THAT(seen, testing::ElementsAre(0600u));
    EXPECT_EQ(platform::file_status(file)->mode & 0777, 0600u);
    EXPECT_THAT(drafts_beside(file), testing::IsEmpty());
}

// Whatever another account put beside the file, under the name that a draft once had or any other, is neither
// written nor followed nor removed.
TEST_F(Entry, WhatOthersPutBesideTheFileStaysAsItIs) {
    const std::string victim = environment.path("victim.txt");
    const std::string planted = file + ".new";
    for (const char* mode : {"-x", "-C"}) {
        SCOPED_TRACE(mode);
        // Only -C needs an existing file with a current option set, as -x makes its own.
        if (std::string_view(mode) == "-C") prepared();
        ASSERT_TRUE(platform::replace_file(victim, "mine\n", 0644));
        (void)platform::remove_file(planted);
        // The link points at a file with known text and mode 0644. Writing through the link would
        // change the text, and changing permissions through it would change the mode, so both are
        // compared after the run.
        ASSERT_TRUE(platform::make_symbolic_link(victim, planted));
        EXPECT_EQ(run({mode, file}), 0);
        EXPECT_EQ(platform::read_file(victim).value_or(""), "mine\n");
        EXPECT_EQ(platform::file_status(victim)->mode & 0777, 0644u);
        EXPECT_TRUE(platform::link_status(planted)->is_symbolic_link());
        EXPECT_FALSE(platform::link_status(file)->is_symbolic_link());
        EXPECT_THAT(platform::read_file(file).value_or(""), HasSubstr("RDBMS_INSTALLATION"));
    }
}

// An installation file that is a symbolic link stays one, in both modes: the file it names gets the new text, with
// its own mode.
TEST_F(Entry, ALinkAtTheFilesNameStaysAndItsTargetGetsTheText) {
    ASSERT_TRUE(platform::make_directory(environment.path("kept")));
    const std::string target = environment.path("kept/real.xml");
    // The mode 0640 differs from the 0600 that a new file gets, so the check after the run can
    // tell a kept mode from a fresh one.
    ASSERT_TRUE(platform::replace_file(target, "", 0640));
    // Relative, through a second link, as links are often made.
    ASSERT_TRUE(platform::make_symbolic_link("real.xml", environment.path("kept/step.xml")));
    // Each relative link is resolved from the folder it lies in: this one leads into kept, and
    // step.xml leads from there to real.xml beside it.
    ASSERT_TRUE(platform::make_symbolic_link("kept/step.xml", file));
    EXPECT_EQ(run({"-x", file}), 0);
    EXPECT_TRUE(platform::link_status(file)->is_symbolic_link());
    EXPECT_TRUE(platform::link_status(environment.path("kept/step.xml"))->is_symbolic_link());
    EXPECT_THAT(platform::read_file(target).value_or(""), HasSubstr("NAME=\"ttmorv.dba.local\""));
    EXPECT_EQ(platform::file_status(target)->mode & 0777, 0640u);

    prepared("DBADM_DATABASE_ADD=\"\"");
    EXPECT_FALSE(platform::link_status(file)->is_symbolic_link());  // the helper above writes a file of its own
    // The prepared text is moved onto the target and the link is made again at the file's name,
    // which restores the chain of two links for the -C run.
    ASSERT_TRUE(platform::rename_file(file, target));
    ASSERT_TRUE(platform::make_symbolic_link("kept/step.xml", file));
    EXPECT_EQ(run({"-C", file}), 0);
    EXPECT_TRUE(platform::link_status(file)->is_symbolic_link());
    EXPECT_THAT(platform::read_file(target).value_or(""), HasSubstr("<ACTION/>"));
    EXPECT_THAT(drafts_beside(target), testing::IsEmpty());
}

// With -x the file is opened before anything runs: whatever fails after that is a failed write, 7, and no file is
// left half made.
TEST_F(Entry, ANewFileThatCannotBeWrittenEndsWithSeven) {
    std::set<int> codes;
    // Each round lets a later system call fail, the first, then the second and so on. The loop
    // ends with the first run that finishes before its chosen call is reached, so it needs no
    // fixed number of calls.
    for (int failing = 1;; ++failing) {
        (void)platform::remove_file(file);
        int code;
        bool failed;
        {
            // The failure is confined to this block, so the checks below and the removal of the
            // file work with system calls that succeed again. Both results must be taken before
            // the block ends.
            tarv::test::FailingSystemCalls failure(failing);
            code = run({"-x", file});
            failed = failure.failed();
        }
        if (!failed) break;
        codes.insert(code);
        EXPECT_THAT(drafts_beside(file), testing::IsEmpty()) << failing;
        // Some failures may be tolerated by the run, which then ends with 0, so the file is
        // required to be absent only after another code.
        if (code != 0) {
            EXPECT_FALSE(platform::file_exists(file)) << failing;
        }
    }
    EXPECT_TRUE(codes.contains(7));
    // Code 6 belongs to the -C mode, where the next case does expect it.
    EXPECT_FALSE(codes.contains(6));
}

TEST_F(Entry, AFailedWriteLeavesTheFileAsItWas) {
    const std::string text = prepared("DBADM_DATABASE_ADD=\"\"");
    std::set<int> codes;
    for (int failing = 1;; ++failing) {
        // Text and mode are set again in each round, because a round that ended with 0 has written
        // the file and emptied its queue.
        ASSERT_TRUE(platform::replace_file(file, text));
        ASSERT_TRUE(platform::set_permissions(file, 0640));
        int code;
        bool failed;
        {
            tarv::test::FailingSystemCalls failure(failing);
            code = run({"-C", file});
            failed = failure.failed();
        }
        if (!failed) break;
        codes.insert(code);
        const std::string now = platform::read_file(file).value_or("");
        // After a failed run the old text must be there in full, with the action still queued, so
        // that the same run can be repeated.
        if (code != 0) {
            EXPECT_EQ(now, text) << failing;
        }
        EXPECT_THAT(drafts_beside(file), testing::IsEmpty()) << failing;
    }
    EXPECT_TRUE(codes.contains(7));
    EXPECT_TRUE(codes.contains(6));
    // These checks look at the last round, in which no call failed: the action is done and gone
    // from the file, and the mode 0640 has survived the replacement.
    EXPECT_THAT(platform::read_file(file).value_or(""), HasSubstr("<ACTION/>"));
    EXPECT_EQ(platform::file_status(file)->mode & 0777, 0640u);
}

}  // namespace
}  // namespace tarv::dbadm::test
