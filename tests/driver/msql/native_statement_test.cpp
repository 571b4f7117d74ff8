/*
 * Runs prepared statements on a session and checks that values keep their content on the way
 * through the parameter and column buffers. A statement is prepared, bound to parameters and to
 * value stores, executed, fetched until Fetch gives 0, and closed before it runs again. The
 * bindings hold pointers, so a case changes a parameter's value in place and reads the results
 * from its own stores. Values that cannot be converted end in an SQLException, from Exec for a
 * parameter and from Fetch for a column. How often parameters are bound is counted in the trace.
 */
#include "driver/msql/native_statement.h"

#include <array>

#include "driver/msql/msql_test.h"
#include "driver/msql/session.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store.h"
#include "text/cirvant.h"
#include "util/calendar.h"

namespace tarv::driver::test {
namespace {

/// The parameters bound so far, as the trace of each binding tells.
size_t parameter_bindings(const std::string& logs) {
    // The log keeps growing, so the result is a total since the start, and callers compare it with
    // an earlier total.
    size_t count = 0;
    for (size_t at = logs.find("msql_bind_parameter("); at != std::string::npos;
         at = logs.find("msql_bind_parameter(", at + 1)) {
        ++count;
    }
    return count;
}

/// A statement that selects its parameters back: an integer, a text, a date, a timestamp and an interval.
class NativeStatement : public MsqlTest {
protected:
    // Connecting comes first, because the statement is built on the session that it opens. The log
    // settings turn on the trace in which parameter_bindings counts.
    void SetUp() override {
        connect("dbslog:01000\ndbslog_name:" + environment.path("log/dbs.log") + "\n");
        for (const auto& [type, length] : kShapes) {
            auto parameter = std::make_unique<SQLParameter>();
            parameter->SetType(type, length, 1);
            // The text column is 12 long like the CAST in the statement, though its parameter is
            // declared with 3. The column thus has room for the longer texts that the cases send.
            columns.emplace_back("", type, type == QUARL_STRING ? 12 : 0, false, kLengthVariable, kColumnNullable, 1);
            // The statement takes plain pointers; owned keeps the parameters alive behind them.
            parameters.push_back(parameter.get());
            owned.push_back(std::move(parameter));
        }
        for (SQLValueStore& value : values) stores.push_back(&value);
        statement = std::make_unique<SQLRSMSQLStmt>(msql_session_of(session()));
        statement->Prepare("SELECT ?, CAST(? AS VARCHAR(12)), ?, ?, ?");
        // Bound once for all runs of a case: Exec takes the values that the stores hold at that
        // time.
        statement->BindParameters(parameters);
        statement->BindColumns(columns, stores);
    }

    void set(int32_t number, const std::string& text, int32_t day, int64_t seconds) {
        parameters[0]->GetValueStore().SetInteger(number);
        parameters[1]->GetValueStore().SetString(text);
        parameters[2]->GetValueStore().SetDate(day);
        parameters[3]->GetValueStore().SetTimestamp(seconds);
        // Every run sends -7 as its interval unless the case sets another one after this call.
        parameters[4]->GetValueStore().SetIntervalSeconds(-7);
    }

    std::string text() const {
        // Cuts the trailing blanks, so a text compares equal whether or not it came back filled
        // up. A text of blanks alone becomes empty.
        std::string bytes(values[1].GetBytes());
        return bytes.erase(bytes.find_last_not_of(' ') + 1);
    }

    // Expects exactly one row: the first Fetch gives 1 and the second 0. Close lets the same
    // statement run again without another Prepare. An ASSERT that fails here leaves this function
    // only, not the case that called it.
    void run() {
        ASSERT_EQ(statement->Exec(), 0) << environment.logs();
        ASSERT_EQ(statement->Fetch(), 1) << environment.logs();
        EXPECT_EQ(statement->Fetch(), 0);
        EXPECT_EQ(dbs_errno, 0) << "the end of the rows leaves no number for the request to answer";
        statement->Close();
    }

    // The text is declared with length 3, which abc fills exactly and abcde exceeds.
    static constexpr std::array<std::pair<int32_t, int32_t>, 5> kShapes = {
        {{QUARL_INTEGER, 0}, {QUARL_STRING, 3}, {QUARL_DATE, 0}, {QUARL_TIMESTAMP, 0}, {QUARL_INTERVAL_SECONDS, 0}}};
    std::vector<std::unique_ptr<SQLParameter>> owned;
    std::vector<SQLParameter*> parameters;
    std::vector<ColumnDescriptor> columns;
    SQLValueStore values[5];
    std::vector<SQLValueStore*> stores;
    // Declared last and so destroyed first, while the parameters and stores that it points to
    // still exist.
    std::unique_ptr<SQLRSMSQLStmt> statement;
};

TEST_F(NativeStatement, ValuesGoThroughTheBuffersAndComeBack) {
    // The timestamp sent with this day is 2147483647, the greatest that 32 bits hold and so the
    // last one accepted.
    const int32_t day = al_date_to_days(2010, 2, 28);
    set(5, "abc", day, 2147483647);
    run();
    EXPECT_EQ(values[0].GetInteger(), 5);
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(values[2].GetDate(), day);
    EXPECT_EQ(values[3].GetTimestamp(), 2147483647);
    EXPECT_EQ(values[4].GetInteger(), -7);
}

TEST_F(NativeStatement, ALongerTextIsBoundAgainAndSentWhole) {
    set(1, "abc", 1, 1);
    run();
    EXPECT_EQ(text(), "abc");
    // Counts the bindings of the first run, so that the difference below belongs to the second run
    // alone.
    const size_t bound = parameter_bindings(environment.logs());
    set(1, "abcde", 1, 1);
    run();
    EXPECT_EQ(text(), "abcde") << "without preparing again";
    // One text that outgrows its buffer has all five parameters bound again, not just its own.
    EXPECT_EQ(parameter_bindings(environment.logs()), bound + kShapes.size()) << "all bound again, each traced";
    set(1, "", 1, 1);
    run();
    // Looks at the bytes themselves, as text() would cut the blank that is to be seen.
    EXPECT_EQ(std::string(values[1].GetBytes()).substr(0, 1), " ") << "an empty text goes as one blank";
}

TEST_F(NativeStatement, DatesAndTimesTakeSqlServersRange) {
    set(1, "a", 0, 0);
    run();
    // Day 0 travels as 1753-01-01 and is turned back into 0 when it is read.
    EXPECT_EQ(values[2].GetDate(), 0) << "1753-01-01 is the empty date";
    EXPECT_EQ(values[3].GetTimestamp(), 0);
    set(1, "a", al_date_to_days(1700, 1, 1), 0);
    run();
    // A date before the range is raised to 1753-01-02 and not to the first of January, which would
    // come back as the empty date.
    EXPECT_EQ(values[2].GetDate(), al_date_to_days(1753, 1, 2));

    set(1, "a", 1, 2147483648);
    // The value is one above the greatest 32-bit number. It is refused by Exec, before there is a
    // row to fetch.
    try {
        statement->Exec();
        FAIL() << "a timestamp beyond 32 bits";
    } catch (const SQLException& e) {
        EXPECT_EQ(std::string(e.what()).find("Timestamp value 2147483648 out of range") != std::string::npos, true)
            << e.what();
    }
    set(1, "a", 1, 1);
    // Set after the call of set(), which would put -7 in its place.
    parameters[4]->GetValueStore().SetIntervalSeconds(2147483648);
    try {
        statement->Exec();
        FAIL() << "an interval beyond 32 bits";
    } catch (const SQLException& e) {
        EXPECT_THAT(e.what(), HasSubstr("Interval seconds value 2147483648 out of range"));
        EXPECT_STREQ(e.GetSQLState(), "QP999");
        EXPECT_EQ(e.GetNativeError(), 205);
    }
    // The lower limit is still accepted, although the same number without its sign was refused.
    // The run also shows that the statement can be used again after two exceptions from Exec.
    parameters[4]->GetValueStore().SetIntervalSeconds(-2147483648LL);
    run();
    EXPECT_EQ(values[4].GetInteger(), std::numeric_limits<int32_t>::min());
}

TEST_F(NativeStatement, ATimestampBefore1970IsOutOfRange) {
    auto query = std::make_unique<SQLRSMSQLStmt>(msql_session_of(session()));
    // One second before the epoch, written as a literal because the case is about reading a column
    // and not about sending a parameter.
    query->Prepare("SELECT {ts '1969-12-31 23:59:59'}");
    std::vector<ColumnDescriptor> timestamp{ColumnDescriptor("", QUARL_TIMESTAMP, kColumnNullable)};
    std::vector<SQLValueStore*> one{&values[0]};
    query->BindColumns(timestamp, one);
    // The query succeeds on the server. The value is converted when the row is fetched, so the
    // exception comes from Fetch.
    ASSERT_EQ(query->Exec(), 0) << environment.logs();
    try {
        query->Fetch();
        FAIL() << "no exception";
    } catch (const SQLException& e) {
        EXPECT_THAT(e.what(), HasSubstr("Timestamp '1969/12/31 23:59:59' is out of range"));
        EXPECT_STREQ(e.GetSQLState(), "QP999");
        EXPECT_EQ(e.GetNativeError(), 205);
    }
}

TEST_F(NativeStatement, ANullColumnIsNullAndKeepsItsType) {
    auto query = std::make_unique<SQLRSMSQLStmt>(msql_session_of(session()));
    query->Prepare("SELECT CAST(NULL AS INTEGER), 4");
    std::vector<ColumnDescriptor> integers{ColumnDescriptor("", QUARL_INTEGER, kColumnNullable),
                                           ColumnDescriptor("", QUARL_INTEGER, kColumnNullable)};
    // Gives the store an earlier value, so that the null must replace something.
    values[0].SetInteger(9);
    std::vector<SQLValueStore*> two{&values[0], &values[1]};
    query->BindColumns(integers, two);
    ASSERT_EQ(query->Exec(), 0) << environment.logs();
    ASSERT_EQ(query->Fetch(), 1) << environment.logs();
    EXPECT_TRUE(values[0].IsNullValue());
    // The type is set even though there is no value, and the column after the null is read as
    // usual.
    EXPECT_EQ(values[0].GetType(), QUARL_INTEGER);
    EXPECT_FALSE(values[1].IsNullValue());
    EXPECT_EQ(values[1].GetInteger(), 4);
}

/// Under the address sanitizer, a value longer than its buffer is read no further than the buffer.
TEST_F(NativeStatement, ATruncatedColumnReadsNothingPastItsBuffer) {
    auto query = std::make_unique<SQLRSMSQLStmt>(msql_session_of(session()));
    query->Prepare("SELECT 'abcdefghijklmnopqrstuvwxyz'");
    // Four bytes for a text of 26, so the server's value cannot fit.
    std::vector<ColumnDescriptor> short_text{
        ColumnDescriptor("", QUARL_STRING, 4, false, kLengthVariable, kColumnNullable, 1)};
    std::vector<SQLValueStore*> one{&values[0]};
    query->BindColumns(short_text, one);
    ASSERT_EQ(query->Exec(), 0) << environment.logs();
    // The cut row counts as a row: Fetch gives 1 and throws nothing.
    ASSERT_EQ(query->Fetch(), 1) << environment.logs();
    EXPECT_EQ(values[0].GetBytes(), "abcd");
}

TEST_F(NativeStatement, AChangeThatFindsNoRowIsNoData) {
    // The table is new and empty, so the update below finds no row.
    dbs_table& table = create(describe("tcitm001", {{"key", QDM_LONG}}));
    static_cast<void>(table);
    auto change = std::make_unique<SQLRSMSQLStmt>(msql_session_of(session()));
    change->Prepare("UPDATE dbo.ttcitm001100 SET t_key = 1 WHERE t_key = 2");
    // 100 is SQL_NO_DATA, which comes back as a result and not as an exception.
    EXPECT_EQ(change->Exec(), 100);
}

/// A raw parameter is bound at its declared length: a shorter value goes in that binding with its own length, and a
/// longer one is bound again within Exec.
TEST_F(NativeStatement, ARawValueShorterThanItsBindingFitsItAndALongerOneIsBoundAgain) {
    SQLParameter parameter;
    parameter.SetType(QUARL_RAW, 16, 1);
    std::vector<SQLParameter*> raw{&parameter};
    const std::vector<ColumnDescriptor> bytes_column{
        ColumnDescriptor("", QUARL_RAW, 32, false, kLengthVariable, kColumnNullable, 1)};
    const std::vector<SQLValueStore*> one{&values[0]};
    // Declared after the parameter, the columns and their vectors, so that it is destroyed before
    // what it points to.
    SQLRSMSQLStmt query(msql_session_of(session()));
    query.Prepare("SELECT ?");
    query.BindColumns(bytes_column, one);
    const auto run = [&](const std::string& bytes) {
        parameter.GetValueStore().SetRaw(bytes);
        // Called before every run, yet the counts below show that it traces a binding only the
        // first time.
        query.BindParameters(raw);
        EXPECT_EQ(query.Exec(), 0) << environment.logs();
        EXPECT_EQ(query.Fetch(), 1) << environment.logs();
        EXPECT_EQ(query.Fetch(), 0);
        query.Close();
        return std::string(values[0].GetBytes());
    };
    bool first = true;
    // The lengths 16, 8, 3, 20 and 4 give 1, 0, 0, 1 and 0 new bindings. The last value fits the
    // binding that 20 bytes left behind. The third one begins with a NUL, so its length is given.
    for (const std::string& bytes : {std::string(16, 'r'), std::string(8, 's'), std::string("\0\1\2", 3),
                                     std::string(20, 'l'), std::string(4, 't')}) {
        const size_t bound = parameter_bindings(environment.logs());
        EXPECT_EQ(run(bytes), bytes) << bytes.size() << " bytes";
        // Bound at the first run, and again within Exec only for a longer value.
        EXPECT_EQ(parameter_bindings(environment.logs()) - bound,
                  std::exchange(first, false) || bytes.size() > 16 ? 1U : 0U)
            << bytes.size() << " bytes";
    }
}

class UnicodeNativeStatement : public MsqlTest {
protected:
    UnicodeNativeStatement() : MsqlTest(tarv::test::Store::kUnicode) {}

    // The buffer has room for kTssMultibyteSize bytes for each byte of the source and one more.
    // The number written then cuts the string to its real length, since no terminator is asked
    // for.
    static std::string tss_of(const std::string& utf8) {
        std::string tss(utf8.size() * kTssMultibyteSize + 1, '\0');
        ConversionControl control{.source_length = static_cast<int32_t>(utf8.size()),
                                  .capacity = static_cast<int32_t>(tss.size()),
                                  .options = kConvertNoTerminator};
        EXPECT_GE(CirvantUtf8ToTss(utf8.data(), tss.data(), &control), 0);
        tss.resize(static_cast<size_t>(control.written));
        return tss;
    }
};

/// A text goes to the server as UTF-16 and comes back as the same TSS; one longer than its column is cut at the
/// column's buffer.
TEST_F(UnicodeNativeStatement, TextsTravelAsUtf16) {
    connect();
    // Mixes characters of one, two and three bytes in UTF-8, so that counting bytes as characters
    // would show in the results.
    const std::string text = tss_of("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
    SQLParameter parameter;
    // The length counts TSS bytes, not characters.
    parameter.SetType(QUARL_STRING, static_cast<int32_t>(text.size()), 1);
    parameter.GetValueStore().SetString(text);
    // One parameter serves both markers, so both columns start from the same text.
    std::vector<SQLParameter*> parameters{&parameter, &parameter};
    // The second column holds three characters. The text is cut there between characters, so the
    // third one stays whole.
    std::vector<ColumnDescriptor> columns{
        ColumnDescriptor("", QUARL_STRING, 40, true, kLengthVariable, kColumnNullable, 1),
        ColumnDescriptor("", QUARL_STRING, 3, true, kLengthVariable, kColumnNullable, 1)};
    SQLValueStore whole, cut;
    std::vector<SQLValueStore*> stores{&whole, &cut};
    SQLRSMSQLStmt query(msql_session_of(session()));
    query.Prepare("SELECT CAST(? AS NVARCHAR(40)), CAST(? AS NVARCHAR(40))");
    query.BindParameters(parameters);
    query.BindColumns(columns, stores);
    ASSERT_EQ(query.Exec(), 0) << environment.logs();
    ASSERT_EQ(query.Fetch(), 1) << environment.logs();
    // Trailing blanks are cut before comparing, as the column is longer than the text.
    std::string back(whole.GetBytes());
    EXPECT_TRUE(back.erase(back.find_last_not_of(' ') + 1) == text) << ::testing::PrintToString(back);
    EXPECT_TRUE(cut.GetBytes() == tss_of("Gr\xC3\xBC")) << ::testing::PrintToString(std::string(cut.GetBytes()));
}

TEST_F(UnicodeNativeStatement, ATextThatIsNoTssFailsItsConversion) {
    connect();
    SQLParameter parameter;
    parameter.SetType(QUARL_STRING, 4, 1);
    // Four bytes, as many as declared, so the length is not what fails.
    parameter.GetValueStore().SetString(std::string("a\x9B\x01z"));
    std::vector<SQLParameter*> parameters{&parameter};
    SQLRSMSQLStmt query(msql_session_of(session()));
    query.Prepare("SELECT CAST(? AS NVARCHAR(40))");
    query.BindParameters(parameters);
    try {
        // The text is converted here and not when it is bound: BindParameters stands outside the
        // try block and must not throw.
        query.Exec();
        FAIL() << "no exception";
    } catch (const SQLException& e) {
        EXPECT_THAT(e.what(), HasSubstr("Conversion to Unicode failed; Illegal sequence"));
        EXPECT_STREQ(e.GetSQLState(), "22001");
        EXPECT_EQ(e.GetNativeError(), 205);
    }
}

}  // namespace
}  // namespace tarv::driver::test
