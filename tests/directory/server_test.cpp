// The layer against slapd, with ldapsearch and ldapadd as the judges.
#include <gmock/gmock.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "directory/directory.h"
#include "support/directory_server.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Runs the layer's reads, writes and searches against a live slapd and compares each outcome with
// what the standard LDAP tools report. A test first calls start, which brings up the server,
// reloads the layer and sets the credentials; the StartTLS test does these steps itself for
// another address. Results from both sides are brought into one form, sorted or in a set, because
// LDAP promises no order for entries, attributes or values. TearDown unloads the layer while the
// server is still up, since the members are destroyed later.
class DirectoryServerTest : public testing::Test {
protected:
    // Called from the test body and not from SetUp, because the tests need different servers. With
    // kerberos set, user and password stay empty, which leaves the ticket as the way to bind.
    void start(bool kerberos = false) {
        ASSERT_TRUE(isolate_network());
        server.emplace(folder, kerberos);
        ASSERT_TRUE(server->running());
        // The layer is loaded only once the server is running, and from an unloaded state, so that
        // nothing from an earlier server is carried over.
        dir_unload();
        ASSERT_EQ(dir_load(), 0);
        if (kerberos)
            dir_set_server(DirectoryServer::kServer, DirectoryServer::kSuffix, "", "");
        else
            dir_set_server(DirectoryServer::kServer, DirectoryServer::kSuffix, DirectoryServer::kAdmin,
                           DirectoryServer::kPassword);
    }
    void TearDown() override { dir_unload(); }

    /// The attributes of a list as "name: value" lines, sorted, as ldapsearch prints text values.
    static std::set<std::string> lines_of(int32_t list) {
        std::set<std::string> lines;
        for (int32_t i = 0; i < dir_element_count(list); ++i) {
            std::string name, value;
            dir_element_name(list, i, name);
            for (int32_t v = 0; v < dir_value_count(list, i); ++v) {
                // Text is read as it is; other types are tried as a number. A boolean is turned
                // into TRUE or FALSE, the way LDAP writes it, so that the line can equal the one
                // from ldapsearch.
                if (dir_is_text_type(dir_element_type(list, i)))
                    dir_get_value_str(list, i, v, value, 4096);
                else if (int32_t number = 0; dir_get_value_int(list, i, v, number) == 0)
                    value = dir_element_type(list, i) == kDirTypeBoolean ? (number ? "TRUE" : "FALSE")
                                                                         : std::to_string(number);
                lines.insert(name + ": " + value);
            }
        }
        return lines;
    }

    // The counterpart for ldapsearch output. The dn line is dropped because an element list holds
    // attributes only.
    static std::set<std::string> lines_of(const std::string& ldif) {
        std::set<std::string> lines;
        std::istringstream in(ldif);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && !line.starts_with("dn: ")) lines.insert(line);
        return lines;
    }

    static std::vector<std::string> dns_of(const std::string& ldif) {
        std::vector<std::string> dns;
        std::istringstream in(ldif);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("dn: ")) dns.push_back(line.substr(4));
        std::sort(dns.begin(), dns.end());
        return dns;
    }

    // Declared before the server, so the folder outlives the server that was given it.
    TemporaryDirectory folder;
    std::optional<DirectoryServer> server;
    int32_t object = 0, list = 0;
};

// Serves both as input that adds the entry and as the expected content when it is read back.
constexpr const char* kPerson =
    "dn: cn=Ann Smith,cn=system,dc=tarv,dc=test\nobjectClass: inetOrgPerson\ncn: Ann Smith\nsn: Smith\n"
    "mail: ann@tarv.test\nmail: a.smith@tarv.test\ndescription: 100% sure\nemployeeNumber: 42\n";

TEST_F(DirectoryServerTest, AnObjectReadsAsLdapsearchShowsIt) {
    start();
    // The argument false goes with LDIF that names its own changetype; calls that leave it out
    // pass whole entries to be added.
    ASSERT_EQ(server
                  ->modify("dn: cn=system,dc=tarv,dc=test\nchangetype: modify\nadd: description\n"
                           "description: first\ndescription: second\n",
                           false)
                  .status,
              0);
    ASSERT_EQ(dir_init_object(object, list), 0);
    ASSERT_EQ(dir_get_object(object, "cn=system"), 0) << dir_error_text();
    auto judged = server->search("cn=system,dc=tarv,dc=test", {"-s", "base"});
    ASSERT_EQ(judged.status, 0) << judged.errors;
    EXPECT_EQ(lines_of(list), lines_of(judged.output));
    // The types come from the attributes themselves: objectClass gets its own type, while a
    // description is plain text that ignores case.
    EXPECT_EQ(dir_element_type(list, dir_find_element(list, "objectClass")), kDirTypeObjectClass);
    EXPECT_EQ(dir_element_type(list, dir_find_element(list, "description")), kDirTypeCaseIgnore);
    // Only a relative name was passed in, so the server and the base were filled in by the layer.
    EXPECT_EQ(dir_object_path(object), "LDAP://127.0.0.1/cn=system,dc=tarv,dc=test");

    // A missing entry shows up as a failure to bind the object, and the LDAP reason is kept for
    // dir_error_text.
    EXPECT_EQ(dir_get_object(object, "cn=nothing"), kDirCannotBind);
    EXPECT_EQ(dir_error_text(), "LDAP_NO_SUCH_OBJECT");
}

TEST_F(DirectoryServerTest, CreateUpdateAndRemoveAgreeWithLdapsearch) {
    start();
    ASSERT_EQ(dir_init_object(object, list), 0);
    dir_add_element_str(list, "objectClass", kDirTypeObjectClass, "inetOrgPerson");
    dir_add_element_str(list, "cn", kDirTypeCaseIgnore, "Ann Smith");
    dir_add_element_str(list, "sn", kDirTypeCaseIgnore, "Smith");
    // The index is kept because the second address has to go into the same element.
    int32_t mail = dir_add_element_str(list, "mail", kDirTypeCaseIgnore, "ann@tarv.test");
    dir_set_value_str(list, mail, 1, "a.smith@tarv.test");
    dir_add_element_str(list, "description", kDirTypeCaseIgnore, "100% sure");
    dir_add_element_str(list, "employeeNumber", kDirTypeCaseIgnore, "42");
    ASSERT_EQ(dir_create_object(object, "cn=system", "cn=Ann Smith"), 0) << dir_error_text();
    // Creating does not tie the object to the new entry. It has no path until dir_get_object reads
    // one, which is why that call precedes the updates below.
    EXPECT_EQ(dir_object_path(object), std::nullopt);
    EXPECT_EQ(lines_of(server->search("cn=Ann Smith,cn=system,dc=tarv,dc=test", {"-s", "base"}).output),
              lines_of(kPerson));
    // A name already taken is refused by the server, whereas a missing container fails earlier, at
    // the bind.
    EXPECT_EQ(dir_create_object(object, "cn=system", "cn=Ann Smith"), kDirRefused);
    EXPECT_EQ(dir_error_text(), "LDAP_ALREADY_EXISTS");
    EXPECT_EQ(dir_create_object(object, "cn=absent", "cn=Ann Smith"), kDirCannotBind);

    ASSERT_EQ(dir_get_object(object, "cn=Ann Smith,cn=system"), 0);
    // The "+" asks for the operational attributes, among them the change number and modification
    // time, so a write that kept all values would still show.
    auto before = server->search("cn=Ann Smith,cn=system,dc=tarv,dc=test", {"-s", "base", "+"}).output;
    ASSERT_EQ(dir_update_object(object), 0);  // nothing changed, nothing written
    EXPECT_EQ(server->search("cn=Ann Smith,cn=system,dc=tarv,dc=test", {"-s", "base", "+"}).output, before);
    mail = dir_find_element(list, "mail");
    // Replaces one of two values; the checks after the update make sure that the other survives
    // and the old one is gone.
    ASSERT_EQ(dir_set_value_str(list, mail, 0, "ann.smith@tarv.test"), 0);
    ASSERT_EQ(dir_update_object(object), 0) << dir_error_text();
    auto after = server->search("cn=Ann Smith,cn=system,dc=tarv,dc=test", {"-s", "base", "mail"}).output;
    EXPECT_THAT(after, HasSubstr("mail: ann.smith@tarv.test\n"));
    EXPECT_THAT(after, HasSubstr("mail: a.smith@tarv.test\n"));
    EXPECT_THAT(after, Not(HasSubstr("mail: ann@tarv.test\n")));

    ASSERT_EQ(dir_remove_object("cn=Ann Smith,cn=system"), 0) << dir_error_text();
    EXPECT_EQ(server->search("cn=Ann Smith,cn=system,dc=tarv,dc=test").status, 32);
    EXPECT_EQ(dir_remove_object("cn=Ann Smith,cn=system"), kDirRefused);
    EXPECT_EQ(dir_error_text(), "LDAP_NO_SUCH_OBJECT");
}

TEST_F(DirectoryServerTest, TheThreeScopesFindWhatLdapsearchFinds) {
    start();
    ASSERT_EQ(server->modify(kPerson).status, 0);
    int32_t search = 0, rows = 0;
    ASSERT_EQ(dir_init_search(search, rows), 0);
    // Flags of 0 name no scope and must behave like a subtree search.
    const std::pair<int32_t, const char*> scopes[] = {
        {kDirSearchBase, "base"}, {kDirSearchOneLevel, "one"}, {kDirSearchSubtree, "sub"}, {0, "sub"}};
    // Each scope runs both ways, since asynchronous execution must not change the rows found.
    for (int32_t asynchronous : {0, kDirSearchAsynchronous}) {
        for (const auto& [flags, scope] : scopes) {
            // The filter is accepted without its outer parentheses.
            ASSERT_EQ(dir_execute_search(search, "", "objectClass=*", "cn", flags | asynchronous), 0) << scope;
            std::vector<std::string> found;
            for (int32_t row = dir_get_first_row(search); row == 0; row = dir_get_next_row(search)) {
                // Entries without a cn keep this placeholder, so they still count in the
                // comparison.
                std::string value = "(none)";
                int32_t cn = dir_find_element(rows, "cn");
                if (cn >= 0) dir_get_value_str(rows, cn, 0, value, 4096);
                found.push_back(value);
                // Only cn was asked for, so a row has one element or none.
                EXPECT_LE(dir_element_count(rows), 1);
            }
            // Asking again past the end gives the same answer and does not start over.
            EXPECT_EQ(dir_get_next_row(search), kDirNoMoreRows);
            auto judged = server->search(DirectoryServer::kSuffix, {"-s", scope, "(objectClass=*)", "cn"});
            std::vector<std::string> expected;
            std::istringstream in(judged.output);
            // A dn line opens an entry with the placeholder and a following cn line overwrites it.
            // This relies on ldapsearch printing the dn first; otherwise back() would be called on
            // an empty vector.
            for (std::string line; std::getline(in, line);)
                if (line.starts_with("dn: "))
                    expected.push_back("(none)");
                else if (line.starts_with("cn: "))
                    expected.back() = line.substr(4);
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(found, expected) << scope;
        }
    }
    // An empty attribute list returns all the user attributes, so the row can be compared with the
    // full entry.
    ASSERT_EQ(dir_execute_search(search, "cn=system", "(cn=Ann*)", "", kDirSearchSubtree), 0);
    ASSERT_EQ(dir_get_first_row(search), 0);
    EXPECT_EQ(lines_of(rows), lines_of(kPerson));
    EXPECT_EQ(dir_get_next_row(search), kDirNoMoreRows);
    // The cursor stands behind the last row, so one step back lands on the only row and a second
    // step runs off the front.
    EXPECT_EQ(dir_get_previous_row(search), 0);
    EXPECT_EQ(dir_get_previous_row(search), kDirNoMoreRows);
    EXPECT_EQ(dir_abandon_search(search), 0);
    // After abandoning there is no result at all, which is a different answer from having reached
    // its end.
    EXPECT_EQ(dir_get_next_row(search), kDirNoElements);
    EXPECT_EQ(dir_execute_search(search, "cn=absent", "", "", 0), kDirCannotBind);
    // Finding nothing is not a failure of the search; it appears only when the first row is
    // fetched.
    EXPECT_EQ(dir_execute_search(search, "", "(cn=nobody)", "", 0), 0);
    EXPECT_EQ(dir_get_first_row(search), kDirNoMoreRows);
    // A malformed filter and a request for sorting are both refused at execution, before a row is
    // fetched.
    EXPECT_EQ(dir_execute_search(search, "", "((", "", 0), kDirRefused);
    EXPECT_EQ(dir_execute_search(search, "", "", "", kDirSearchSorted), kDirRefused);
}

TEST_F(DirectoryServerTest, ReferralsAreFollowedUnlessTheSearchSaysNever) {
    start();
    // The referral sits below cn=system but points to an entry outside that subtree, so
    // cn=Services can be found from there only by following it.
    ASSERT_EQ(server
                  ->modify("dn: cn=Elsewhere,cn=system,dc=tarv,dc=test\nobjectClass: referral\n"
                           "objectClass: extensibleObject\ncn: Elsewhere\n"
                           "ref: ldap://127.0.0.1/cn=Services,cn=Configuration,dc=tarv,dc=test\n")
                  .status,
              0);
    int32_t search = 0, rows = 0;
    ASSERT_EQ(dir_init_search(search, rows), 0);
    for (int32_t asynchronous : {0, kDirSearchAsynchronous}) {
        ASSERT_EQ(dir_execute_search(search, "cn=system", "(cn=Services)", "cn", kDirSearchSubtree | asynchronous), 0)
            << dir_error_text();
        ASSERT_EQ(dir_get_first_row(search), 0) << dir_error_text();
        EXPECT_EQ(dir_find_element(rows, "cn"), 0);
        EXPECT_EQ(dir_get_next_row(search), kDirNoMoreRows);
        // The same search with referrals switched off still succeeds, but has no rows.
        ASSERT_EQ(dir_execute_search(search, "cn=system", "(cn=Services)", "cn",
                                     kDirSearchSubtree | kDirSearchNoReferrals | asynchronous),
                  0);
        EXPECT_EQ(dir_get_first_row(search), kDirNoMoreRows);
    }
}

TEST_F(DirectoryServerTest, TimesAndNumbersTakeTheirTypesFromTheSchema) {
    start();
    // The class extensibleObject is added because the entry could not otherwise hold a uidNumber.
    ASSERT_EQ(server
                  ->modify("dn: cn=system,dc=tarv,dc=test\nchangetype: modify\nadd: objectClass\n"
                           "objectClass: extensibleObject\n-\nadd: uidNumber\nuidNumber: -7\n",
                           false)
                  .status,
              0);
    int32_t search = 0, rows = 0;
    ASSERT_EQ(dir_init_search(search, rows), 0);
    // Attributes are separated by commas. The createTimestamp is operational and has to be named
    // to be returned.
    ASSERT_EQ(dir_execute_search(search, "cn=system", "", "createTimestamp,uidNumber", kDirSearchBase), 0);
    ASSERT_EQ(dir_get_first_row(search), 0);
    int32_t created = dir_find_element(rows, "createTimestamp");
    ASSERT_EQ(dir_element_type(rows, created), kDirTypeUtcTime);
    DirTime time;
    ASSERT_EQ(dir_get_value_time(rows, created, 0, time), 0);
    char text[64];
    // Rebuilds the server's own text from the parsed fields, so a wrong month, day or hour would
    // make the comparison fail.
    std::snprintf(text, sizeof text, "createTimestamp: %04u%02u%02u%02u%02u%02uZ\n", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    EXPECT_THAT(server->search("cn=system,dc=tarv,dc=test", {"-s", "base", "createTimestamp"}).output, HasSubstr(text));
    int32_t number = dir_find_element(rows, "uidNumber"), value = 0;
    ASSERT_EQ(dir_element_type(rows, number), kDirTypeInteger);
    ASSERT_EQ(dir_get_value_int(rows, number, 0, value), 0);
    // The sign must survive the conversion from text.
    EXPECT_EQ(value, -7);
}

TEST_F(DirectoryServerTest, AWrongPasswordCannotBind) {
    start();
    // Replaces the credentials on a loaded layer; the next access has to bind with the new ones.
    dir_set_server(DirectoryServer::kServer, DirectoryServer::kSuffix, DirectoryServer::kAdmin, "wrong");
    ASSERT_EQ(dir_init_object(object, list), 0);
    EXPECT_EQ(dir_get_object(object, "cn=system"), kDirCannotBind);
    EXPECT_EQ(dir_error_text(), "LDAP_INVALID_CREDENTIALS");
    // Availability includes the bind: the server is running, but a rejected password still makes
    // the answer 0.
    EXPECT_EQ(dir_available(false), 0);

    // The server would take the name without a password as anonymous; it is never sent.
    dir_set_server(DirectoryServer::kServer, DirectoryServer::kSuffix, DirectoryServer::kAdmin, "");
    EXPECT_EQ(dir_get_object(object, "cn=system"), kDirCannotBind);
    EXPECT_EQ(dir_error_text(), "LDAP_INVALID_CREDENTIALS");
}

TEST_F(DirectoryServerTest, TheNamingContextComesFromTheRootDse) {
    start();
    dir_unload();
    // Clears server and base, so the address has to come from LDAPURI and the base from what the
    // server reports.
    dir_set_server("", "", DirectoryServer::kAdmin, DirectoryServer::kPassword);
    ::setenv("LDAPURI", "ldap://127.0.0.1/", 1);
    ASSERT_EQ(dir_load(), 0);
    EXPECT_EQ(dir_naming_context(), DirectoryServer::kSuffix);
    // The discovered context completes the name, while the path has no host because no server was
    // set.
    EXPECT_EQ(dir_make_path("cn=x"), "LDAP://cn=x,dc=tarv,dc=test");
}

// Does not use start, which sets up the loopback address. A server built with an address of its
// own demands encryption.
TEST_F(DirectoryServerTest, AUserBindsOverStartTlsOffLoopback) {
    ASSERT_TRUE(isolate_network());
    const std::string address = "10.11.12.13";
    server.emplace(folder, address);
    ASSERT_TRUE(server->running()) << server->log();
    ASSERT_EQ(dir_load(), 0);
    dir_set_server(address, DirectoryServer::kSuffix, DirectoryServer::kAdmin, DirectoryServer::kPassword);
    ASSERT_EQ(dir_init_object(object, list), 0);
    EXPECT_EQ(dir_get_object(object, "cn=system"), 0) << dir_error_text();
    // The server takes nothing but TLS.
    auto plain = run_program({.program = "ldapwhoami",
                              .arguments = {"-x", "-H", "ldap://" + address + "/", "-D", DirectoryServer::kAdmin, "-w",
                                            DirectoryServer::kPassword}});
    // Status 13 is LDAP's confidentialityRequired. The same user is turned away on a plain
    // connection, so the successful read above must have been encrypted.
    EXPECT_EQ(plain.status, 13) << plain.output << plain.errors;
}

TEST_F(DirectoryServerTest, WithoutAUserTheTicketBinds) {
    // With no user set, the bind has to use the Kerberos ticket.
    start(true);
    EXPECT_EQ(dir_available(false), 1) << dir_error_text() << server->log();
    ASSERT_EQ(dir_init_object(object, list), 0);
    dir_add_element_str(list, "objectClass", kDirTypeObjectClass, "container");
    dir_add_element_str(list, "cn", kDirTypeCaseIgnore, "made by ticket");
    // A write is attempted because it needs rights that a successful bind alone does not prove.
    EXPECT_EQ(dir_create_object(object, "cn=system", "cn=made by ticket"), 0) << dir_error_text();
    EXPECT_EQ(server->search("cn=made by ticket,cn=system,dc=tarv,dc=test").status, 0);
}

}  // namespace
}  // namespace tarv::test
