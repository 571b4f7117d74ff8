/*
 * Checks which database servers serve a table for a company. The tests supply the definition, as
 * configuration files in the test environment or as a specified server, and then ask the lookup
 * functions. The answer is compared as flat text, with the servers of one slot joined by "|" and
 * the slots by " & ". A failed lookup gives empty text there, so the reason is looked for in the
 * log or in qdm_errno.
 */
#include "db/client/tabledef.h"

#include "db/client/fixture.h"
#include "db/protocol/audit_columns.h"
#include "env/users/user_record.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using Tabledef = DictionaryFixture;

// Settings inside a specification are separated by the byte 1, which is shown as ";" so that
// expectations stay readable: db2(A='x,y:z',B=2) comes out as "db2(A=x,y:z;B=2)". A server without
// settings gets no parentheses.
std::string text_of(tabledef_slot slot) {
    std::vector<std::string> names;
    for (const qpd_server* server : slot) {
        const std::string settings = replace_all(server->specification, "\x01", ";");
        names.push_back(server->name + (settings.empty() ? "" : '(' + settings + ')'));
    }
    return join(names, "|");
}

// An error becomes empty text instead of a test failure, so an expected "" stands for a lookup
// that was refused.
std::string servers(std::string_view table, Compnr compnr) {
    std::vector<std::string> slots;
    const DbResult<tabledef> found = qpd_get_tabledef(table, compnr);
    if (!found) return "";
    for (const tabledef_slot slot : *found) slots.push_back(text_of(slot));
    return join(slots, " & ");
}

TEST_F(Tabledef, TheFirstLineForTheTableTheCompanyAndTheUserDecides) {
    environment.write("lib/tabledef6.2",
                      "# comment\n"
                      "{nobody}*:*:msql\n"
                      "tccom001,tccom002:100,200:oracle|oracle2&db2+\r\n"
                      "\n"
                      "{ann,tarv}tcsls:*:db2(A='x,y:z',B=2):Y\n"
                      "tc,tcitm0:*:msql\n"
                      "ttaud::informix&audit\n"
                      "tccom:*:mysql\n"
                      "tcitm002:*:elsewhere!nodriver|db2\n");
    // The {nobody} line is passed over because it names another user, and the tccom002 line lists
    // company 200. Company 300 is not in that list, so the search goes on to the tccom line and
    // finds mysql. The tc line in between does not match: here a module such as tccom matches by
    // prefix, but tc and tcitm0 do not.
    EXPECT_EQ(servers("tccom002", 200), "oracle|oracle2 & db2");
    EXPECT_EQ(qpd_get_read_driver("tccom002", 200)->name, "db2");
    EXPECT_EQ(servers("tccom002", 300), "mysql");
    // The quotes keep the comma and the colon inside the value of A, and the Y at the end of the
    // line adds the audit slot.
    EXPECT_EQ(servers("tcsls001", 0), "db2(A=x,y:z;B=2) & audit");
    EXPECT_EQ(servers("ttaud100", 0), "informix & audit");
    EXPECT_EQ(servers("ttaud110", 0), "informix");

    EXPECT_EQ(text_of(qpd_common_read_driver("tccom003")), "mysql");
    // The companies of tccom001 are split between two lines, so no one server is common to them.
    // It still counts as being on mysql below, through the companies other than 100 and 200.
    EXPECT_EQ(text_of(qpd_common_read_driver("tccom001")), "");
    EXPECT_TRUE(qpd_table_on_server("tccom001", *qpd_get_read_driver("tccom003", 0)));
    EXPECT_FALSE(qpd_table_on_server("tcsls001", *qpd_get_read_driver("tccom003", 0)));

    EXPECT_EQ(servers("tcitm002", 0), "db2");
    EXPECT_THAT(environment.logs(), HasSubstr("Unknown driver type: elsewhere!nodriver"));

    EXPECT_EQ(qpd_get_tabledef("tcitm001", 0).error(), E_QDM_NO_SERVER);
    EXPECT_THAT(environment.logs(), HasSubstr("no server defined for 'tcitm001000', cannot start driver"));
    // The number is cleared first, so that the value read afterwards must come from
    // qpd_get_read_slot.
    qdm_errno = 0;
    EXPECT_TRUE(qpd_get_read_slot("tcitm001", 1).empty());
    EXPECT_EQ(qdm_errno, E_QDM_NO_SERVER) << "which the query engines read";
}

TEST_F(Tabledef, AnItemOfUnknownTypeIsLeftOutWithTheNumberOfAMissingServer) {
    environment.write("lib/tabledef6.2", "*:*:elsewhere!nodriver|db2\n");
    qdm_errno = 0;
    EXPECT_EQ(servers("tccom001", 0), "db2");
    EXPECT_THAT(environment.logs(), HasSubstr("Unknown driver type: elsewhere!nodriver"));
    EXPECT_EQ(qdm_errno, E_QDM_NO_SERVER) << "the other servers serve all the same";
}

TEST_F(Tabledef, TheLastServerMarkedForReadingIsReadElseTheFirstDatabase) {
    environment.write("lib/tabledef6.2", "tccom001:*:db2&oracle+&mysql+:Y\ntccom002:*:db2&oracle:Y\n");
    ASSERT_EQ(servers("tccom001", 0), "db2 & oracle & mysql & audit");
    EXPECT_EQ(text_of(qpd_get_read_slot("tccom001", 0)), "mysql");
    // Neither server of tccom002 carries a "+", so reading falls to the first one, db2.
    EXPECT_EQ(text_of(qpd_get_read_slot("tccom002", 0)), "db2");
    // For all companies the first one marked counts.
    EXPECT_EQ(text_of(qpd_common_read_driver("tccom001")), "oracle");
}

TEST_F(Tabledef, ASpecifiedServerReplacesTheFileAndTenIsTheLimit) {
    // Eleven servers, one more than the limit, are accepted here and refused at the lookup. The
    // second call does not replace the first.
    qpd_specify_server("db2&db2&db2&db2&db2&db2&db2&db2&db2&db2&db2");
    qpd_specify_server("oracle");
    EXPECT_EQ(servers("tccom001", 1), "");
    EXPECT_THAT(environment.logs(), HasSubstr("Can't redefine server ('oracle' ignored)"));
    EXPECT_THAT(environment.logs(), HasSubstr("More than 10 servers defined for table tccom001 compnr 1"));
}

TEST_F(Tabledef, EachCompanyHasItsOwnAuditHost) {
    environment.write("lib/tabledef6.2", "*:*:db2:Y\n");
    environment.write("lib/audit_cols", "tccom:*:A\n");
    environment.write("lib/audit_hosts", "100,200:192.0.2.1\n100:192.0.2.1\n*:192.0.2.2\n300:localhost\n");
    // The audit files are loaded explicitly, after they have been written and before the first
    // lookup. Company 100 is listed twice with the same host, which is no conflict, and localhost
    // leaves the audit server without a host prefix.
    ASSERT_EQ(auditcols_read_file(), 0);
    EXPECT_EQ(servers("tccom001", 100), "db2 & 192.0.2.1!audit");
    EXPECT_EQ(qpd_audit_hosts_text("tccom001", 101), "192.0.2.2");
    EXPECT_EQ(servers("tccom001", 300), "db2 & audit");
    // The line ends in Y for this table too, but audit_cols names tccom alone, so no audit slot is
    // added.
    EXPECT_EQ(servers("tcsls001", 100), "db2");
}

TEST_F(Tabledef, ThisMachineNamedAsAHostIsKeptOnlyWithRemoteDetailsForIt) {
    environment.write("lib/tabledef6.2", "tccom001:*:localhost!db2\ntccom002:*:localhost!oracle\n");
    EXPECT_EQ(servers("tccom001", 0), "db2");
    // The remote details are filed under the current user's name. Before they exist localhost is
    // dropped from the definition, and afterwards it stays.
    environment.write("lib/user/r/r" + user_record().name, "localhost /elsewhere np\n");
    EXPECT_EQ(servers("tccom002", 0), "localhost!oracle");
}

TEST_F(Tabledef, AnAuditHostsLineLongerThan255CharactersGoesOnAsTheNextLine) {
    environment.write("lib/tabledef6.2", "*:*:db2\n");
    environment.write("lib/audit_cols", "*:*:A\n");
    // The first line has 4 + 251 = 255 characters and fits. The second has 256, so its last "h" is
    // read as a line of its own, which lacks a colon and makes the lookup fail.
    environment.write("lib/audit_hosts", "100:" + std::string(251, 'h') + "\n200:" + std::string(252, 'h') + "\n");
    ASSERT_EQ(auditcols_read_file(), 0);
    EXPECT_EQ(servers("tccom001", 200), "");
    EXPECT_THAT(environment.logs(), HasSubstr("Colon missing; format must be <compnrs>:<hostname>"));
}

TEST_F(Tabledef, ConflictingAuditHostsServeNoAuditedTable) {
    environment.write("lib/tabledef6.2", "*:*:db2\n");
    environment.write("lib/audit_cols", "*:*:A\n");
    environment.write("lib/audit_hosts", "100,200:one\n100:two\n");
    ASSERT_EQ(auditcols_read_file(), 0);
    // Company 200 has a single host, yet it fails as well: the conflict over company 100 spoils
    // the whole file.
    EXPECT_EQ(servers("tccom001", 200), "");
    EXPECT_THAT(environment.logs(), HasSubstr("Conflicting hostnames for compnr 100 (one and two)"));
}

}  // namespace
}  // namespace tarv
