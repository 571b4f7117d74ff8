/*
 * Tests SQLRSNatFetch, a row source that reads a table through a database statement of its own,
 * mostly by comparing its rows with those that SQLRSQDBFetch reads from the same table. A test
 * loads a description, creates and fills the table and commits; open() then takes a fetch through
 * Prepare, Attach and Exec, and rows() drains it into text that can be compared. Filters, sorts
 * and projections are pushed before Prepare, because they change the statement text. The statement
 * maker, the statement factory and the trace level are shared by the whole process, so they are
 * set for one test and reset after it.
 */
#include "driver/agent/native_fetch.h"

#include "db/common/row_action.h"
#include "driver/agent/qdb_fetch.h"
#include "driver/agent/tree_builder.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/db2/db2_test.h"
#include "driver/db2/native_statement.h"
#include "driver/db2/statement_factory.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/rows/languages.h"
#include "driver/framework/rows/row_actions.h"
#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/prepare_info.h"
#include "sql/support/sql_settings.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

using namespace std::string_literals;

// The type of the argument decides the number of bytes: an int16_t 42 gives 00 2A, a plain int
// gives four bytes. A caller therefore casts to the width of its column.
template <class T>
std::string big_endian(T value) {
    std::string bytes;
    ByteWriter(bytes).write<T>(value);
    return bytes;
}

/// A table of the plain column types, read through the native fetch and, as the yardstick, through the QDB fetch.
class NativeFetch : public Db2Test {
protected:
    // The store is fixed at construction; the parameterized suite below passes each store in turn.
    explicit NativeFetch(Store store = Store::kClassic) : Db2Test(store) {}

    // Installed for each test and cleared in TearDown, so no later suite finds the maker still
    // set.
    void SetUp() override { sql_nat_set_statement_maker(db2_make_native_statement); }
    void TearDown() override { sql_nat_set_statement_maker(nullptr); }

    // Further columns go behind the plain ones, so the order of the plain columns stays the same.
    static TableDescription plain_types(std::vector<ColumnSpec> more = {}) {
        std::vector<ColumnSpec> columns{kKey,
                                        {"byte", QDM_CHAR},
                                        {"short", QDM_SHORT},
                                        {"double", QDM_DOUBLE},
                                        {"date", QDM_DATE},
                                        {"time", QDM_TIME},
                                        {"string", QDM_STRING, 6},
                                        {"raw", QDM_RAW, 3},
                                        {"text", QDM_MBSTRING, 8}};
        columns.insert(columns.end(), more.begin(), more.end());
        return describe("tcnat001", columns);
    }

    // Works on a copy of the row and returns it, so the caller has to assign the result. Texts are
    // filled up with blanks, other types with zero bytes; a number must therefore come in at full
    // column width, or the filling would alter its value.
    static std::string with(const dbs_dd& dd, std::string row, std::string_view name, std::string_view value) {
        const dbs_column& column = *dbs_dd_find_column(dd, name);
        const size_t size = dbs_col_size(column);
        return row.replace(column.offset, size, padded(value, size, is_text(column.type) ? ' ' : '\0'));
    }

    // Values follow from the key so that a mixed-up row or column shows: key 3 gives short -3,
    // double 0.75 and texts s3 and t3. A failed ASSERT leaves only this function, and the calling
    // test goes on.
    void fill(int32_t rows) {
        const dbs_dd& dd = load(plain_types());
        ASSERT_EQ(act(dd, T_CRTBL).retval, 0) << environment.logs();
        ASSERT_EQ(end(D_COMMIT), 0);
        dbs_table& table = table_of(dd);
        for (int32_t key = 1; key <= rows; ++key) {
            std::string row = row_of(dd, {key});
            row = with(dd, row, "byte", std::string(1, static_cast<char>(key)));
            row = with(dd, row, "short", big_endian<int16_t>(static_cast<int16_t>(-key)));
            const double quarter = key / 4.0;
            // Unlike the integers, the double is stored in the byte order of the machine.
            row = with(dd, row, "double", std::string(reinterpret_cast<const char*>(&quarter), sizeof quarter));
            // Key 2 gets date 0 where the others get 730001 and 730003, so the comparison includes
            // a zero date.
            row = with(dd, row, "date", big_endian(key == 2 ? 0 : 730000 + key));
            row = with(dd, row, "time", big_endian(1'700'000'000 + key));
            row = with(dd, row, "string", "s" + std::to_string(key));
            // The s suffix keeps the zero byte; a plain literal would end in front of it and the
            // raw value would lose its middle byte.
            row = with(dd, row, "raw", "\x01\0"s + static_cast<char>(key));
            row = with(dd, row, "text", "t" + std::to_string(key));
            ASSERT_EQ(insert(table, row), 0) << environment.logs();
        }
        ASSERT_EQ(end(D_COMMIT), 0) << environment.logs();
    }

    // Keeps the static type of the fetch, so a caller can still ask for its statement text. The
    // prepare context ends with this call, while the fetch is read afterwards.
    template <class Fetch>
    std::unique_ptr<Fetch> open(std::unique_ptr<Fetch> fetch) {
        SQLPrepareContext context(0, 1);
        fetch->Prepare(context);
        fetch->Attach(s_id);
        fetch->Exec();
        return fetch;
    }

    // Puts the type number before the value, so equal numbers of different types do not compare
    // equal: the short 42 reads 1:42.
    static std::string text_of(const SQLValueStore& value) {
        // Elements are written by the same function, each followed by a comma, as in [1:1,1:200,].
        if (value.GetType() == QUARL_ARRAY) {
            std::string elements = "[";
            for (int32_t k = 0; k < value.GetCount(); ++k) elements += text_of(value.GetElement(k)) + ",";
            return elements + "]";
        }
        // A null has NULL in place of its type number and still gets the stored value behind it,
        // so two fetches must also agree on what a null store holds.
        std::string text = value.IsNull() ? "NULL" : formatted("%d:", value.GetType());
        switch (value.GetType()) {
            // Six significant digits are enough for the quarters that fill() stores.
            case QUARL_REAL: return text + formatted("%g", value.GetReal());
            case QUARL_TIMESTAMP: return text + std::to_string(value.GetTimestamp());
            case QUARL_STRING:
            case QUARL_RAW: return text + "'" + std::string(value.GetBytes()) + "'";
            case QUARL_ML_STRING:
                // The language stands before the quotes, so the same text in another language
                // counts as different.
                return text + std::string(value.GetLanguage()) + "'" + std::string(value.GetBytes()) + "'";
            default: return text + std::to_string(value.GetInteger());
        }
    }

    /// Every row as the text of its values.
    static std::vector<std::string> rows(SQLRowSource& fetch) {
        // Reads the source to its end, so a second call finds no rows until the source is executed
        // again; tests keep the result when they need it twice.
        std::vector<std::string> rows;
        while (fetch.Fetch() != 0) {
            std::string row;
            for (int32_t i = 0; i < fetch.NumResultCols(); ++i) row += text_of(*fetch.GetValueStoreAddr(i)) + "|";
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(NativeFetch, ReadsWhatTheQdbFetchReads) {
    connect();
    fill(3);
    const auto native = open(std::make_unique<SQLRSNatFetch>("tcnat001", 100));
    const auto qdb = open(std::make_unique<SQLRSQDBFetch>("tcnat001", 100, nullptr));
    ASSERT_EQ(native->NumResultCols(), qdb->NumResultCols());
    const std::vector<std::string> read = rows(*native);
    // Two empty results would compare equal as well, so the number of rows is checked on its own.
    EXPECT_EQ(read.size(), 3u) << environment.logs();
    EXPECT_EQ(read, rows(*qdb));
    EXPECT_EQ(native->Fetch(), 0) << "a fetch after the end";
    EXPECT_EQ(native->GetRSType(), kRSNatFetch);

    // Executed again, and again after a new attach, which prepares a new statement with the same text.
    native->Exec();
    EXPECT_EQ(rows(*native), read);
    native->Close();
    native->Attach(s_id);
    native->Exec();
    EXPECT_EQ(rows(*native), read);
    native->Exec();
    // Skipping 2 of the 3 rows leaves one to read, so skipped rows count as fetched.
    EXPECT_EQ(native->SkipRows(2), 2);
    EXPECT_EQ(rows(*native).size(), 1u);
}

TEST_F(NativeFetch, AsksForNoParametersAndRunsOnItsOwnInstance) {
    connect();
    fill(1);
    SQLRSNatFetch fetch("tcnat001", 100);
    EXPECT_EQ(fetch.IsConstant(0), 1);
    EXPECT_EQ(fetch.IsVariable(0), 0);
    const SQLDatabaseInstance& instance = *fetch.GetDBInstance();
    EXPECT_EQ(instance.GetAttribute1(), 1);
    EXPECT_EQ(instance.GetAttribute2(), 1);
    EXPECT_EQ(instance.GetAttribute3(), 1);
    // The fourth attribute is the sort kind, the one that PushSort compares with the kind asked
    // for.
    EXPECT_EQ(instance.GetAttribute4(), 2);
    // A clone is another object with the same attributes, so the match goes by value and not by
    // address.
    EXPECT_EQ(fetch.OperatesOnThisDBInstance(*instance.Clone()), 1);
    const auto copy = fetch.DoClone(nullptr);
    EXPECT_EQ(static_cast<SQLRSNatFetch&>(*copy).GetSQLText(), fetch.GetSQLText());
    EXPECT_EQ(static_cast<SQLRSNatFetch&>(*copy).GetDBInstance()->GetAttribute4(), 2) << "a copy keeps the sort kind";
    EXPECT_THAT(fetch.GetSQLText(), HasSubstr("FROM " + sql_get_dd("tcnat001", 100)->phys_name + " t0"));
}

TEST_F(NativeFetch, ACopyTakesWhatIsPushedIntoItAlone) {
    connect();
    fill(3);
    // Builds the condition "key oper value" afresh for each call, since PushFilter takes over the
    // one it is given. The key column is looked up by name because its index depends on the
    // schema.
    const auto key_is = [](int oper, int32_t value) {
        const SQLSchemaPtr schema = sql_schema_get_dd("tcnat001", 100);
        const int32_t key = schema->FindColumnIndex(kKey.name);
        pSQLRSSCValueExprList left;
        left.push_back(std::make_unique<SQLRSSCColumnRef>(0, key, schema->GetColumnDescriptor(key)));
        pSQLRSSCValueExprList right;
        right.push_back(std::make_unique<SQLRSSCIntegerConst>(value));
        return std::make_unique<SQLRSSCComparison>(std::move(left), oper, std::move(right));
    };
    SQLRSNatStatementFactory::SetInstance(SQLRSDb2StatementFactory::Instance());
    SQLRSNatFetch fetch("tcnat001", 100);
    SQLSearchCondPtr rest;
    // What the statement cannot take comes back in rest; null means that the whole condition went
    // into the text.
    fetch.PushFilter(key_is(kNatGreater, 1), rest);
    ASSERT_EQ(rest, nullptr) << fetch.GetSQLText();
    const std::string text = fetch.GetSQLText();
    std::unique_ptr<SQLRowSource> copy = fetch.DoClone(nullptr);
    auto& cloned = static_cast<SQLRSNatFetch&>(*copy);
    EXPECT_EQ(cloned.GetSQLText(), text);
    cloned.PushFilter(key_is(kNatLess, 3), rest);
    ASSERT_EQ(rest, nullptr);
    EXPECT_NE(cloned.GetSQLText(), text);
    EXPECT_EQ(fetch.GetSQLText(), text) << "the copy's filter reached the fetch it was copied from";
    // Takes over the source and uses it up, which is why the last check reads a clone of the
    // fetch.
    const auto read = [&](std::unique_ptr<SQLRowSource> source) {
        SQLPrepareContext context(0, 1);
        source->Prepare(context);
        source->Attach(s_id);
        source->Exec();
        return rows(*source).size();
    };
    // Of the keys 1 to 3, the copy keeps those above 1 and below 3, one row; the fetch it came
    // from keeps 2 and 3, two rows.
    EXPECT_EQ(read(std::move(copy)), 1u);
    EXPECT_EQ(read(fetch.DoClone(nullptr)), 2u);
    SQLRSNatStatementFactory::SetInstance(nullptr);
}

TEST_F(NativeFetch, TracesItsStatementAndEachColumnDescriptorOnALineOfItsOwn) {
    connect();
    fill(1);
    SQLRSNatFetch fetch("tcnat001", 100);
    // Tracing is on only around the one call, so the captured text holds nothing of the steps
    // before it.
    tarv::test::set_sql_trace(kSQLTraceCalls);
    testing::internal::CaptureStderr();
    fetch.PrintColumnDescriptors();
    const std::string dump = testing::internal::GetCapturedStderr();
    tarv::test::set_sql_trace(0);
    // No filter was pushed, so nothing stands between the parameters heading and the column
    // descriptors.
    const std::string head = "SQLRSNatFetch(\n   statement: \"" + fetch.GetSQLText() +
                             "\"\n   parameters:\n   column descriptors:\n      ColumnDescriptor(";
    // The bracket closes the prefix of the trace line, so the class name has to follow it
    // directly.
    EXPECT_NE(dump.find("]" + head), std::string::npos) << dump;
    size_t lines = 0;
    // Counts descriptors by their line starts. Going on from at + 1 passes the match just found;
    // without it the loop would not end.
    for (size_t at = dump.find("\n      ColumnDescriptor("); at != std::string::npos;
         at = dump.find("\n      ColumnDescriptor(", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, static_cast<size_t>(fetch.NumResultCols())) << dump;
    EXPECT_TRUE(dump.ends_with(")\n)\n")) << dump;
}

TEST_F(NativeFetch, ALongerParameterPreparesTheStatementAgainAndReadsTheSameRows) {
    connect();
    fill(3);
    SQLRSNatStatementFactory::SetInstance(SQLRSDb2StatementFactory::Instance());
    const SQLSchemaPtr schema = sql_schema_get_dd("tcnat001", 100);
    const int32_t column = schema->FindColumnIndex("string");
    // The condition keeps the address of the parameter, which must therefore outlive the fetch. A
    // later change of its value reaches the next Exec.
    const auto filtered = [&](SQLParameter& parameter) {
        auto fetch = std::make_unique<SQLRSNatFetch>("tcnat001", 100);
        pSQLRSSCValueExprList left;
        left.push_back(std::make_unique<SQLRSSCColumnRef>(0, column, schema->GetColumnDescriptor(column)));
        pSQLRSSCValueExprList right;
        right.push_back(std::make_unique<SQLRSSCParameterRef>(&parameter));
        SQLSearchCondPtr rest;
        fetch->PushFilter(std::make_unique<SQLRSSCComparison>(std::move(left), kNatEqual, std::move(right)), rest);
        EXPECT_EQ(rest, nullptr);
        return open(std::move(fetch));
    };
    SQLParameter grown;
    grown.SetType(QUARL_STRING, 0, 1);
    // One character matches none of s1 to s3, but it fixes the bind variable at length 1, so the
    // two characters of s2 no longer fit.
    grown.GetValueStore().SetString("x");
    const auto fetch = filtered(grown);
    EXPECT_EQ(rows(*fetch).size(), 0u);
    grown.GetValueStore().SetString("s2");
    tarv::test::set_sql_trace(kSQLTraceCalls);
    testing::internal::CaptureStderr();
    // Only Exec is called: it has to notice the new length itself and prepare again, where a bare
    // bind would refuse the value.
    fetch->Exec();
    const std::string traced = testing::internal::GetCapturedStderr();
    tarv::test::set_sql_trace(0);
    EXPECT_THAT(traced, HasSubstr("change in length or type of parameter detected")) << "prepared again";
    const std::vector<std::string> read = rows(*fetch);
    // A parameter that had the two characters from the start gives the rows to compare with.
    SQLParameter fresh;
    fresh.SetType(QUARL_STRING, 0, 1);
    fresh.GetValueStore().SetString("s2");
    EXPECT_EQ(read, rows(*filtered(fresh)));
    EXPECT_EQ(read.size(), 1u) << environment.logs();
    SQLRSNatStatementFactory::SetInstance(nullptr);
}

TEST_F(NativeFetch, TakesASortOfItsOwnKindAndKeepsOneColumnForAProjectionThatReadsNone) {
    connect();
    fill(3);
    SQLRSNatFetch fetch("tcnat001", 100);
    // Column indexes count from 0 and positions in the statement from 1, so column 1 becomes ORDER
    // BY 2; order 1 means descending.
    SQLSortSpecList keys{{.column = 1, .language = -1, .order = 1}};
    int32_t kind = 1;
    // A refused sort leaves both arguments as they were, so the caller can still sort by them.
    EXPECT_EQ(fetch.PushSort(keys, kind), 0) << "the database sorts with kind 2";
    EXPECT_EQ(keys.size(), 1u);
    EXPECT_EQ(kind, 1);
    // Kind 4 is taken as well as 2, but the fetch reports back the kind it delivers, 2 in both
    // cases. An accepted sort empties the list, as nothing is left for the caller to do.
    for (const int32_t asked : {4, 2}) {
        SQLRSNatFetch sorted("tcnat001", 100);
        SQLSortSpecList specification = keys;
        kind = asked;
        EXPECT_EQ(sorted.PushSort(specification, kind), 1) << asked;
        EXPECT_TRUE(specification.empty());
        EXPECT_EQ(kind, 2);
        EXPECT_THAT(sorted.GetSQLText(), HasSubstr(" ORDER BY 2 DESC"));
    }

    SQLRSSCValueExprRefPtrList projection;
    // A function that the database cannot compute, over no column: the projection stays above the fetch.
    projection.push_back(std::make_shared<SQLRSSCMLLangOf>(0));
    int32_t distinct = 0;
    fetch.PushProject(projection, distinct);
    // A statement has to select something, so one column remains even though the projection reads
    // none.
    ASSERT_EQ(fetch.NumResultCols(), 1) << fetch.GetSQLText();
    ASSERT_EQ(projection.size(), 1u);
    // PushProject has rewritten the caller's list: it now refers to column 0 of the fetch, the one
    // that was kept.
    const auto& kept = dynamic_cast<const SQLRSSCColumnRef&>(*projection[0]);
    EXPECT_EQ(kept.GetColumnId(), 0);
    // Dropping the other columns must not change the number of rows.
    EXPECT_EQ(rows(*open(std::unique_ptr<SQLRowSource>(fetch.DoClone(nullptr)))).size(), 3u);
}

TEST_F(NativeFetch, WritesEachPreparedTextToTheDriverLog) {
    connect();
    fill(1);
    const std::string log = environment.path("native.log");
    dbs_settings().dbslog_name = log;
    dbs_settings().dbslog = kDbsLogSql;
    // The log is closed and started again after the settings are changed, so that it is opened
    // under the new name.
    dbs_log_close();
    ASSERT_EQ(dbs_log_start(), 0);
    ASSERT_TRUE(dbs_logging(kDbsLogSql)) << dbs_log_mask;
    const auto fetch = open(std::make_unique<SQLRSNatFetch>("tcnat001", 100));
    EXPECT_EQ(rows(*fetch).size(), 1u);
    // A second execution with nothing changed must not prepare again, and so must not add a line
    // to the log.
    fetch->Exec();
    dbs_log_close();
    const std::string written = environment.read("native.log");
    EXPECT_THAT(written, HasSubstr("\nSQL> " + fetch->GetSQLText())) << environment.logs();
    // The first and the last match are the same only if there is a single one; the check before it
    // rules out that there is none.
    EXPECT_EQ(written.find("SQL> "), written.rfind("SQL> ")) << "prepared once";
}

TEST_F(NativeFetch, RefusesWhatItCannotReadAndLeavesOtherTablesToTheQdbFetch) {
    connect();
    fill(1);
    // No description of this name is loaded, so the constructor itself throws and no fetch comes
    // into being.
    EXPECT_THROW(SQLRSNatFetch("tcnat999", 100), SQLExQDMError);
    SQLRSNatFetch fetch("tcnat001", 100);
    try {
        // An unknown session is refused already when attaching, before any statement runs.
        fetch.Attach(4711);
        ADD_FAILURE() << "attached";
    } catch (const SQLException& refused) {
        EXPECT_EQ(refused.GetNativeError(), 518);
        EXPECT_STREQ(refused.what(), "Invalid session id 4711");
    }
    EXPECT_EQ(sql_agent_native_leaf("tcnat001", 100, nullptr)->GetRSType(), kRSNatFetch);
}

TEST_F(NativeFetch, AnExecutionAfterItsSessionEndedIsRefused) {
    connect();
    fill(1);
    SQLRSNatFetch fetch("tcnat001", 100);
    SQLPrepareContext context(0, 1);
    fetch.Prepare(context);
    fetch.Attach(s_id);
    // Ended only after Attach has accepted the id, so Exec is the first call that can notice.
    ASSERT_EQ(call(DetSessionRequest{s_id}).retval, 0) << "the session closed";
    try {
        fetch.Exec();
        ADD_FAILURE() << "executed";
    } catch (const SQLExQDMError& refused) {
        // Differs from the refusal of an id that was never valid: a QDM error instead of native
        // error 518. The same number is left in dbs_errno.
        EXPECT_EQ(refused.GetNativeError(), E_QDM_NO_SERVER);
    }
    EXPECT_EQ(dbs_errno, E_QDM_NO_SERVER);
    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr(formatted("Illegal session id %d mapped to", s_id)));
    EXPECT_THAT(logs, Not(HasSubstr("Invalid session id"))) << "the one refusal is logged once";
}

TEST_F(NativeFetch, ReadsAnArrayOfOneColumnPerElementAsTheQdbFetchDoes) {
    connect();
    const dbs_dd& dd = load(describe("tcnat002", {kKey, {"array", QDM_SHORT, 0, kColumnArray, 3}}));
    ASSERT_EQ(act(dd, T_CRTBL).retval, 0) << environment.logs();
    ASSERT_EQ(end(D_COMMIT), 0);
    for (int32_t key = 1; key <= 2; ++key) {
        std::string row = row_of(dd, {key});
        const dbs_column& first = *dbs_dd_find_column(dd, "array");
        for (int16_t k = 0; k < 3; ++k) {
            // The elements lie side by side, two bytes each. Key 1 stores 10, 9, 8 and key 2
            // stores 20, 19, 18, so elements in the wrong order would show.
            row.replace(first.offset + 2 * static_cast<size_t>(k), 2,
                        big_endian<int16_t>(static_cast<int16_t>(key * 10 - k)));
        }
        ASSERT_EQ(insert(table_of(dd), row), 0) << environment.logs();
    }
    ASSERT_EQ(end(D_COMMIT), 0) << environment.logs();
    ASSERT_EQ(sql_agent_native_leaf("tcnat002", 100, nullptr)->GetRSType(), kRSNatFetch);
    const auto native = open(std::make_unique<SQLRSNatFetch>("tcnat002", 100));
    const auto qdb = open(std::make_unique<SQLRSQDBFetch>("tcnat002", 100, nullptr));
    std::vector<std::string> read;
    std::vector<std::string> expected;
    // One loop reads both fetches, so their texts are made in the same way; the address of the
    // list tells which fetch is read.
    for (auto* list : {&read, &expected}) {
        SQLRowSource& fetch = list == &read ? static_cast<SQLRowSource&>(*native) : *qdb;
        while (fetch.Fetch() != 0) {
            std::string row;
            for (int32_t i = 0; i < fetch.NumResultCols(); ++i) {
                const SQLValueStore& value = *fetch.GetValueStoreAddr(i);
                if (value.GetType() != QUARL_ARRAY) {
                    // Only values are written, without type numbers, so this comparison does not
                    // cover the types.
                    row += value.IsNull() ? "NULL|" : std::to_string(value.GetInteger()) + "|";
                    continue;
                }
                for (int32_t k = 0; k < value.GetCount(); ++k)
                    row += std::to_string(value.GetElement(k).GetInteger()) + ",";
                row += "|";
            }
            list->push_back(row);
        }
    }
    EXPECT_EQ(read.size(), 2u) << environment.logs();
    EXPECT_EQ(read, expected);
}

/// The columns that the database holds in parts, in both text stores.
class NativeColumns : public NativeFetch, public testing::WithParamInterface<Store> {
protected:
    // GoogleTest sets the parameter before it constructs the fixture, so it can already choose the
    // store here.
    NativeColumns() : NativeFetch(GetParam()) {}
};

TEST_P(NativeColumns, JoinsSplitTextsAndDecodesCompressedArraysAsTheQdbFetchDoes) {
    connect();
    // A Unicode text is split only past 65344 bytes, and the row must stay below 64 KB.
    const bool classic = GetParam() == Store::kClassic;
    // In the Unicode store the note takes 65400 of 65536 bytes and leaves 136 for the rest. 20
    // longs need 80 of them; 100 would need 400.
    const uint8_t longs = classic ? 100 : 20;
    // Compression is decided while the description is built, so the mode is set just for that and
    // changed back at once. The checks below make sure that the columns really came out
    // compressed, continued and split.
    dbs_properties().array_mode = ArrayMode::kAlwaysCompressed;
    const dbs_dd& dd =
        load(describe("tcnat003", {kKey,
                                   {"shorts", QDM_SHORT, 0, kColumnArray, 3},
                                   {"bytes", QDM_CHAR, 0, kColumnArray, 2},
                                   {"longs", QDM_LONG, 0, kColumnArray, longs},
                                   {"note", QDM_MBSTRING, static_cast<uint16_t>(classic ? 600 : 65400)}}));
    dbs_properties().array_mode = ArrayMode::kByElement;
    ASSERT_TRUE(dbs_dd_find_column(dd, "shorts")->has(kColCompressed));
    if (classic) {
        ASSERT_TRUE(dbs_dd_find_column(dd, "longs")->has(kColContinued)) << "a compressed array in parts";
    }
    ASSERT_TRUE(dbs_dd_find_column(dd, "note")->has(kColSplit));
    ASSERT_EQ(act(dd, T_CRTBL).retval, 0) << environment.logs();
    ASSERT_EQ(end(D_COMMIT), 0);
    for (int32_t key = 1; key <= 3; ++key) {
        std::string row = row_of(dd, {key});
        // The shorts 1, -1 and 42 in big-endian order. Rows 2 and 3 keep what row_of puts there.
        if (key == 1) row = with(dd, row, "shorts", "\x00\x01\xFF\xFF\x00\x2A"s);
        // The second byte, C8, is 200 when read unsigned and -56 when read signed.
        row = with(dd, row, "bytes", std::string{static_cast<char>(key), '\xC8'});
        const dbs_column& longs = *dbs_dd_find_column(dd, "longs");
        // Starts at -50 and rises by the key, so row 1 holds -50, -49, -48 and so on, with both
        // signs in each row.
        for (int32_t k = 0; k < 100; ++k)
            row.replace(longs.offset + 4 * static_cast<size_t>(k), 4, big_endian(k * key - 50));
        std::string note;
        // Row 1 gets 300 letters, row 3 gets 590 and row 2 none, so an empty text is read too. The
        // "end" added behind the letters shows whether the tail of a joined text arrives.
        for (size_t k = 0; key != 2 && note.size() < (key == 1 ? 300u : 590u); ++k)
            note += static_cast<char>('a' + k % 26);
        row = with(dd, row, "note", note + (key == 2 ? "" : "end"));
        ASSERT_EQ(insert(table_of(dd), row), 0) << environment.logs();
    }
    ASSERT_EQ(end(D_COMMIT), 0) << environment.logs();
    ASSERT_EQ(sql_agent_native_leaf("tcnat003", 100, nullptr)->GetRSType(), kRSNatFetch);
    const auto native = open(std::make_unique<SQLRSNatFetch>("tcnat003", 100));
    const auto qdb = open(std::make_unique<SQLRSQDBFetch>("tcnat003", 100, nullptr));
    const std::vector<std::string> read = rows(*native);
    ASSERT_EQ(read.size(), 3u) << environment.logs();
    EXPECT_EQ(read, rows(*qdb));
    // Comparing the two fetches would not show a mistake that both make, so a few values are also
    // checked as written.
    EXPECT_THAT(read[0], HasSubstr("[1:1,1:-1,1:42,]")) << "big-endian shorts";
    EXPECT_THAT(read[0], HasSubstr("[1:1,1:200,]")) << "bytes are unsigned";
}

TEST_P(NativeColumns, ReadsEveryLanguageOfAMultiLanguageColumnFromItsShadowTable) {
    connect();
    dbs_table& table =
        create(describe("tcnat004", {kKey, {"desc", QDM_STRING, 6, kColumnMultiLanguage, 3}, {"name", QDM_STRING, 4}}));
    const dbs_column& desc = *dbs_dd_find_column(table.dd, "desc");
    dbs_cursor& cursor = *dbs_find_table(session(), table.dd.name, 100, CursorUse::kUpdate);
    for (int32_t key = 1; key <= 2; ++key) {
        const std::string texts[] = {"one", "een", "eins"};
        std::string row = row_of(table.dd, {key});
        row.replace(dbs_dd_find_column(table.dd, "name")->offset, 4, "abcd");
        // Each language has a slot of 6 text bytes and one language byte behind them: @, A and B
        // for the slots 0, 1 and 2. Key 2 stores one2, een2 and eins2.
        for (int slot = 0; slot < 3; ++slot) {
            const size_t at = static_cast<size_t>(slot_offset(desc, slot));
            row.replace(at, 6, padded(texts[slot] + std::to_string(key), 6));
            row[at + 6] = static_cast<char>('@' + slot);
        }
        std::string action;
        // Three 32-bit words stand in front of the row, which must follow them directly.
        for (const uint32_t word : {1u, static_cast<uint32_t>(kActionInsert), 0u}) {
            ByteWriter(action).write<uint32_t>(word);
        }
        action += row;
        // Nothing else in the test writes the further languages, so this one action has to store
        // them as well as the row.
        ASSERT_EQ(dbs_do_row_action(cursor, action), 0) << environment.logs();
    }
    ASSERT_EQ(end(D_COMMIT), 0);
    ASSERT_EQ(sql_agent_native_leaf("tcnat004", 100, nullptr)->GetRSType(), kRSNatFetch);
    const auto native = open(std::make_unique<SQLRSNatFetch>("tcnat004", 100));
    const auto qdb = open(std::make_unique<SQLRSQDBFetch>("tcnat004", 100, nullptr));
    const std::vector<std::string> read = rows(*native);
    ASSERT_EQ(read.size(), 2u) << environment.logs() << native->GetSQLText();
    EXPECT_EQ(read, rows(*qdb)) << native->GetSQLText();
    EXPECT_THAT(native->GetSQLText(), HasSubstr(" INNER JOIN ")) << "the further languages come from the shadow table";

    // A projection taken into the statement selects the column from a query block of its own.
    auto projected = std::make_unique<SQLRSNatFetch>("tcnat004", 100);
    const SQLSchemaPtr schema = sql_schema_get_dd("tcnat004", 100);
    const int32_t column = schema->FindColumnIndex("desc");
    SQLRSSCValueExprRefPtrList projection;
    projection.push_back(std::make_shared<SQLRSSCColumnRef>(0, column, schema->GetColumnDescriptor(column)));
    int32_t distinct = 0;
    // Pushed before open(), since the projection changes the statement that Prepare works on.
    projected->PushProject(projection, distinct);
    ASSERT_EQ(projected->NumResultCols(), 1) << projected->GetSQLText();
    const std::vector<std::string> only = rows(*open(std::move(projected)));
    ASSERT_EQ(only.size(), read.size()) << environment.logs();
    // The first value of a full row, up to and including its bar, must equal the whole one-column
    // row. Rows are compared by position, so both statements must deliver them in the same order.
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].substr(0, read[i].find('|') + 1), only[i]);
}

// Runs the NativeColumns tests once for each store; the tests of the NativeFetch fixture are not
// repeated by this.
INSTANTIATE_TEST_SUITE_P(Stores, NativeColumns, testing::Values(Store::kClassic, Store::kUnicode));

}  // namespace
}  // namespace tarv::driver::test
