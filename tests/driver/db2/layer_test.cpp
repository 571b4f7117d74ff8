/*
 * Drives the DB2 layer from attach to session close and checks what it answers, which names and
 * types it gives, and when it refuses to work. Most cases attach with a few configuration lines,
 * make one call, and compare the return code, the filled structure or the logs. The fixtures build
 * on each other: the Unicode one changes only the store, and the code page one adds a foreign code
 * page and a count of connection attributes. Server-wide refusals appear at attach, but the
 * version and code page checks need a session request.
 */
#include "driver/db2/types.h"

#include <cstdlib>

#include "db/common/commands.h"
#include "db/protocol/server_messages.h"
#include "driver/common/server_property.h"
#include "driver/db2/calls/connection.h"
#include "driver/db2/calls/library.h"
#include "driver/db2/calls/settings.h"
#include "driver/db2/cli/cli.h"
#include "driver/db2/db2_test.h"
#include "driver/framework/driver_ops.h"
#include "driver/framework/server/system_commands.h"
#include "env/settings/variables.h"
#include "env/system/version.h"
#include "util/bytes.h"

namespace tarv::driver::test {
namespace {

using namespace cli;

class Layer : public Db2Test {
protected:
    explicit Layer(Store store = Store::kClassic) : Db2Test(store) {}

    /// The reply to a system inquiry with the request code `code`.
    static std::string inquire(int32_t code) {
        // One string carries the request in and the reply out: the four bytes of the code are
        // replaced by the answer.
        std::string text;
        ByteWriter(text).write<int32_t>(code);
        EXPECT_EQ(dbs_layer().exec_server(kSystemInquiry, text), 0);
        return text;
    }
};

class UnicodeLayer : public Layer {
protected:
    UnicodeLayer() : Layer(Store::kUnicode) {}
};

TEST_F(Layer, RefusesLevel1AfterCreatingTheEnvironment) {
    EXPECT_EQ(attach("db2_level1:1\n"), E_QDM_CONFIG);
    EXPECT_THAT(environment.logs(), HasSubstr("This database driver does not support Level-1 anymore"));
    // The failed attach leaves an environment behind, so a detach is still due and has to succeed.
    EXPECT_EQ(dbs_detach_server(), 0) << "detach releases the environment: " << environment.logs();
}

TEST_F(Layer, AnswersTheDatabaseVersionAndPassesOtherInquiriesOn) {
    ASSERT_EQ(attach("db2_version:9\n"), 0) << environment.logs();
    EXPECT_EQ(inquire(kInquireDatabase), formatted("Server: 9, Client: %s", version_field(kVersionDatabase)));
    // Version 0 stands for a server that gives none, hence "unknown" in place of a number.
    db2_settings().version = 0;
    EXPECT_EQ(inquire(kInquireDatabase), "unknown");

    std::string layer_reply, framework_reply;
    ByteWriter(layer_reply).write<int32_t>(kInquireDatabase + 1);
    // Copied before the first call, because that call overwrites its buffer and both sides need
    // the same request.
    framework_reply = layer_reply;
    EXPECT_EQ(dbs_layer().exec_server(kSystemInquiry, layer_reply), dbs_exec_server(kSystemInquiry, framework_reply));
    EXPECT_EQ(layer_reply, framework_reply) << "another request is the framework's";
}

TEST_F(Layer, NamesATableAndItsShadowInTheGroupsSchemaWithThreeDigitsOfCompany) {
    connect();
    dbs_dd dd;
    dd.name = "tccom001";
    dd.phys_compnr = 7;
    dbs_dd shadow;
    // One call names both tables; the shadow is reached through this pointer.
    dd.shadow = &shadow;
    ASSERT_EQ(dbs_layer().handle_ddinfo(dd), 0);
    const std::string& schema = db2_get_server().accounts.group.name;
    ASSERT_FALSE(schema.empty());
    // Prefix, table name and company padded to three digits: "t" + "tccom001" + "007". The shadow
    // differs only in its prefix "s".
    EXPECT_EQ(dd.phys_name, schema + ".ttccom001007");
    EXPECT_EQ(shadow.phys_name, schema + ".stccom001007");
}

TEST_F(Layer, ClosesASessionThatNeverConnected) {
    connect();
    // Made here and not by a logon, so the driver holds no connection for it. Closing it must be
    // harmless.
    dbs_session never;
    never.name = "never";
    EXPECT_EQ(dbs_layer().close_session(never), 0) << environment.logs();
}

TEST_F(UnicodeLayer, RefusesABackendTooOldForUnicodeUnlessItGivesNoVersion) {
    ASSERT_EQ(attach("db2_version:8026\n"), 0) << environment.logs();
    // Attaching went through; the version is judged only when a session asks for a connection.
    EXPECT_EQ(call(AttSessionRequest{"main"}).retval, E_QDM_CONFIG);
    EXPECT_THAT(environment.logs(), HasSubstr("TssMode Unicode requires DB2 version 8027. Current version is 8026."));
    // The new version setting needs a fresh attach, so the first server goes away before
    // connect().
    dbs_detach_server();
    connect("db2_version:0\n");
}

/// The stand-in answers the code page 819 for as long as the case runs, and the connection attributes that are set
/// are counted.
class ForeignCodePage : public UnicodeLayer {
protected:
    ForeignCodePage() {
        al_setenv("TARV_DB2_CODE_PAGE", "819");
        // The code page outlives a case. It is reset here and again in the destructor, so that
        // neither an earlier value hides 819 nor 819 reaches a later case.
        db2_database_code_page() = -1;
    }
    ~ForeignCodePage() override {
        // Empty unless the case called count_attributes(); then the table was not touched and
        // nothing is to be put back.
        if (real_) db2_cli = *real_;
        ::unsetenv("TARV_DB2_CODE_PAGE");
        db2_database_code_page() = -1;
    }

    // To be called after attach: the function table is filled when the library is loaded, and a
    // copy taken earlier would hold no functions to pass on to.
    void count_attributes() {
        real_ = db2_cli;
        passed_on = db2_cli.SQLSetConnectAttr;
        attributes_set.clear();
        db2_cli.SQLSetConnectAttr = [](SQLHANDLE connection, SQLINTEGER attribute, SQLPOINTER value,
                                       SQLINTEGER length) {
            attributes_set.push_back(attribute);
            // Counted and still carried out, so the connection is set up as usual.
            return passed_on(connection, attribute, value, length);
        };
    }

    static inline decltype(CliFunctions::SQLSetConnectAttr) passed_on;
    static inline std::vector<SQLINTEGER> attributes_set;

private:
    std::optional<CliFunctions> real_;  // the library's own, once it is loaded
};

TEST_F(ForeignCodePage, AVersionRefusalStillChecksTheCodePageAndSetsTheConnectionUp) {
    ASSERT_EQ(attach("db2_version:8026\ndb2_rdbms_is_unicode:0\n"), 0) << environment.logs();
    count_attributes();
    // Both checks fail here, 8026 against 8027 and 819 against 1208. The first refusal must not
    // cut the second short, so the logs hold both messages.
    EXPECT_EQ(call(AttSessionRequest{"main"}).retval, E_QDM_CONFIG);
    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr("TssMode Unicode requires DB2 version 8027. Current version is 8026."));
    EXPECT_THAT(logs, HasSubstr("TssMode Unicode requires database code page 1208. Current code page is: 819"));
    // The order counts as well: autocommit first, then the isolation level.
    EXPECT_THAT(attributes_set, testing::ElementsAre(SQL_ATTR_AUTOCOMMIT, SQL_ATTR_TXN_ISOLATION));
}

TEST_F(ForeignCodePage, RefusesADatabaseThatIsNotUnicodeOnAServerThatGivesItsVersion) {
    // 9070 is above the required 8027, so the code page is the only reason left to refuse.
    ASSERT_EQ(attach("db2_version:9070\ndb2_rdbms_is_unicode:0\n"), 0) << environment.logs();
    EXPECT_EQ(call(AttSessionRequest{"main"}).retval, E_QDM_CONFIG);
    EXPECT_THAT(environment.logs(), HasSubstr("Current code page is: 819"));
}

TEST_F(ForeignCodePage, HoldsAServerWithoutVersionToNoCodePage) {
    // The same code page 819 as above, but version 0 lifts this check along with the version
    // check.
    connect("db2_version:0\ndb2_rdbms_is_unicode:0\n");
}

TEST_F(Layer, TheLogOfALogonNamesItsHandlesInHexadecimal) {
    connect("dbslog:01000\ndbslog_name:" + environment.path("dbs.log") + "\n");
    const std::string log = environment.read("dbs.log");
    // The connection's id has to be bare lower-case hexadecimal up to the end of its line: a "0x"
    // in front would not match, as x is outside the class. The environment's id below is matched
    // as decimal digits.
    EXPECT_THAT(log, testing::ContainsRegex("\nDB2 LOGON to database <[^>]*> user <[^>]*> Connection SUCCESSFUL id "
                                            "[0-9a-f]+\n"));
    EXPECT_THAT(log, testing::ContainsRegex("\ndb2_alloc_henv id [0-9]+ Done\\."));
    EXPECT_THAT(log, HasSubstr("\nConnection established "));
}

TEST_F(Layer, RunsOnlyTheSessionCommandsThatItKnows) {
    connect();
    for (const int code : {D_READONLY, D_START_TRANS, D_COMMIT, D_ABORT}) {
        EXPECT_EQ(dbs_layer().exec_session(session(), transaction_command_word(code)), 0) << code;
    }
    // A command word that the framework can form but this layer does not carry out is answered
    // with a negative result.
    EXPECT_LT(dbs_layer().exec_session(session(), transaction_command_word(D_PREPARE)), 0);

    dbs_session never;
    never.name = "never";
    // The command is a known one, so only the lacking connection can be the reason. The message
    // names both the command and the session.
    EXPECT_LT(dbs_layer().exec_session(never, transaction_command_word(D_COMMIT)), 0);
    EXPECT_THAT(environment.logs(),
                HasSubstr("DB action D_COMMIT cannot be executed DB2 connection does not exist for the session never"));
}

// One column as the dictionary describes it, with the database type and byte size expected in each
// of the two stores.
struct TypeCase {
    ValueType type;
    int32_t length;
    SQLSMALLINT classic_type;
    int32_t classic_size;
    SQLSMALLINT unicode_type;
    int32_t unicode_size;
};

// Only the two text types differ between the stores. A kString of 10 takes 10 bytes as CHAR and 20
// as VARGRAPHIC, two bytes for each character; length 0 asks for the longest, 254 or 32672. A date
// takes the 6 bytes of the CLI date structure, three 16-bit fields, and a timestamp 16, six such
// fields and a 32-bit fraction.
constexpr TypeCase kTypes[] = {
    {ValueType::kChar, 1, SQL_SMALLINT, 2, SQL_SMALLINT, 2},
    {ValueType::kShort, 2, SQL_SMALLINT, 2, SQL_SMALLINT, 2},
    {ValueType::kLong, 4, SQL_INTEGER, 4, SQL_INTEGER, 4},
    {ValueType::kFloat, 8, SQL_FLOAT, 8, SQL_FLOAT, 8},
    {ValueType::kDouble, 8, SQL_DOUBLE, 8, SQL_DOUBLE, 8},
    {ValueType::kString, 10, SQL_CHAR, 10, SQL_VARGRAPHIC, 20},
    {ValueType::kString, 0, SQL_CHAR, 254, SQL_VARGRAPHIC, 32672},
    {ValueType::kTstring, 10, SQL_CHAR, 10, SQL_VARGRAPHIC, 4},
    {ValueType::kTstring, 0, SQL_CHAR, 254, SQL_VARGRAPHIC, 32672},
    {ValueType::kDate, 4, SQL_DATE, 6, SQL_DATE, 6},
    {ValueType::kRaw, 12, SQL_CHAR, 12, SQL_CHAR, 12},
    {ValueType::kTime, 8, SQL_TIMESTAMP, 16, SQL_TIMESTAMP, 16},
    {ValueType::kBlob, 8, SQL_CHAR, 49, SQL_CHAR, 49},
};

void expect_types(bool unicode) {
    for (const TypeCase& row : kTypes) {
        // A new column for each row, so that no type or size is left over from the row before.
        dbs_column column{};
        column.type = row.type;
        column.size = row.length;
        ASSERT_EQ(dbs_layer().info(column), 0) << static_cast<int>(row.type);
        EXPECT_EQ(column.db_type, unicode ? row.unicode_type : row.classic_type) << static_cast<int>(row.type);
        EXPECT_EQ(column.db_size, unicode ? row.unicode_size : row.classic_size)
            << static_cast<int>(row.type) << " of " << row.length;
    }
    // A type without a counterpart in the database must be refused and not given a default.
    dbs_column unknown{};
    unknown.type = ValueType::kNone;
    EXPECT_LT(dbs_layer().info(unknown), 0);
}

TEST_F(Layer, GivesEachColumnTypeItsDatabaseTypeAndSize) {
    // Types depend on the store and not on a connection, so attaching is enough.
    ASSERT_EQ(attach(), 0) << environment.logs();
    expect_types(false);
}

TEST_F(UnicodeLayer, GivesEachColumnTypeItsDatabaseTypeAndSize) {
    ASSERT_EQ(attach(), 0) << environment.logs();
    expect_types(true);
}

}  // namespace
}  // namespace tarv::driver::test
