/*
 * Runs prepared statements against the database and follows values on their way out as parameters
 * and back as columns. A statement is prepared, its parameters and columns are bound, and then
 * Exec, Fetch and Close follow; the buffers are laid out for the values present at binding. A
 * value that no longer fits makes Exec throw SQLExReprepareRequested, and binding again cures it.
 * Values that the database or the runtime cannot hold end in an SQLException with native error
 * 205. The fixtures keep parameters, columns and value stores beside the statement, which works
 * through pointers to them.
 */
#include "driver/db2/native_statement.h"

#include <filesystem>
#include <functional>

#include "db2_test.h"
#include "driver/db2/session.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store.h"
#include "util/calendar.h"

namespace tarv::driver::test {
namespace {

/// A statement that selects its parameters back: an integer, a text, a date, a timestamp and a real.
class NativeStatement : public Db2Test {
protected:
    void SetUp() override {
        connect();
        for (const auto& [type, length] : kShapes) {
            auto parameter = std::make_unique<SQLParameter>();
            parameter->SetType(type, length, 1);
            // The text column has 12 characters, as in the VARCHAR(12) of the statement, while its
            // parameter is declared with 10. That leaves room for the case with a longer text.
            columns.emplace_back("", type, type == QUARL_STRING ? 12 : 0, false, kLengthVariable, kColumnNullable, 1);
            parameters.push_back(parameter.get());
            // The raw pointer was taken just before the move. It stays good when `owned` grows,
            // because the parameter itself lives on the heap.
            owned.push_back(std::move(parameter));
        }
        for (SQLValueStore& value : values) stores.push_back(&value);
        statement = std::make_unique<SQLRSDb2Stmt>(db2_session_of(session()));
        // The markers stand in the order of kShapes, and `set` relies on the same order. The
        // one-row VALUES table makes exactly one row come back without any table in the database.
        statement->Prepare(
            "SELECT CAST(? AS INTEGER), CAST(? AS VARCHAR(12)), CAST(? AS DATE), CAST(? AS TIMESTAMP), "
            "CAST(? AS FLOAT) FROM (VALUES(0)) d");
    }

    void set(int32_t number, const std::string& text, int32_t day, int64_t seconds, double real) {
        parameters[0]->GetValueStore().SetInteger(number);
        parameters[1]->GetValueStore().SetString(text);
        parameters[2]->GetValueStore().SetDate(day);
        parameters[3]->GetValueStore().SetTimestamp(seconds);
        parameters[4]->GetValueStore().SetReal(real);
    }

    /// The text that came back; the database layer fills it up with blanks to the column's length.
    std::string text() const {
        std::string bytes(values[1].GetBytes());
        EXPECT_EQ(bytes.size(), 12u);
        // "abc" comes with nine blanks: the last other character is at 2, so everything from 3 on
        // goes. With blanks alone the search gives npos, and npos + 1 is 0, which empties the
        // string.
        return bytes.erase(bytes.find_last_not_of(' ') + 1);
    }

    /// Executes and fetches the one row.
    void run() {
        // Binding follows `set`, because the layout of the buffers depends on the values held at
        // this moment.
        statement->BindParameters(parameters);
        statement->BindColumns(columns, stores);
        // A failed ASSERT leaves only this helper; the case itself goes on after it.
        ASSERT_EQ(statement->Exec(), 0);
        ASSERT_EQ(statement->Fetch(), 1) << environment.logs();
        EXPECT_EQ(statement->Fetch(), 0);
        EXPECT_EQ(statement->Fetch(), 0) << "asking again after the end is no error";
        EXPECT_EQ(dbs_errno, 0) << "the end of the rows leaves no number for the request to answer";
        // Ends the result, so that the same prepared statement can be executed again.
        statement->Close();
    }

    // Type and length of each parameter. Only the text has a length of its own; the others pass 0.
    static constexpr std::pair<int32_t, int32_t> kShapes[] = {
        {QUARL_INTEGER, 0}, {QUARL_STRING, 10}, {QUARL_DATE, 0}, {QUARL_TIMESTAMP, 0}, {QUARL_REAL, 0}};
    std::vector<std::unique_ptr<SQLParameter>> owned;
    std::vector<SQLParameter*> parameters;
    std::vector<ColumnDescriptor> columns;
    SQLValueStore values[5];
    std::vector<SQLValueStore*> stores;
    std::unique_ptr<SQLRSDb2Stmt> statement;
};

TEST_F(NativeStatement, ValuesGoThroughTheBuffersAndComeBack) {
    const int32_t day = al_date_to_days(2010, 2, 28);
    set(5, "abc", day, 2147483647, 1.5);
    run();
    EXPECT_EQ(values[0].GetInteger(), 5);
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(values[2].GetDate(), day);
    EXPECT_EQ(values[3].GetTimestamp(), 2147483647);
    // 1.5 and -2.25 are exact in binary, so plain equality is right here.
    EXPECT_EQ(values[4].GetReal(), 1.5);

    set(-7, "", 0, 0, -2.25);
    // Set after `set`, which would otherwise replace the null by an empty text. The null must come
    // back as a null, not as blanks.
    parameters[1]->GetValueStore().SetNull();
    run();
    EXPECT_EQ(values[0].GetInteger(), -7);
    EXPECT_TRUE(values[1].IsNull());
    EXPECT_EQ(values[2].GetDate(), 0) << "no date goes as 0001-01-01 and comes back as none";
    EXPECT_EQ(values[3].GetTimestamp(), 0);

    set(0, "x", 1, 0, 0);
    run();
    // Day 1 is 0001-01-01, the date that already stands for "no date" in the database. Sent
    // unchanged it would come back as 0, so it moves on to 2.
    EXPECT_EQ(values[2].GetDate(), 2) << "the first day of the calendar is bound as the second";
    set(0, "x", kLastDay + 1, 0, 0);
    run();
    // A day past the end of the calendar is cut to the last one and not refused.
    EXPECT_EQ(values[2].GetDate(), kLastDay);
}

TEST_F(NativeStatement, ALongerTextAsksForANewPreparationAndAShorterOneFits) {
    set(1, "0123456789", 1, 0, 0);
    // Leaves buffers laid out for ten characters.
    run();
    set(1, "01234567", 1, 0, 0);
    run();
    EXPECT_EQ(text(), "01234567");

    set(1, "0123456789ab", 1, 0, 0);
    // Twelve characters against a place for ten, and on purpose no BindParameters in between: Exec
    // itself has to notice the difference before it copies anything.
    EXPECT_THROW(statement->Exec(), SQLExReprepareRequested);
    statement->BindParameters(parameters);
    // The columns are not bound again; their binding lasts through the new layout of the
    // parameters.
    ASSERT_EQ(statement->Exec(), 0) << "laid out again for the longer text";
    ASSERT_EQ(statement->Fetch(), 1);
    EXPECT_EQ(text(), "0123456789ab");
}

TEST_F(NativeStatement, ATimestampOutsideTheBindableRangeIsRefused) {
    // The neighbours of both limits: -1 lies just below 0, and 2147483648 just above the largest
    // signed 32-bit number.
    for (const int64_t seconds : {int64_t{-1}, int64_t{2147483648}}) {
        set(1, "x", 1, seconds, 0);
        statement->BindParameters(parameters);
        statement->BindColumns(columns, stores);
        try {
            statement->Exec();
            // Reached only when Exec accepts the value, so a missing exception fails the case.
            ADD_FAILURE() << seconds;
        } catch (const SQLException& refused) {
            EXPECT_EQ(refused.GetNativeError(), 205);
            EXPECT_THAT(refused.what(), HasSubstr("not in valid range 0 - 2147483647")) << seconds;
        }
    }
}

TEST_F(NativeStatement, AValueOfAnotherTypeThanItsBindingAsksForANewPreparation) {
    // Each value would overrun the place that the first execution's shape gave its parameter.
    const std::function<void(SQLValueStore&)> changes[] = {
        [](SQLValueStore& value) { value.SetTimestamp(86400); },
        [](SQLValueStore& value) { value.SetDate(2); },
        [](SQLValueStore& value) { value.SetRaw("\1\2\3\4\5\6\7\10", 8); },
        [](SQLValueStore& value) { value.SetString("abcd"); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        set(1, "x", 1, 0, 0);
        // Every round starts from a binding made for an integer, whatever the round before has
        // left.
        run();
        // Changes the value and its type but not the binding, so the check in Exec is all that
        // stands between the value and a place that is too small.
        changes[i](parameters[0]->GetValueStore());
        EXPECT_THROW(statement->Exec(), SQLExReprepareRequested) << i;
        // After the refusal the statement must still be usable: an integer again, bound again, and
        // the row comes back.
        parameters[0]->GetValueStore().SetInteger(3);
        statement->BindParameters(parameters);
        ASSERT_EQ(statement->Exec(), 0) << i;
        ASSERT_EQ(statement->Fetch(), 1) << i;
        EXPECT_EQ(values[0].GetInteger(), 3) << i;
        statement->Close();
    }
}

TEST_F(NativeStatement, ATextThatCannotBeConvertedSaysWhy) {
    set(1, std::string("ab\x9B", 3), 1, 0, 0);
    statement->BindParameters(parameters);
    statement->BindColumns(columns, stores);
    try {
        statement->Exec();
        ADD_FAILURE() << "executed";
    } catch (const SQLException& refused) {
        EXPECT_EQ(refused.GetNativeError(), 205);
        // The general text is followed by the reason of the conversion, so the reader learns that
        // the bytes are at fault and not the statement.
        EXPECT_THAT(refused.what(), HasSubstr("Conversion to native RDBMS failed; Illegal sequence"));
    }
}

TEST_F(NativeStatement, AFailedCallIsTheStatementError) {
    try {
        // The unknown column may be reported at preparation or only at execution. Both are inside
        // the try, so the moment does not matter.
        statement->Prepare("SELECT no_such_column FROM (VALUES(0)) d");
        statement->BindColumns(columns, stores);
        statement->Exec();
        ADD_FAILURE() << "executed";
    } catch (const SQLException& failure) {
        // The SQLSTATE is a general one of the statement layer, so the native number has to tell
        // the cause; here it need only differ from 0.
        EXPECT_EQ(std::string(failure.GetSQLState()), "QP999");
        EXPECT_NE(failure.GetNativeError(), 0);
    }
}

/// A statement of the texts given, its columns described as `columns`, run to its first row.
class FetchedRow : public Db2Test {
protected:
    /// The message of the error that fetching the row raises, or "fetched".
    std::string fetch(const char* text, std::vector<ColumnDescriptor> described) {
        columns = std::move(described);
        // The values get their final number before their addresses are taken below. Growing the
        // vector later would leave the stores pointing at freed memory.
        values.assign(columns.size(), SQLValueStore());
        // A case may call this several times, and pointers from the earlier call must not stay in
        // front of the new ones.
        stores.clear();
        for (SQLValueStore& value : values) stores.push_back(&value);
        statement = std::make_unique<SQLRSDb2Stmt>(db2_session_of(session()));
        statement->Prepare(text);
        statement->BindColumns(columns, stores);
        statement->Exec();
        // Only the fetch is guarded: an error in preparing or executing is not an expected answer
        // and fails the case.
        try {
            EXPECT_EQ(statement->Fetch(), 1);
        } catch (const SQLException& refused) {
            EXPECT_EQ(refused.GetNativeError(), 205);
            return refused.what();
        }
        return "fetched";
    }

    std::vector<ColumnDescriptor> columns;
    std::vector<SQLValueStore> values;
    std::vector<SQLValueStore*> stores;
    std::unique_ptr<SQLRSDb2Stmt> statement;
};

TEST_F(FetchedRow, ATimestampBeyondTheSecondsOfTheRuntimeIsOutOfRange) {
    connect();
    const std::vector<ColumnDescriptor> timestamp{ColumnDescriptor("", QUARL_TIMESTAMP, kColumnNullable)};
    // The runtime counts seconds from 1970 in 32 bits. One second before 1970 would be -1, and
    // 03:14:07 on 19 January 2038 is 2147483647, the last that fits; the second after it is
    // refused. The message writes the parts without leading zeros.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT TIMESTAMP('1969-12-31 23:59:59') FROM (VALUES(0)) d",
         "Timestamp '1969/12/31 23:59:59' is out of range"},
        {"SELECT TIMESTAMP('2038-01-19 03:14:08') FROM (VALUES(0)) d", "Timestamp '2038/1/19 3:14:8' is out of range"},
        {"SELECT TIMESTAMP('2038-01-19 03:14:07') FROM (VALUES(0)) d", "fetched"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(fetch(text, timestamp), expected) << text;
    // The fitting timestamp is the last case, so its value is the one still in the store.
    EXPECT_EQ(values[0].GetTimestamp(), 2147483647);
}

TEST_F(FetchedRow, IsTracedAsTheValuesAReplayExpects) {
    // The trace gets a name without a directory, so it is written to the current one, which has to
    // be the log directory read below.
    std::filesystem::current_path(environment.path("log"));
    connect("db2_trace:1\ndb2_trace_name:trace.cpp\n");
    EXPECT_EQ(fetch("SELECT CAST(5 AS INTEGER), CAST(NULL AS INTEGER), CAST('abc' AS VARCHAR(3)) FROM (VALUES(0)) d",
                    {ColumnDescriptor("", QUARL_INTEGER, kColumnNullable),
                     ColumnDescriptor("", QUARL_INTEGER, kColumnNullable),
                     ColumnDescriptor("", QUARL_STRING, 3, false, kLengthVariable, kColumnNullable, 1)}),
              "fetched");
    EXPECT_EQ(values[0].GetInteger(), 5);
    EXPECT_TRUE(values[1].IsNull());
    // The statement goes before the session it was made for, and the detach before the reading, so
    // that the trace is finished.
    statement.reset();
    dbs_detach_server();
    // One term for each column in its order. A null is N() whatever its type, and the text stands
    // without filling blanks.
    EXPECT_THAT(environment.read("log/trace.cpp"), HasSubstr("m_expect = I(5)+N()+S(\"abc\");"));
}

TEST_F(NativeStatement, AnIntervalOfSecondsBeyondThirtyTwoBitsIsRefused) {
    // Reuses the fixture's first parameter and column under another type; the other four still get
    // ordinary values, so only the interval can be refused.
    owned[0]->SetType(QUARL_INTERVAL_SECONDS, 0, 1);
    columns[0] = ColumnDescriptor("", QUARL_INTERVAL_SECONDS, kColumnNullable);
    set(1, "x", 1, 0, 0);
    parameters[0]->GetValueStore().SetIntervalSeconds(3000000000);
    statement->BindParameters(parameters);
    statement->BindColumns(columns, stores);
    try {
        statement->Exec();
        ADD_FAILURE() << "executed";
    } catch (const SQLException& refused) {
        EXPECT_EQ(refused.GetNativeError(), 205);
        // 3000000000 fits the 64-bit value of the store but not the 32 bits of the binding. It
        // must be refused with its full value in the message, not cut to fit.
        EXPECT_STREQ(refused.what(), "Interval value 3000000000 not in valid range -2147483648 - 2147483647");
    }
}

/// The statement in the Unicode store, where a text travels as UTF-16.
class UnicodeStatement : public Db2Test {
protected:
    UnicodeStatement() : Db2Test(Store::kUnicode) {}
};

TEST_F(UnicodeStatement, AShorterTextFitsItsBindingAndALongerOneAsksForANewPreparation) {
    // The statement's parameter is declared for three characters, as a host variable of that length declares it;
    // its values are shorter or longer than that.
    connect();
    SQLParameter parameter;
    parameter.SetType(QUARL_STRING, 3, 1);
    std::vector<SQLParameter*> parameters{&parameter};
    std::vector<ColumnDescriptor> columns{
        ColumnDescriptor("", QUARL_STRING, 4, false, kLengthVariable, kColumnNullable, 1)};
    SQLValueStore value;
    std::vector<SQLValueStore*> stores{&value};
    // Declared after the parameter, the columns and the stores, so it is destroyed before the
    // objects that it is bound to.
    SQLRSDb2Stmt statement(db2_session_of(session()));
    statement.Prepare("SELECT CAST(? AS VARGRAPHIC(4)) FROM (VALUES(0)) d");
    statement.BindColumns(columns, stores);
    // As the native fetch runs it: a request for a new preparation is answered by one more try.
    const auto run = [&](const std::string& text) {
        parameter.GetValueStore().SetString(text);
        statement.BindParameters(parameters);
        try {
            statement.Exec();
        } catch (const SQLExReprepareRequested&) {
            // Binding again makes room for the text now in the parameter. A second request for
            // preparation is not caught and would fail the case.
            statement.BindParameters(parameters);
            statement.Exec();
        }
        EXPECT_EQ(statement.Fetch(), 1) << environment.logs();
        statement.Close();
        // Cuts the blanks off a copy; the store keeps its bytes.
        return std::string(value.GetBytes()).erase(value.GetBytes().find_last_not_of(' ') + 1);
    };
    // Three characters are exactly the declared length, six bytes once widened, so a place counted
    // in bytes and not in code units would be too small.
    EXPECT_EQ(run("abc"), "abc") << "each character widened to one code unit";
    EXPECT_EQ(run("ab"), "ab");
    EXPECT_EQ(run("abcd"), "abcd");
    // The shortest text follows the longest: anything left of "abcd" in the buffers would show up
    // here.
    EXPECT_EQ(run("a"), "a");
}

TEST_F(FetchedRow, ARawValueShorterThanItsBindingFitsIt) {
    connect();
    SQLParameter parameter;
    parameter.SetType(QUARL_RAW, 16, 1);
    std::vector<SQLParameter*> parameters{&parameter};
    columns = {ColumnDescriptor("", QUARL_INTEGER, kColumnNullable)};
    values.assign(1, SQLValueStore());
    stores = {&values[0]};
    statement = std::make_unique<SQLRSDb2Stmt>(db2_session_of(session()));
    // The database counts the bytes it received, so a value filled up to the length of its binding
    // would be found out.
    statement->Prepare("SELECT CAST(LENGTH(?) AS INTEGER) FROM (VALUES(0)) d");
    statement->BindColumns(columns, stores);
    const auto length_of = [&](const std::string& bytes) {
        parameter.GetValueStore().SetRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
        statement->BindParameters(parameters);
        try {
            statement->Exec();
        } catch (const SQLExReprepareRequested&) {
            // The same single retry as for the texts: bind for the present value and execute once
            // more.
            statement->BindParameters(parameters);
            statement->Exec();
        }
        EXPECT_EQ(statement->Fetch(), 1) << environment.logs();
        statement->Close();
        return values[0].GetInteger();
    };
    EXPECT_EQ(length_of(std::string(16, 'r')), 16);
    // Eight bytes in a parameter declared with 16, straight after a value that filled it: the
    // answer must be 8, neither 16 nor a refusal.
    EXPECT_EQ(length_of(std::string(8, 's')), 8);
}

}  // namespace
}  // namespace tarv::driver::test
