/*
 * Drives the dbadm functions through one run and checks what they leave behind in the run's XML
 * document and in files below the environment's directory. The fixture builds that document once
 * per test, and its QRV attribute tells the file functions where to write. Parameter tests read
 * back through the matching get functions or search the document's text, while file tests compare
 * whole contents, modes and errno. Several tests repeat one call with an increasing number given
 * to FailingSystemCalls until a round passes in which nothing failed, so that each point of
 * failure is met once.
 */
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "driver/admin/admin_test.h"
#include "driver/admin/dbadm.h"
#include "env/users/password.h"
#include "support/failing_system_calls.h"
#include "xml/accessors.h"
#include "xml/search.h"
#include "xml/writer.h"

namespace tarv::dbadm::test {
namespace {

using testing::HasSubstr;

/// The document of a run with both option sets, the local one active, and QRV the environment's.
struct Functions : AdminTest {
    // The run has to begin before its root is made, and the option sets hang below that root. The
    // local set is created first, so the search for the first OPTION_SET finds it and makes it
    // active. QRV comes last, as it is an attribute of the finished root; tests that need a broken
    // environment overwrite it later.
    void SetUp() override {
        dbadm_begin_run("db2");
        dbadmXmlCreateRoot();
        ASSERT_EQ(dbadmOptionSetCreate(kLocalOptionSet), 0);
        ASSERT_EQ(dbadmOptionSetCreate(kRemoteOptionSet), 0);
        InstallationRun& run = dbadm_run();
        run.active = xmlFindFirst(run.root, "OPTION_SET");
        xmlSetAttribute(run.root, "QRV", environment.path(""));
    }
    // The compact layout matters to the callers: they look for an element with its text, or for
    // neighbouring attributes, as one unbroken substring.
    static std::string document() {
        std::string text;
        xml_write_string(text, XmlRange::only(dbadm_run().root), XmlLayout::kCompact);
        return text;
    }
    // Looks in the active set alone, which is the local one here. A name that is not there gives a
    // null pointer, which the test of deletion relies on.
    static xml_node* parameter(std::string_view element, std::string_view name) {
        return dbadmGetChildNodeByAttributeValue(dbadm_run().active, element, "NAME", name);
    }
};

TEST_F(Functions, ConfigurationParametersAreUpdatedInPlaceAndFixedWhenTheirLimitsMeet) {
    const std::string_view first[] = {"a", "b"}, second[] = {"c", ""};
    // The two calls hand over two entries each under the same name. Three children afterwards mean
    // that the second call found the existing element and added to its list: a replaced list could
    // hold two at the most.
    EXPECT_EQ(dbadmConfigParamAddDropdown(kAllOptionSets, "p", "", "a", first, 0), 0);
    EXPECT_EQ(dbadmConfigParamAddDropdown(kAllOptionSets, "p", "c", "a", second, 1), 0);
    EXPECT_EQ(xmlGetNumChilds(parameter("CONFIGURATION_PARAMETER", "p")), 3);
    // The limits of n are 10 and 10, which leaves no choice, so its FIXEDVALUE becomes TRUE. For m
    // they are 1 and 10, and although the proposed value equals the maximum, its FIXEDVALUE stays
    // FALSE.
    EXPECT_EQ(dbadmConfigParamAdd(kLocalOptionSet, "n",
                                  {.current = "10", .proposed = "10", .minimum = "10", .maximum = "10", .type = kInt}),
              0);
    EXPECT_EQ(
        dbadmConfigParamAdd(kLocalOptionSet, "m", {.proposed = "10", .minimum = "1", .maximum = "10", .type = kInt}),
        0);
    EXPECT_EQ(dbadmConfigParamAdd(kLocalOptionSet, "bad", {.type = 7}), 1);
    std::string value, current;
    // Each output after the value is optional, and a null pointer leaves it out.
    EXPECT_EQ(dbadmConfigParamGet("n", value, &current, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(xmlGetAttributeValue(parameter("CONFIGURATION_PARAMETER", "n"), "FIXEDVALUE"), "TRUE");
    EXPECT_EQ(dbadmConfigParamGet("m", value, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(value, "10");
    EXPECT_EQ(xmlGetAttributeValue(parameter("CONFIGURATION_PARAMETER", "m"), "FIXEDVALUE"), "FALSE");
    EXPECT_EQ(dbadmConfigParamDelete(kAllOptionSets, "p"), 0);
    EXPECT_EQ(parameter("CONFIGURATION_PARAMETER", "p"), nullptr);
}

TEST_F(Functions, StorageFilesAreKeptOnceAndClearedByTheirProtection) {
    // The parameter starts without children; files come in through the put calls below, which need
    // the parameter to exist: for the name absent the put returns 1.
    EXPECT_EQ(dbadmStorageParamAdd(kAllOptionSets, "s", 3, "", 10, 0, 100, nullptr), 0);
    EXPECT_EQ(xmlGetNumChilds(parameter("STORAGE_PARAMETER", "s")), 0);
    EXPECT_EQ(dbadmStorageParamPut(kAllOptionSets, "s", "/a", 5, 0), 0);
    // The path is the key of an entry. Putting /a again changes its size from 5 to 6 instead of
    // adding a second /a, so /a is entry 0, /b is entry 1, and index 2 is already past the end.
    EXPECT_EQ(dbadmStorageParamPut(kAllOptionSets, "s", "/a", 6, 0), 0);
    EXPECT_EQ(dbadmStorageParamPut(kAllOptionSets, "s", "/b", 7, 1), 0);
    std::string file, raw;
    int size = 0, protect = 0;
    EXPECT_EQ(dbadmStorageParamGet("s", 0, file, &size, &raw, &protect), 0);
    EXPECT_EQ(std::tie(file, size, protect), std::make_tuple(std::string("/a"), 6, 0));
    EXPECT_EQ(dbadmStorageParamGet("s", 2, file, nullptr, nullptr, nullptr), 1);
    // Clearing with protection 0 removes /a and spares /b, which was put with protection 1. The
    // entries close up, so /b is now found at index 0.
    EXPECT_EQ(dbadmStorageParamClear(kAllOptionSets, "s", 0), 0);
    EXPECT_EQ(dbadmStorageParamGet("s", 0, file, nullptr, nullptr, &protect), 0);
    EXPECT_EQ(std::tie(file, protect), std::make_tuple(std::string("/b"), 1));
    EXPECT_EQ(dbadmStorageParamPut(kAllOptionSets, "absent", "/a", 5, 0), 1);
    EXPECT_EQ(dbadmSetStorageParamValid("s", 0), 0);
    EXPECT_EQ(dbadmValidationFailed(4, "s", 0), 1);
}

TEST_F(Functions, PasswordsAreEncipheredInTheFileAndAnEmptyOneDoesNotDecipher) {
    EXPECT_EQ(dbadmAuthParamAdd(kLocalOptionSet, "u", "clerk", "sesame", kGroup, 0, 1), 0);
    // A second account under the name u does not displace the first: the get below still returns
    // clerk.
    EXPECT_EQ(dbadmAuthParamAdd(kLocalOptionSet, "u", "second", "", kGroup, 0, 1), 0);
    EXPECT_EQ(dbadmAuthParamAdd(kLocalOptionSet, "e", "nobody", "", kDba, 0, 0), 0);
    EXPECT_THAT(document(), testing::Not(HasSubstr("sesame")));
    EXPECT_THAT(document(), HasSubstr("PASSWORD=\"$1A$"));
    std::string value, password, enciphered;
    ASSERT_EQ(dbadmAuthParamGet("u", &value, &password, &enciphered), 0);
    EXPECT_EQ(std::tie(value, password), std::make_tuple(std::string("clerk"), std::string("sesame")));
    // The third output is the value as it is stored, still enciphered, and deciphering it by hand
    // must give the same password that the get returned.
    EXPECT_EQ(user_pwd_decrypt(enciphered, kCryptPlain).text, "sesame");
    // The failure shows in the result and also as a line on standard output, so the output is
    // captured around this one call.
    testing::internal::CaptureStdout();
    EXPECT_EQ(dbadmAuthParamGet("e", &value, &password, nullptr), 1);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Decryption failed\n"));
}

// A value cut to the 1024 bytes that the programs read would be another name or password.
TEST_F(Functions, AValueLongerThan1024BytesCountsAsMissing) {
    // The two lengths lie on either side of the limit: 1024 bytes still come back whole, 1025 do
    // not.
    const std::string longest(1024, 'n'), longer(1025, 'n');
    EXPECT_EQ(dbadmConnectParamAdd(kAllOptionSets, "fits", longest.c_str()), 0);
    // Adding the long value succeeds; it is the get that returns 1, and it leaves the caller's
    // string as it was. Setting the string to a known word before each get makes that visible.
    EXPECT_EQ(dbadmConnectParamAdd(kAllOptionSets, "long", longer.c_str()), 0);
    std::string value = "before";
    EXPECT_EQ(dbadmConnectParamGet("fits", value), 0);
    EXPECT_EQ(value, longest);
    value = "before";
    EXPECT_EQ(dbadmConnectParamGet("long", value), 1);
    EXPECT_EQ(value, "before");
    // A password is turned down when it is added, unlike the connect parameter above and the
    // private attribute below, which are stored and then count as missing on reading.
    EXPECT_EQ(dbadmAuthParamAdd(kAllOptionSets, "p", "u", longer.c_str(), kGroup, 0, 0), 1);
    EXPECT_EQ(dbadmPrivateAttributePut("long", longer), 0);
    EXPECT_EQ(dbadmPrivateAttributeGet("long", value), 1);
}

TEST_F(Functions, HelpIdsMessagesAndPrivateAttributesLandWhereTheyBelong) {
    EXPECT_EQ(dbadmHelpIdPutValue(kOptionSetHelp, 5101), 0);
    EXPECT_EQ(dbadmHelpIdPutValue(kStorageHelp, 5105), 0);
    EXPECT_EQ(dbadmOptionSetCreate(12), 1);
    EXPECT_EQ(dbadmMessageNumberPut(4711), 0);
    // The text goes in raw and is escaped when the document is written, so callers must not escape
    // it themselves.
    EXPECT_EQ(dbadmMessageLog(2, "first & <last>"), 0);
    EXPECT_EQ(dbadmPrivateAttributePut("version", "09070"), 0);
    EXPECT_EQ(dbadmPrivateAttributeDelete("absent"), 1);
    const std::string text = document();
    // The attribute name that follows is part of the pattern, so this also pins the place of the
    // help id among the attributes.
    EXPECT_THAT(text, HasSubstr("OPTION_SET_HELP_ID=\"5101\" UNICODE"));
    EXPECT_THAT(text, HasSubstr("STORAGE_HELP_ID=\"5105\""));
    // The number that was put ends up as the message, next to an error code that the caller did
    // not give.
    EXPECT_THAT(text, HasSubstr("ERROR_CODE=\"1300\" ERROR_MESSAGE=\"4711\""));
    EXPECT_THAT(text, HasSubstr("<ERROR_LOG_RECORD>first &amp; &lt;last&gt;</ERROR_LOG_RECORD>"));
    EXPECT_THAT(text, HasSubstr("<PRIVATE_ATTRIBUTES version=\"09070\"/>"));
    EXPECT_EQ(dbadmMultibyteInstall(), 0);
}

// The drivers need the lines that other programs wrote into db_resource.
TEST_F(Functions, TheResourceFileKeepsTheLinesThatTheRunDoesNotSet) {
    environment.write("lib/defaults/db_resource", "# drivers\ndb2_cli_library:db2cli\ndbsinit:0\nlocale:C\n");
    // A name that the file already holds has its line changed where it stands, here the fourth.
    // Names that are new to it, nls_lang and ora_home, go to the end in the order of the calls.
    EXPECT_EQ(dbadmResourceSet("locale", "en_US"), 0);
    EXPECT_EQ(dbadmResourceSet("nls_lang", "AMERICAN"), 0);
    std::string taken;
    EXPECT_EQ(dbadmResourceTake("locale", taken), 0);
    EXPECT_EQ(taken, "en_US");
    // This rewrite comes after locale was taken, and the file still holds locale:en_US: taking a
    // value does not take its line away.
    EXPECT_EQ(dbadmResourceSet("ora_home", "/o"), 0);
    EXPECT_EQ(environment.read("lib/defaults/db_resource"),
              "# drivers\ndb2_cli_library:db2cli\ndbsinit:0\nlocale:en_US\nnls_lang:AMERICAN\nora_home:/o\n");
    EXPECT_EQ(dbadmResourceGet("absent", taken), 1);
}

// Another program's lines are never lost: a rewrite that fails leaves the file as it was.
TEST_F(Functions, AFailedRewriteOfTheResourceFileLeavesItAsItWas) {
    const std::string before = "db2_cli_library:db2cli\ndbsinit:0\n";
    const std::string after = before + "locale:en_US\n";
    for (int failing = 1;; ++failing) {
        environment.write("lib/defaults/db_resource", before);
        // Together with the write above, this puts the file and the run's resources back to the
        // start, so that a round does not build on what the one before it set.
        dbadm_reset_resources();
        int result;
        bool failed;
        {
            // The inner scope ends the failures before the test reads the file itself; otherwise
            // its own reading could be the call that fails. Whether one happened must be asked
            // while the object still exists.
            tarv::test::FailingSystemCalls failure(failing);
            result = dbadmResourceSet("locale", "en_US");
            failed = failure.failed();
        }
        const std::string now = environment.read("lib/defaults/db_resource");
        if (!failed) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(now, after);
            break;
        }
        // A failed call need not fail the whole function. What counts is that result and content
        // agree: an error goes with the old text, success with the complete new one, and a mixture
        // is wrong in both cases.
        if (result != 0) {
            EXPECT_EQ(now, before) << failing;
        } else {
            EXPECT_EQ(now, after) << failing;
        }
        // No draft of the new text is left beside the file.
        for (const auto& entry : std::filesystem::directory_iterator(environment.path("lib/defaults"))) {
            const std::string name = entry.path().filename();
            if (name.starts_with("db_resource")) {
                EXPECT_EQ(name, "db_resource") << failing;
            }
        }
    }
}

// What another account put beside the file, or linked there, neither receives the text nor goes away.
TEST_F(Functions, TheResourceFileIsRewrittenThroughAFileOfItsOwn) {
    environment.write("lib/defaults/db_resource", "dbsinit:0\n");
    environment.write("victim", "kept\n");
    const std::string planted = environment.path("lib/defaults/db_resource.new");
    // If the rewrite opened db_resource.new for its draft, it would follow this link and put the
    // text into victim. If it cleared the name first, the link would be missing at the end.
    std::filesystem::create_symlink(environment.path("victim"), planted);
    EXPECT_EQ(dbadmResourceSet("locale", "en_US"), 0);
    EXPECT_EQ(environment.read("lib/defaults/db_resource"), "dbsinit:0\nlocale:en_US\n");
    EXPECT_EQ(environment.read("victim"), "kept\n");
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
}

// A password is never readable by others, not even in a file whose writing failed.
TEST_F(Functions, AnAccountFileIsTheEnvironmentsBeforeItHoldsAPassword) {
    // With an empty umask the mode of a new file is exactly what the code asks for, so a mode that
    // is too wide cannot be hidden by the settings of the account running the test. The umask
    // belongs to the whole process and is therefore put back afterwards.
    const mode_t before = ::umask(0);
    for (int failing = 1;; ++failing) {
        (void)platform::remove_file(environment.path("lib/db2/db2_users"));
        bool failed;
        {
            tarv::test::FailingSystemCalls failure(failing);
            (void)dbadmUserFileCreate("clerk", "clerk", "$2S$ef", "tardb");
            failed = failure.failed();
        }
        const auto status = platform::file_status(environment.path("lib/db2/db2_users"));
        // A mode other than 0640 is accepted only while the file is empty, which forces the mode
        // to be set before the first byte is written. A round that leaves no file passes, and the
        // last round, without a failure, is checked too before the loop ends.
        if (status && (status->mode & 0777) != 0640) {
            EXPECT_EQ(environment.read("lib/db2/db2_users"), "") << failing;
        }
        if (!failed) break;
    }
    ::umask(before);
}

TEST_F(Functions, AccountFilesAreForTheEnvironmentsAccountsAlone) {
    EXPECT_EQ(dbadmGroupFileCreate("tardb", "$2S$ab"), 0);
    EXPECT_EQ(dbadmGroupFileAppend("db2", "db2_groups", "other", "$2S$cd"), 0);
    EXPECT_EQ(dbadmUserFileCreate("clerk", "clerk", "$2S$ef", "tardb"), 0);
    EXPECT_EQ(environment.read("lib/db2/db2_groups"), "tardb:$2S$ab\nother:$2S$cd\n");
    EXPECT_EQ(environment.read("lib/db2/db2_users"), "clerk:clerk:$2S$ef:tardb\n");
    EXPECT_EQ(platform::file_status(environment.path("lib/db2/db2_users"))->mode & 0777, 0640u);
    // The directory is taken from QRV at the time of the call, so changing the attribute is enough
    // to send the next file to a place that does not exist.
    xmlSetAttribute(dbadm_run().root, "QRV", environment.path("absent"));
    EXPECT_EQ(dbadmListFileCreate("f", "*", "x"), -1);
    EXPECT_EQ(errno, ENOENT);
}

// The reason is this call's, never one left over from an earlier one.
TEST_F(Functions, AnEnvironmentThatIsNoDirectorySaysSo) {
    // A plain file where the directory should be gives ENOTDIR, as opposed to the ENOENT of a
    // missing one. The errno set beforehand is a third value, so it cannot be mistaken for either.
    environment.write("plain", "x");
    xmlSetAttribute(dbadm_run().root, "QRV", environment.path("plain"));
    errno = EEXIST;
    EXPECT_EQ(dbadmGroupFileCreate("tardb", "$2S$ab"), -1);
    EXPECT_EQ(errno, ENOTDIR);
}

TEST_F(Functions, TheResourcesOfARunHaveFiveHundredSlots) {
    // Fills each slot with a name of its own, r0 onwards. One more name then finds no room and is
    // refused with a log entry, while r7 can still be changed, because an existing name needs no
    // new slot.
    for (size_t i = 0; i < kResourceSlots; ++i) ASSERT_EQ(dbadmResourceSet("r" + std::to_string(i), "v"), 0) << i;
    EXPECT_EQ(dbadmResourceSet("one_too_many", "v"), -1);
    EXPECT_THAT(environment.logs(), HasSubstr("Resource 'one_too_many' could not be added"));
    EXPECT_EQ(dbadmResourceSet("r7", "changed"), 0);
    EXPECT_THAT(environment.read("lib/defaults/db_resource"), HasSubstr("\nr7:changed\nr8:v\n"));
}

TEST_F(Functions, AStorageInfoFileIsMadeOnlyWhereNoneIs) {
    const std::string path = environment.path("lib/db2/new/storage");
    // The two texts become one line each, marked T and I. The later calls pass x and y, so any
    // overwriting would show in the content at once.
    EXPECT_EQ(dbadmStorageInfoFileWrite(path, environment.path("lib/db2/new/other"), "T_SPACE a", "I_SPACE b"), 0);
    EXPECT_EQ(environment.read("lib/db2/new/storage"), "*:*:T:T_SPACE a\n*:*:I:I_SPACE b\n");
    EXPECT_EQ(dbadmStorageInfoFileWrite(path, environment.path("lib/db2/new/other"), "x", "y"), -1);
    EXPECT_EQ(dbadmStorageInfoFileWrite("no_slash", environment.path("absent"), "x", "y"), -1);

    // A file in place is never overwritten, even when looking for it fails.
    for (int failing = 1;; ++failing) {
        bool failed;
        {
            // The file is in place in each round, so -1 is right whether or not a call failed. A
            // failed look must not be taken to mean that the file is absent.
            tarv::test::FailingSystemCalls failure(failing);
            EXPECT_EQ(dbadmStorageInfoFileWrite(path, environment.path("lib/db2/new/other"), "x", "y"), -1);
            failed = failure.failed();
        }
        EXPECT_EQ(environment.read("lib/db2/new/storage"), "*:*:T:T_SPACE a\n*:*:I:I_SPACE b\n") << failing;
        if (!failed) break;
    }
}

}  // namespace
}  // namespace tarv::dbadm::test
