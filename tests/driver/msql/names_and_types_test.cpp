/*
 * Checks the translations between the framework's terms and SQL Server's: connection texts, lock
 * time-outs, lists of binary columns, column types with their buffers, and query hints. The plain
 * cases call functions with their whole input in the arguments. The fixture cases attach the
 * driver first or use the settings, properties and error number that it shares between calls. No
 * case here executes a statement, so the expected values describe the driver's choices and not a
 * server's answers.
 */
#include <sqlext.h>

#include "driver/msql/binary_columns.h"
#include "driver/msql/connection_text.h"
#include "driver/msql/dialect.h"
#include "driver/msql/msql_test.h"
#include "driver/msql/odbc.h"
#include "driver/msql/settings.h"
#include "driver/msql/types.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(ConnectionText, PutsEveryValueInBracesSoThatNoneAddsAnAttribute) {
    // The fields are data source, server, user, password and application. A closing brace inside a
    // value is doubled, so a;b}c is written as {a;b}}c} and its semicolon ends nothing.
    const ConnectionLogin login{"", "(local)", "tarv", "a;b}c", "zuv <root@vm:1>"};
    EXPECT_EQ(msql_connection_text(login).value_or("<refused>"),
              "Driver={SQL Server};SERVER={(local)};UID={tarv};PWD={a;b}}c};APP={zuv <root@vm:1>}");
    // A data source takes the place of both the driver and the server, so the second field does
    // not appear in the text.
    const ConnectionLogin by_dsn{"prod;PWD=x", "ignored", "tarv", "", "app"};
    EXPECT_EQ(msql_connection_text(by_dsn).value_or("<refused>"), "DSN={prod;PWD=x};UID={tarv};PWD={};APP={app}");
}

TEST(ConnectionText, RefusesWhatDoesNotFitRatherThanCuttingIt) {
    // The attributes around the password take 64 characters here: 700 make a text of 764, which is
    // accepted, and 760 make one of 824, which is refused.
    const std::string password(700, 'p');
    EXPECT_TRUE(msql_connection_text({"", "(local)", "tarv", password, "app"}));
    const std::string longer(760, 'p');
    EXPECT_FALSE(msql_connection_text({"", "(local)", "tarv", longer, "app"}));
    // The length 3 is given because the literal would otherwise end at its NUL. A value with a NUL
    // inside is refused.
    EXPECT_FALSE(msql_connection_text({"", "(local)", std::string("a\0b", 3), "", "app"}));
}

TEST(ConnectionText, ShowsNoPasswordInItsTrace) {
    // The semicolon inside the password checks that the mask covers the whole value and not just
    // the part before it. Eight characters show as five asterisks, so the length is not told
    // either.
    const std::string masked = msql_masked_connection_text({"", "(local)", "tarv", "secret;x", "app"});
    EXPECT_THAT(masked, Not(HasSubstr("secret")));
    EXPECT_THAT(masked, HasSubstr("PWD={*****}"));
}

TEST(LockTimeout, IsSentInMillisecondsWithoutWrapping) {
    // -1 stands for a wait without limit and passes unchanged instead of becoming -1000.
    EXPECT_EQ(msql_lock_timeout_milliseconds(-1), -1);
    EXPECT_EQ(msql_lock_timeout_milliseconds(0), 0);
    EXPECT_EQ(msql_lock_timeout_milliseconds(10), 10000);
    // 3000000 seconds are 3000000000 milliseconds, above the 2147483647 that 32 bits hold, so the
    // result stops at that maximum.
    EXPECT_EQ(msql_lock_timeout_milliseconds(3000000), INT32_MAX) << "not a negative number, which waits for ever";
}

/// The mended reader takes the first line that begins with the table's name and fits its company.
TEST(BinaryColumns, TakeTheFirstLineOfTheTableThatFitsTheCompany) {
    // A line is a table, a blank, a company or * for every company, a colon and the columns. The
    // first line ends in CR LF and contains the name of the second table, so that neither may
    // disturb the search.
    const std::string text =
        "ttabc010 *:desc,memo\r\n"
        "tabc010 5:note\n"
        "tabc010 7:code\n"
        "tabc010 *:name\n";
    EXPECT_THAT(msql_binary_columns(text, "ttabc010", 3), ElementsAre("desc", "memo"));
    // For company 7 the line of company 5 is passed over and the line of 7 stands before the one
    // with *. Company 9 has no line of its own and falls through to *.
    EXPECT_THAT(msql_binary_columns(text, "tabc010", 7), ElementsAre("code")) << "not ttabc010's line";
    EXPECT_THAT(msql_binary_columns(text, "tabc010", 9), ElementsAre("name"));
    // The name occurs inside the lines but begins none of them.
    EXPECT_THAT(msql_binary_columns(text, "abc010", 7), IsEmpty());
    EXPECT_THAT(msql_binary_columns("t:x\n", "t", 1), IsEmpty()) << "no separator and company";
    // Only the lines with * count here, in the order of the text, and each column is written after
    // its table with a blank before it.
    EXPECT_EQ(msql_binary_columns_of_all_companies(text), " ttabc010.desc ttabc010.memo tabc010.name");
}

TEST(BinaryColumns, AreReadPastTwoThousandBytes) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += formatted("tother%03d *:a,b,c\n", i);
    text += "ttabc010 *:desc\n";
    ASSERT_GT(text.size(), 2048u);
    EXPECT_THAT(msql_binary_columns(text, "ttabc010", 1), ElementsAre("desc"));
}

class Types : public MsqlTest {};

TEST_F(Types, MapEachTypeToItsSqlServerTypeAndSize) {
    ASSERT_EQ(attach(), 0) << environment.logs();
    struct Case {
        ValueType type;
        int32_t length;
        int32_t sql_type;
        int32_t size;
    };
    // Text and raw sizes have one byte more than the length, and text turns from CHAR to VARCHAR
    // between 6 and 7. A text of length 0 gets 8000 bytes. Dates and times take the size of their
    // ODBC structures, 6 and 16 bytes, though both are timestamps in the database.
    const Case cases[] = {
        {ValueType::kChar, 1, SQL_INTEGER, 4},         {ValueType::kShort, 2, SQL_INTEGER, 4},
        {ValueType::kLong, 4, SQL_INTEGER, 4},         {ValueType::kFloat, 4, SQL_REAL, 4},
        {ValueType::kDouble, 8, SQL_DOUBLE, 8},        {ValueType::kString, 6, SQL_CHAR, 7},
        {ValueType::kString, 7, SQL_VARCHAR, 8},       {ValueType::kString, 0, SQL_CHAR, 8000},
        {ValueType::kDate, 4, SQL_TYPE_TIMESTAMP, 6},  {ValueType::kRaw, 10, SQL_BINARY, 11},
        {ValueType::kTime, 4, SQL_TYPE_TIMESTAMP, 16}, {ValueType::kBlob, 49, SQL_VARBINARY, 49},
    };
    for (const Case& c : cases) {
        const std::optional<DatabaseType> db = msql_column_type(c.type, c.length, false);
        // Stops the case before an empty result is dereferenced.
        ASSERT_TRUE(db);
        EXPECT_EQ(db->type, c.sql_type) << static_cast<int>(c.type) << " " << c.length;
        EXPECT_EQ(db->size, c.size) << static_cast<int>(c.type) << " " << c.length;
    }
    // Length 20 would be VARCHAR by the table above, so this shows that the setting overrides the
    // length.
    msql_settings().disable_varchar = 1;
    EXPECT_EQ(msql_column_type(ValueType::kString, 20, false)->type, SQL_CHAR);
    msql_settings().disable_varchar = 0;
    // Without this setting both types are kept as INTEGER, as the first rows of the table show.
    msql_settings().use_small_datatypes = 1;
    EXPECT_EQ(msql_column_type(ValueType::kChar, 1, false)->type, SQL_TINYINT);
    EXPECT_EQ(msql_column_type(ValueType::kShort, 2, false)->type, SQL_SMALLINT);
}

/// A column that carries the binary flag is BINARY, of fixed length or not.
TEST_F(Types, TextNamedBinaryIsKeptAsBytes) {
    ASSERT_EQ(attach(), 0) << environment.logs();
    struct Case {
        ValueType type;
        int32_t length;
        int32_t sql_type;
    };
    // The long column carries the flag too and stays an integer: the flag changes text and raw
    // columns only among these.
    const Case cases[] = {
        {ValueType::kString, 6, SQL_BINARY}, {ValueType::kTstring, 6, SQL_BINARY}, {ValueType::kString, 20, SQL_BINARY},
        {ValueType::kRaw, 6, SQL_BINARY},    {ValueType::kLong, 4, SQL_INTEGER},
    };
    for (const Case& c : cases) {
        dbs_column column;
        column.name = "desc";
        column.type = c.type;
        column.size = c.length;
        column.flags = kColBase | kColBinary;
        // msql_info writes its answer into the column that it is given.
        ASSERT_EQ(msql_info(column), 0);
        EXPECT_EQ(column.db_type, c.sql_type) << static_cast<int>(c.type) << " " << c.length;
    }
}

TEST_F(Types, BindEachSqlTypeInItsBufferType) {
    EXPECT_EQ(msql_to_sql_type(ValueType::kString, SQL_VARCHAR), SQL_C_CHAR);
    // The value's type has a say beside the column's: raw bytes stay binary even for a CHAR
    // column, and one SQL timestamp is bound as a timestamp for a time but as a date for a date.
    EXPECT_EQ(msql_to_sql_type(ValueType::kRaw, SQL_CHAR), SQL_C_BINARY);
    EXPECT_EQ(msql_to_sql_type(ValueType::kTime, SQL_TYPE_TIMESTAMP), SQL_C_TYPE_TIMESTAMP);
    EXPECT_EQ(msql_to_sql_type(ValueType::kDate, SQL_TYPE_TIMESTAMP), SQL_C_TYPE_DATE);
    EXPECT_EQ(msql_to_sql_type(ValueType::kTstring, SQL_WVARCHAR), SQL_C_WCHAR);
    // A pair without a buffer type gives an empty result and also sets dbs_errno.
    EXPECT_FALSE(msql_to_sql_type(ValueType::kLong, SQL_BIGINT));
    EXPECT_EQ(dbs_errno, E_QDM_ILLEGAL_STATE);
    msql_mesg_end();
    // Two of the 23 bytes go to the terminator, and the 21 left hold ten whole UTF-16 units, thus
    // 20 bytes. One byte goes from the 8 of VARCHAR.
    EXPECT_EQ(msql_data_length(SQL_WVARCHAR, 23), 20);
    EXPECT_EQ(msql_data_length(SQL_VARCHAR, 8), 7);
}

class UnicodeTypes : public MsqlTest {
protected:
    UnicodeTypes() : MsqlTest(tarv::test::Store::kUnicode) {}
};

TEST_F(UnicodeTypes, KeepTextAsUtf16WithTwoBytesACharacter) {
    ASSERT_EQ(attach(), 0) << environment.logs();
    const std::optional<DatabaseType> db = msql_column_type(ValueType::kTstring, 40, false);
    EXPECT_EQ(db->type, SQL_WVARCHAR);
    // A length of 40 gives ten characters of two bytes each and a terminator of two bytes.
    EXPECT_EQ(db->size, 22);
    EXPECT_EQ(dbs_properties().max_tstring_part_size, 7998);
}

class Hints : public MsqlTest {};

TEST_F(Hints, ALockingReadWithoutFastRowsTakesBothTableHints) {
    ASSERT_EQ(attach(), 0) << environment.logs();
    dbs_sql_request request;
    // The locking hints are kept under the key for every table and not under a table's name.
    request.select_flags = kSelectForUpdate;
    qdb_hints hints = msql_select_hints(request);
    EXPECT_EQ(hints.of_table(qdb_hints::kEveryTable), "WITH ( UPDLOCK ROWLOCK FASTFIRSTROW) ");
    EXPECT_EQ(hints.trailing, "");
    // The row goal belongs to the whole statement, so it goes to the trailing text and leaves the
    // tables without hints.
    msql_settings().opt_rows = 50;
    request.select_flags = 0;
    hints = msql_select_hints(request);
    EXPECT_EQ(hints.trailing, " OPTION (FAST 50) ");
    EXPECT_TRUE(hints.tables.empty());
    msql_settings().opt_rows = 0;
    request.kind = StatementKind::kInsert;
    EXPECT_TRUE(msql_select_hints(request).tables.empty());
    // The request ends with this case, so the dialect is left without a pointer to it.
    msql_dialect().set_request(nullptr);
}

TEST(StorageHints, ReadNoIndexNoIndexHintAndTheCluster) {
    // The two words differ: NOINDEX gives up the indexes themselves, while noidxhint gives up the
    // hints and leaves the indexes in use.
    EXPECT_FALSE(msql_parse_storage_hints("NOINDEX").use_indexes);
    EXPECT_FALSE(msql_parse_storage_hints("noidxhint").index_hints);
    EXPECT_TRUE(msql_parse_storage_hints("noidxhint").use_indexes);
    // The blank and the tab before the number are skipped. Without a number the cluster is 1.
    EXPECT_EQ(msql_parse_storage_hints("CLUSTER \t3").cluster, 3);
    EXPECT_EQ(msql_parse_storage_hints("").cluster, 1);
    // The number is too large for an integer and gives the default instead of a wrapped value.
    EXPECT_EQ(msql_parse_storage_hints("CLUSTER 4999999999999999999999").cluster, 1) << "no index has such a number";
}

}  // namespace
}  // namespace tarv::driver::test
