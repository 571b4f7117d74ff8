/*
 * Runs SQLRSQDBFetch against a real database and compares the rows, the generated SQL text, or
 * what the trace and logs show. The fixture fills small tables whose values follow from the key,
 * so expected rows can be worked out by hand. A test offers the fetch parts of a query, such as a
 * filter, sort, projection, grouping, join or union, and reads from the in-out arguments what
 * stays with the engine. After that come Prepare, Attach, Exec and Fetch until it gives 0; after a
 * Close, Attach and Exec open it again. Settings, properties and the trace logger belong to the
 * whole process, so a value changed for one case reaches the cases after it until it is set back.
 */
#include <cfloat>
#include <functional>
#include <optional>

#include "db/common/blob_locator.h"
#include "db/common/row_action.h"
#include "driver/agent/fetch_parameters.h"
#include "driver/agent/qdb_fetch.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/db2/db2_test.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/rows/languages.h"
#include "driver/framework/rows/row_actions.h"
#include "env/streams/stream.h"
#include "env/texts/data_languages.h"
#include "env/trace/trace_log.h"
#include "memory/report.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/indexing.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/expressions/substr.h"
#include "sql/exec/hints.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/union.h"
#include "sql/exec/simplify_info.h"
#include "sql/wire/parameter.h"
#include "support/postgres/direct_connection.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

using namespace std::string_literals;

// The deduced type fixes the number of bytes written: `730000 + key` is an int and gives four. A
// short needs `<int16_t>` spelled out, because arithmetic on shorts gives an int, which would fill
// four bytes instead of two.
template <class T>
std::string big_endian(T value) {
    std::string bytes;
    ByteWriter(bytes).write<T>(value);
    return bytes;
}

// Copies the value in the byte order of the machine. The rows hold float and double this way, in
// contrast to their integers, which go through big_endian.
template <class T>
std::string native(T value) {
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

/// A table of every column type, read through the QDB fetch as the SQL engine reads it.
class QdbFetch : public Db2Test {
protected:
    // The description carries its company number, so one table name can be loaded for several
    // companies, each with a table of its own in the database: ttcqdb001100 for company 100 and
    // ttcqdb001101 for 101.
    static TableDescription every_type(int compnr) {
        TableDescription description = describe("tcqdb001", {kKey,
                                                             {"byte", QDM_CHAR},
                                                             {"short", QDM_SHORT},
                                                             {"float", QDM_FLOAT},
                                                             {"double", QDM_DOUBLE},
                                                             {"date", QDM_DATE},
                                                             {"time", QDM_TIME},
                                                             {"string", QDM_STRING, 6},
                                                             {"raw", QDM_RAW, 3},
                                                             {"text", QDM_MBSTRING, 8},
                                                             {"array", QDM_SHORT, 0, kColumnArray, 3}});
        description.compnr = static_cast<uint16_t>(compnr);
        return description;
    }

    // Works on its own copy of the row and returns it, so calls can be chained. The replaced part
    // and the padded value have the same size, which keeps the offsets of the later columns right.
    // Text is filled up with blanks and other types with zero bytes. The name must exist in the
    // description, as the result of the lookup is dereferenced at once.
    static std::string with(const dbs_dd& dd, std::string row, std::string_view name, std::string_view value) {
        const dbs_column& column = *dbs_dd_find_column(dd, name);
        const size_t size = dbs_col_size(column);
        return row.replace(column.offset, size, padded(value, size, is_text(column.type) ? ' ' : '\0'));
    }

    /// Row `key` of the table of every type; its values follow from the key.
    static std::string row(const dbs_dd& dd, int32_t key) {
        // Row 2, for example, has byte 2, short -2, float 0.2, double 0.5, date 730002, string
        // "s2", text "t2" and the array 1, 2, -3. Expected values throughout the tests are worked
        // out from this rule, above all from the short being the negated key.
        std::string row = row_of(dd, {key});
        row = with(dd, row, "byte", std::string(1, static_cast<char>(key % 256)));
        row = with(dd, row, "short", big_endian<int16_t>(static_cast<int16_t>(-key)));
        row = with(dd, row, "float", native(0.1F * static_cast<float>(key)));
        row = with(dd, row, "double", native(key / 4.0));
        row = with(dd, row, "date", big_endian(730000 + key));
        row = with(dd, row, "time", big_endian(1'700'000'000 + key));
        row = with(dd, row, "string", "s" + std::to_string(key));
        // The `s` suffix keeps the zero byte in the literal; as a plain C string it would end
        // after the first byte. The key's low byte follows as the third, which fills the column's
        // 3 bytes.
        row = with(dd, row, "raw", "\x01\0"s + static_cast<char>(key % 256));
        row = with(dd, row, "text", "t" + std::to_string(key));
        // The three shorts lie one after another and together fill the column's single slot, 6
        // bytes in all. The middle one is the key, so a test can tell from it which row an array
        // came from.
        return with(dd, row, "array",
                    big_endian<int16_t>(1) + big_endian<int16_t>(static_cast<int16_t>(key)) + big_endian<int16_t>(-3));
    }

    // Loads the description, creates the table for the company and inserts the keys from `first`
    // to `first + rows - 1`: fill(101, 10, 2) gives rows 10 and 11. The creation and the rows are
    // committed apart. The rows must be committed before a test reaches them through a
    // DirectConnection, which works outside this session.
    dbs_table& fill(int compnr, int32_t first, int32_t rows) {
        const dbs_dd& dd = load(every_type(compnr));
        EXPECT_EQ(
            call(ExeTblCntrRequest{s_id, dd.name, static_cast<Compnr>(compnr), table_command_word(T_CRTBL), 0}).retval,
            0);
        EXPECT_EQ(end(D_COMMIT), 0);
        // The rows are built from the description of the table as opened, whose offsets are those
        // that the insert goes by.
        dbs_table& table = table_of(dd);
        for (int32_t key = first; key < first + rows; ++key) EXPECT_EQ(insert(table, row(table.dd, key)), 0);
        EXPECT_EQ(end(D_COMMIT), 0) << environment.logs();
        return table;
    }

    // The returned fetch is executed but has read no row yet, so the first Fetch gives the first
    // row. The context serves Prepare alone and ends with this function, while the fetch lives on.
    std::unique_ptr<SQLRSQDBFetch> open(int compnr = 100, const SQLIndexHint* hint = nullptr) {
        auto fetch = std::make_unique<SQLRSQDBFetch>("tcqdb001", compnr, hint);
        SQLPrepareContext context(0, 1);
        fetch->Prepare(context);
        fetch->Attach(s_id);
        fetch->Exec();
        return fetch;
    }

    /// Prepared, attached and executed.
    void started(SQLRowSource& source) {
        SQLPrepareContext context(0, 1);
        source.Prepare(context);
        source.Attach(s_id);
        source.Exec();
    }

    // Gives the position in the schema of company 100. It serves for the tables of other companies
    // too, since every_type gives them the same columns. After a projection or grouping the fetch
    // counts its own result columns, and the tests then read by plain positions.
    static int32_t column(std::string_view name) { return sql_schema_get_dd("tcqdb001", 100)->FindColumnIndex(name); }

    /// A fetch that projects each row's key, the integer `constant` and the row's short, in that order.
    static std::unique_ptr<SQLRSQDBFetch> projected(int compnr, int32_t constant) {
        auto fetch = std::make_unique<SQLRSQDBFetch>("tcqdb001", compnr, nullptr);
        SQLRSSCValueExprRefPtrList list{
            std::make_shared<SQLRSSCColumnRef>(0, column("key"), ColumnDescriptor("", QUARL_INTEGER, 4)),
            std::make_shared<SQLRSSCIntegerConst>(constant),
            std::make_shared<SQLRSSCColumnRef>(0, column("short"), ColumnDescriptor("", QUARL_INTEGER, 4))};
        // An in-out argument: 0 asks for no DISTINCT. The list is in-out as well, as PushProject
        // may replace its expressions by the columns that the fetch will deliver.
        int32_t distinct = 0;
        fetch->PushProject(list, distinct);
        return fetch;
    }

    /// A table of company 100 with a key and a description in three languages, and a row of it for each key, with
    /// its texts in the order of the languages.
    dbs_table& texts_table(const std::vector<std::pair<int32_t, std::vector<std::string>>>& rows) {
        dbs_table& table = create(describe("tcqdb004", {kKey, {"desc", QDM_STRING, 6, kColumnMultiLanguage, 3}}));
        const dbs_column& desc = *dbs_dd_find_column(table.dd, "desc");
        // The row goes in through a cursor opened for update and a row action, because a row here
        // has to carry a text for each language slot together with the byte that marks its
        // language.
        dbs_cursor& cursor = *dbs_find_table(session(), table.dd.name, 100, CursorUse::kUpdate);
        for (const auto& [key, texts] : rows) {
            std::string row = row_of(table.dd, {key});
            for (int slot = 0; slot < 3; ++slot) {
                // Each slot has 6 bytes of text followed by one byte for the language: '@' for
                // slot 0, 'A' for slot 1 and 'B' for slot 2. The text is padded to the full 6, so
                // that the marker lands right behind it.
                const size_t at = static_cast<size_t>(slot_offset(desc, slot));
                row.replace(at, 6, padded(texts[static_cast<size_t>(slot)], 6));
                row[at + 6] = static_cast<char>('@' + slot);  // a text in the slot's own language
            }
            // The action starts with three 32-bit words, the kind of action in the middle, and the
            // row's bytes follow them directly.
            std::string action;
            for (const uint32_t word : {1u, static_cast<uint32_t>(kActionInsert), 0u})
                ByteWriter(action).write<uint32_t>(word);
            action += row;
            EXPECT_EQ(dbs_do_row_action(cursor, action), 0) << environment.logs();
        }
        EXPECT_EQ(end(D_COMMIT), 0);
        return table;
    }

    // Looks the column up by its schema position, so it suits a fetch that still delivers the
    // whole table. The reference leads to the fetch's own store, whose contents the next Fetch
    // replaces; a value that is needed later has to be copied.
    static const SQLValueStore& value(SQLRowSource& fetch, std::string_view name) {
        return *fetch.GetValueStoreAddr(column(name));
    }

    // Reads the source to its end, so a further call gives rows only after another Exec. The rows
    // come in the order of the database, and callers sort them where the order is not settled. The
    // source must deliver the key at its schema position.
    static std::vector<int32_t> keys(SQLRowSource& fetch) {
        std::vector<int32_t> keys;
        while (fetch.Fetch() != 0) keys.push_back(value(fetch, "key").GetInteger());
        return keys;
    }
};

/// Keeps what the SQL trace writes, with the flags of the resources.
class CapturedTrace : public SQLLogger {
public:
    // Constructing the object installs it as the logger of the process and destroying it leaves
    // none, so two of them must not overlap. Text written before the construction is not caught,
    // which lets a test start its capture at the step it is about.
    CapturedTrace() { setSQLLogger(this); }
    ~CapturedTrace() override { setSQLLogger(nullptr); }

    void WriteString(std::string_view text) override { written += text; }
    void WriteInt(int32_t value) override { written += std::to_string(value); }
    void WriteUnsigned(int32_t value) override { written += std::to_string(value); }
    void WriteLong(int32_t value) override { written += std::to_string(value); }
    void WriteDouble(double value) override { written += std::to_string(value); }
    // Writes a fixed word in place of the address, which differs from run to run.
    void WritePointer(const void*) override { written += "pointer"; }

    std::string written;
};

/// A client in the driver's own process, whose statement the mapper names; its sessions are the driver's.
class InProcessStatement : public SQLSessionIdMapper {
public:
    using SQLSessionIdMapper::SQLSessionIdMapper;
    int32_t Map(int32_t session) override { return session; }
};

// Runs a fetch for the in-process statement 4242 while the trace is on, then reads the trace file
// back and looks for the number that the cursor's text record carries.
TEST_F(QdbFetch, NamesTheCursorOfAnInProcessClientByItsStatementForTheStatistics) {
    connect();
    fill(100, 1, 2);
    const std::string trace = environment.path("trace");
    blat_open();
    // Phases with the text: the text record comes at the parse's end, however fast the query; statistics alone
    // give it only with a summary, which a query timed at 0 ms does not write.
    blat_set_selection("log \"" + trace + "\" sql 01300");
    auto fetch = std::make_unique<SQLRSQDBFetch>("tcqdb001", 100, nullptr);
    // The mapper is in place before Prepare, so preparation, attachment and execution all find the
    // client's statement.
    fetch->SetSessionIdMapper(std::make_unique<InProcessStatement>(4242));
    SQLPrepareContext context(0, 1);
    fetch->Prepare(context);
    fetch->Attach(s_id);
    fetch->Exec();
    EXPECT_EQ(keys(*fetch), (std::vector<int32_t>{1, 2}));
    // The fetch goes before the trace is closed, so whatever it still writes at its end falls into
    // the file; the file is read after the close.
    fetch.reset();
    blat_close();

    std::vector<int32_t> queries;
    const StreamPtr file = sopen_path(trace, "r");
    ASSERT_TRUE(file);
    while (const std::optional<TraceRecord> record = blat_read(*file)) {
        ByteReader in(record->data);
        // The type is read only from records of the SQL area, as the test for the area comes first
        // and cuts the condition short. It takes the first two bytes; two more are skipped, and
        // the statement's number is the four bytes after them.
        if (record->area != kTraceSql || in.read<uint16_t>() != 100) continue;  // the cursor's text record
        in.skip(2);
        queries.push_back(in.read<int32_t>());
    }
    EXPECT_EQ(queries, std::vector<int32_t>{4242});
}

// The hook that collects the report captures nothing, so its text has to go to a variable outside
// the test. It is emptied before each report.
std::string memory_report;

TEST_F(QdbFetch, NamesItsPoolForTheNetworkFlagOfItsPreparation) {
    connect();
    fill(100, 1, 1);
    // Prepares a fetch of its own for each call and takes the report while that fetch is still
    // alive, since the name looked for is that of its memory pool. The returned text is a copy,
    // which the next call does not disturb.
    const auto pool_names = [](int32_t prepare_value, int32_t statement, int8_t network) {
        SQLRSQDBFetch fetch("tcqdb001", 100, nullptr);
        SQLPrepareContext context(prepare_value, statement, network);
        fetch.Prepare(context);
        memory_report.clear();
        const ReportHook collect = [](const char* text) { memory_report += text; };
        // Both hooks have to be replaced for the report and put back after it, or later reports of
        // the process would go on filling memory_report.
        const ReportHook before = m_help_hook(collect);
        const ReportHook before_std = m_help_hook_std(collect);
        m_help_ex(0, "here", 1, "pools");
        m_help_hook(before);
        m_help_hook_std(before_std);
        return memory_report;
    };
    EXPECT_THAT(pool_names(0, 7, 1), HasSubstr("qdb:network qid")) << "an agent's statement";
    // The value 16 is passed together with network 0: the pool must go by the third argument of
    // the context and not by the first.
    EXPECT_THAT(pool_names(16, 8, 0), AllOf(HasSubstr("qdb:qid       8"), Not(HasSubstr("qdb:network"))))
        << "prepare value 16 is the parse mode, not the network";
}

// Reads three rows of the widest table and checks type and contents of each column, so a wrong
// offset or width in the row buffer shows as a wrong value in one of the later columns.
TEST_F(QdbFetch, ReadsEveryColumnTypeOfATable) {
    connect();
    fill(100, 1, 3);
    const auto fetch = open();
    ASSERT_EQ(fetch->NumResultCols(), sql_schema_get_dd("tcqdb001", 100)->GetNumCols());
    // The description made by every_type does not name rcd_utc, yet the schema has a column for
    // it, so the fetch must deliver a value there too.
    EXPECT_EQ(fetch->GetColumnDescriptor(column("rcd_utc"))->type, QUARL_TIMESTAMP);
    for (int32_t key = 1; key <= 3; ++key) {
        ASSERT_EQ(fetch->Fetch(), 1) << environment.logs();
        SCOPED_TRACE(key);
        EXPECT_EQ(value(*fetch, "key").GetInteger(), key);
        EXPECT_EQ(value(*fetch, "byte").GetInteger(), key);
        EXPECT_EQ(value(*fetch, "short").GetInteger(), -key);
        EXPECT_EQ(value(*fetch, "float").GetType(), QUARL_REAL);
        // The stored float of row 3 is only close to 0.3; widened as it is, it would differ from
        // the double 3 / 10.0. The exact comparison holds because the conversion rounds it to the
        // digits that a float has.
        EXPECT_EQ(value(*fetch, "float").GetReal(), key / 10.0) << "rounded to the digits of a float";
        EXPECT_EQ(value(*fetch, "double").GetReal(), key / 4.0);
        EXPECT_EQ(value(*fetch, "date").GetType(), QUARL_DATE);
        EXPECT_EQ(value(*fetch, "date").GetDate(), 730000 + key);
        EXPECT_EQ(value(*fetch, "time").GetType(), QUARL_TIMESTAMP);
        EXPECT_EQ(value(*fetch, "time").GetTimestamp(), 1'700'000'000 + key);
        EXPECT_EQ(value(*fetch, "string").GetBytes(), padded("s" + std::to_string(key), 6));
        // Raw bytes come back with the zero byte in the middle and without any padding, as the
        // value fills all 3 bytes.
        EXPECT_EQ(value(*fetch, "raw").GetBytes(), "\x01\0"s + static_cast<char>(key));
        EXPECT_EQ(value(*fetch, "text").GetBytes(), padded("t" + std::to_string(key), 8));
        const SQLValueStore& array = value(*fetch, "array");
        ASSERT_EQ(array.GetType(), QUARL_ARRAY);
        ASSERT_EQ(array.GetCount(), 3);
        EXPECT_EQ(array.GetElement(0).GetInteger(), 1);
        EXPECT_EQ(array.GetElement(1).GetInteger(), key);
        EXPECT_EQ(array.GetElement(2).GetInteger(), -3);
        EXPECT_EQ(value(*fetch, "rcd_utc").GetTimestamp(), 0) << "a table without one reads the first moment of 1970";
    }
    // The end of the rows is told by the return value 0 with dbs_errno still 0; a failed read must
    // not be taken for it. Asking again after the end is allowed and gives 0 once more.
    EXPECT_EQ(fetch->Fetch(), 0);
    EXPECT_EQ(dbs_errno, 0);
    EXPECT_EQ(fetch->Fetch(), 0) << "a fetch after the end";
    fetch->Close();
}

// Row 1 is complete and row 2 has NULLs, read through the same value stores one after the other.
// That shows what a NULL leaves behind in a store which held a value before.
TEST_F(QdbFetch, ReadsNullsAsNullAndKeepsTheValuesBefore) {
    connect();
    fill(100, 1, 2);
    tarv::test::DirectConnection direct;
    for (const char* name : {"t_string", "t_double", "t_array_1"})
        direct.execute("ALTER TABLE ttcqdb001100 ALTER COLUMN "s + name + " DROP NOT NULL");
    // Only the first of the array's three database columns becomes NULL, which is enough to make
    // the whole array NULL for the fetch. The constraints had to go first, or the database would
    // refuse the update.
    direct.execute("UPDATE ttcqdb001100 SET t_string = NULL, t_double = NULL, t_array_1 = NULL WHERE t_key = 2");
    const auto fetch = open();
    ASSERT_EQ(fetch->Fetch(), 1);
    EXPECT_FALSE(value(*fetch, "string").IsNull());
    ASSERT_EQ(fetch->Fetch(), 1);
    EXPECT_TRUE(value(*fetch, "string").IsNullValue());
    // The bytes are still those of row 1, "s1" and its blanks: a NULL sets the mark and writes
    // nothing else. A reader must therefore ask for the mark before using the contents.
    EXPECT_EQ(value(*fetch, "string").GetBytes(), padded("s1", 6)) << "type and contents stay";
    EXPECT_TRUE(value(*fetch, "double").IsNullValue());
    EXPECT_FALSE(value(*fetch, "date").IsNull());
    const SQLValueStore& array = value(*fetch, "array");
    EXPECT_TRUE(array.GetElement(0).IsNull() && array.GetElement(1).IsNull() && array.GetElement(2).IsNull())
        << "a NULL array marks every element";
    // This is row 1's value, since row 2 has a 2 stored in that element. Although its own database
    // column was not NULL, it was not converted.
    EXPECT_EQ(array.GetElement(1).GetInteger(), 1);
}

// The two companies have no key in common, so a fetch that read the wrong table, or both, would
// show it in the keys.
TEST_F(QdbFetch, ReadsTheRowsOfItsOwnCompany) {
    connect();
    fill(100, 1, 3);
    fill(101, 10, 2);
    EXPECT_EQ(keys(*open(100)), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(keys(*open(101)), (std::vector<int32_t>{10, 11}));
}

// Runs one fetch over and over without closing it, then checks skipping, a row limit and a detach.
// The row count is large enough that the rows cannot come in a single small set.
TEST_F(QdbFetch, ReadsTenThousandRowsAgainAndAgainThroughOneCursor) {
    connect("db2_array_insert:1\n");
    fill(100, 1, 10'000);
    const auto fetch = open();
    // A copy of the text, since it is compared with the text after each further execution.
    const std::string sql(fetch->GetSQLText());
    EXPECT_THAT(sql, HasSubstr("FROM tarv.ttcqdb001100 a0"));
    for (int round = 0; round < 2; ++round) {
        int64_t sum = 0;
        int32_t rows = 0;
        while (fetch->Fetch() != 0) {
            ++rows;
            sum += value(*fetch, "key").GetInteger() + value(*fetch, "array").GetElement(1).GetInteger();
        }
        EXPECT_EQ(rows, 10'000);
        // The key and the array's middle element are both the key, so each row adds it twice: 2 *
        // 50,005,000 = 100,010,000. A row lost, repeated or mixed with its neighbour's array would
        // change the sum or the count.
        EXPECT_EQ(sum, 2 * (10'000LL * 10'001 / 2));
        // Starts the next reading, so after the second round the fetch is already executed for the
        // SkipRows below.
        fetch->Exec();
        EXPECT_EQ(fetch->GetSQLText(), sql) << "the cursor stays open";
    }

    EXPECT_EQ(fetch->SkipRows(9'990), 9'990);
    EXPECT_EQ(keys(*fetch).size(), 10u);
    fetch->Exec();
    // Skipping past the end gives the number of rows that were really there, 10,000 of the 20,000
    // asked for, and is no error.
    EXPECT_EQ(fetch->SkipRows(20'000), 10'000);
    EXPECT_EQ(dbs_errno, 0);

    // The limit is set before the Exec that is to obey it. A limit of -1, set further down, lifts
    // it again.
    fetch->SetMaxRows(5);
    fetch->Exec();
    EXPECT_EQ(keys(*fetch).size(), 5u);
    fetch->Break();
    fetch->Close();
    // After the Close the fetch needs a new Attach before it can be executed, but no new Prepare.
    fetch->Attach(s_id);
    fetch->SetMaxRows(-1);
    fetch->Exec();
    EXPECT_EQ(keys(*fetch).size(), 10'000u) << "attached and executed again after a detach";
}

// Provokes an error at three stages, in the constructor, at Attach and at Exec, and checks the
// exception as well as what the trace says about it.
TEST_F(QdbFetch, ReportsWhatItCannotRead) {
    connect("tarv_sql_trace:4\n");
    CapturedTrace trace;
    fill(100, 1, 1);
    // Turns an SQLException into its state and native error, and gives "none" and 0 when nothing
    // is thrown, so a missing error fails the comparison. Exceptions of other types pass through
    // and fail the test.
    const auto native_error = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const SQLException& exception) {
            return std::pair(std::string(exception.GetSQLState()), exception.GetNativeError());
        }
        return std::pair(std::string("none"), 0);
    };
    // The table's description is looked up by the constructor, so an unknown table is reported
    // before there is a fetch to prepare.
    EXPECT_EQ(native_error([] { SQLRSQDBFetch("tcnon001", 100, nullptr); }), std::pair("QP999"s, 513));

    SQLRSQDBFetch fetch("tcqdb001", 100, nullptr);
    SQLPrepareContext context(0, 1);
    fetch.Prepare(context);
    const auto [state, error] = native_error([&] { fetch.Attach(999); });
    EXPECT_EQ(state, "QP999");
    EXPECT_EQ(error, 518);
    EXPECT_THAT(trace.written, HasSubstr("RSFetch::Attach() failed (SessionId=999)\n"));

    // The failed Attach leaves the fetch usable: a second one with the right session succeeds.
    fetch.Attach(s_id);
    // The table disappears behind the fetch's back, after Attach, so that nothing before Exec can
    // notice it. The trace may name either of two places, as the error can come up while the
    // statement is opened or while it runs.
    tarv::test::DirectConnection().execute("DROP TABLE ttcqdb001100");
    EXPECT_NE(native_error([&] { fetch.Exec(); }).second, 0) << "a statement that the database refuses";
    EXPECT_THAT(trace.written, testing::AnyOf(HasSubstr("RSFetch::Attach() failed (dbs_errno="),
                                              HasSubstr("]RSFetch::Exec() failed\n")));
    fetch.Close();
}

// Follows an index hint from the constructor into the query, through a clone, and past hints
// pushed later.
TEST_F(QdbFetch, GivesTheDatabaseItsIndexHint) {
    connect();
    fill(100, 1, 3);
    SQLIndexHint hint;
    hint.count = 1;
    hint.indexes[0] = 1;
    hint.order = SQLIndexHint::kDescending;
    const auto fetch = open(100, &hint);
    const auto& hints = *fetch->GetQuery().hints;
    ASSERT_EQ(hints.index_hints.size(), 1u);
    EXPECT_EQ(hints.index_hints.front().indexes, std::vector<uint8_t>{1});
    EXPECT_EQ(hints.index_hints.front().direction, HintDirection::kDescending);
    // The hint may change how the database finds the rows, but not which rows it gives.
    EXPECT_EQ(keys(*fetch).size(), 3u);

    // The clone must carry the hint itself, since it builds its own query. The cast to a reference
    // throws if the clone is of another class.
    const std::unique_ptr<SQLRowSource> clone = fetch->DoClone(nullptr);
    auto& copied = dynamic_cast<SQLRSQDBFetch&>(*clone);
    EXPECT_EQ(copied.GetQuery().hints->index_hints.front().direction, HintDirection::kDescending);

    // The pushed hints both ask for an array size and switch hints off. The size is taken over,
    // while the switch is not, because it would silence the index hint that the query was made
    // with.
    SQLHints pushed;
    pushed.SetNoHints();
    pushed.SetArrayFetchingSize(7);
    copied.PushHints(&pushed);
    EXPECT_EQ(copied.GetQuery().hints->array_size, 7u);
    EXPECT_FALSE(copied.GetQuery().hints->no_hints) << "an index hint keeps the hints";
}

// Stores one row with three languages and reads the column as an array that has an element per
// language, each with its language code and its text.
TEST_F(QdbFetch, ReadsEveryLanguageOfAMultiLanguageColumn) {
    connect();
    // The plain column after the multi-language one is there on purpose: if the slots were
    // measured wrongly, "abcd" would be read from the wrong bytes.
    dbs_table& table =
        create(describe("tcqdb002", {kKey, {"desc", QDM_STRING, 6, kColumnMultiLanguage, 3}, {"name", QDM_STRING, 4}}));
    const dbs_column& desc = *dbs_dd_find_column(table.dd, "desc");
    const std::string texts[] = {"one", "een", "eins"};
    std::string row = row_of(table.dd, {1});
    row.replace(dbs_dd_find_column(table.dd, "name")->offset, 4, "abcd");
    for (int slot = 0; slot < 3; ++slot) {
        const size_t at = static_cast<size_t>(slot_offset(desc, slot));
        row.replace(at, 6, padded(texts[slot], 6));
        row[at + 6] = static_cast<char>('@' + slot);  // a text in the slot's own language
    }
    std::string action;
    for (const uint32_t word : {1u, static_cast<uint32_t>(kActionInsert), 0u}) ByteWriter(action).write<uint32_t>(word);
    dbs_cursor& cursor = *dbs_find_table(session(), table.dd.name, 100, CursorUse::kUpdate);
    action += row;
    ASSERT_EQ(dbs_do_row_action(cursor, action), 0) << environment.logs();
    ASSERT_EQ(end(D_COMMIT), 0);

    SQLRSQDBFetch fetch("tcqdb002", 100, nullptr);
    SQLPrepareContext context(0, 1);
    fetch.Prepare(context);
    fetch.Attach(s_id);
    fetch.Exec();
    ASSERT_EQ(fetch.Fetch(), 1) << fetch.GetSQLText();
    // The positions come from this table's own schema; the fixture's column() knows tcqdb001
    // alone.
    const SQLSchemaPtr schema = sql_schema_get_dd("tcqdb002", 100);
    const SQLValueStore& value = *fetch.GetValueStoreAddr(schema->FindColumnIndex("desc"));
    ASSERT_EQ(value.GetType(), QUARL_ARRAY);
    ASSERT_EQ(value.GetCount(), 3);
    for (int slot = 0; slot < 3; ++slot) {
        const SQLValueStore& text = value.GetElement(slot);
        EXPECT_EQ(text.GetType(), QUARL_ML_STRING);
        // The element's language is compared with the first five characters of the code that
        // belongs to its slot, so the order of the slots is checked together with the texts.
        EXPECT_EQ(text.GetLanguage(), al_lang_code(slot).substr(0, 5));
        EXPECT_EQ(text.GetBytes(), padded(texts[slot], 6));
    }
    EXPECT_EQ(fetch.GetValueStoreAddr(schema->FindColumnIndex("name"))->GetBytes(), "abcd");
    EXPECT_EQ(fetch.Fetch(), 0);
}

// The row has a key and nothing written for the blob. What the fetch delivers is a locator of
// fixed length that names table, company and column, from which the contents can be found; the
// contents themselves are not read.
TEST_F(QdbFetch, ReadsABlobColumnAsItsLocator) {
    connect();
    dbs_table& table = create(describe("tcqdb003", {kKey, {"notes", QDM_BLOB, BlobLocator::kLength}}));
    ASSERT_EQ(insert(table, row_of(table.dd, {1})), 0) << environment.logs();
    ASSERT_EQ(end(D_COMMIT), 0);
    SQLRSQDBFetch fetch("tcqdb003", 100, nullptr);
    SQLPrepareContext context(0, 1);
    fetch.Prepare(context);
    fetch.Attach(s_id);
    fetch.Exec();
    ASSERT_EQ(fetch.Fetch(), 1) << environment.logs();
    const SQLValueStore& notes = *fetch.GetValueStoreAddr(sql_schema_get_dd("tcqdb003", 100)->FindColumnIndex("notes"));
    EXPECT_EQ(notes.GetType(), QUARL_BLOB);
    // Parsing the bytes as a locator checks their layout as well as their length.
    const BlobLocator locator(notes.GetBytes());
    EXPECT_EQ(notes.GetLength(), static_cast<int32_t>(BlobLocator::kLength));
    EXPECT_EQ(locator.table(), "tcqdb003");
    EXPECT_EQ(locator.compnr(), 100);
    EXPECT_EQ(locator.column(), "notes");
}

/// A condition `column = parameter` in the fetch's query, as the conversion of a pushed filter makes one.
void where_equal(SQLRSQDBFetch& fetch, std::string_view name, SQLParameter& parameter, qps_holder& holder) {
    // Builds the condition by hand, the column on the left and a marker on the right, with its
    // parts made in the fetch's arena. The query must have no condition yet, since `where` is
    // overwritten. The name must be a column of the first table.
    qps_table& table = *fetch.GetQuery().tables.front();
    qps_column& use = *fetch.GetArena().make<qps_column>();
    use.table = &table;
    use.column = dbs_dd_find_column(*table.dd, name);
    qp_operand* column = qp_new_operand(fetch.GetArena(), QpCode::kServerColumn, use);
    qps_bind_var& variable = holder.variable(fetch.GetArena(), nullptr);
    qp_operand* marker = qp_new_operand(fetch.GetArena(), QpCode::kBindVar, variable);
    fetch.GetQuery().where = qp_new_leaf(fetch.GetArena(), {column, marker, QpCode::kEqual});
    // Ties the marker to the parameter itself and not to its present value: a test changes the
    // parameter, and the next Exec sends what it then holds. The parameter must therefore live as
    // long as the fetch is executed.
    fetch.GetFetchParameters().AddParamBind(parameter, variable);
}

// The length of a bound text belongs to its binding. Values of the same length reuse the open
// cursor, while another length closes the cursor and binds anew. The trace shows the difference,
// and the rows must be right either way.
TEST_F(QdbFetch, BindsItsParametersAndRebindsWhenAValueNoLongerFits) {
    connect("tarv_sql_trace:6\n");
    CapturedTrace trace;
    fill(100, 1, 12);
    SQLRSQDBFetch fetch("tcqdb001", 100, nullptr);
    SQLParameter parameter;
    parameter.SetType(QUARL_STRING, 6, 1);
    qps_holder holder;
    holder.assign(qp_value::of(std::string_view("s")));
    where_equal(fetch, "string", parameter, holder);
    EXPECT_EQ(fetch.IsConstant(0), 0);
    SQLPrepareContext context(0, 1);
    fetch.Prepare(context);
    fetch.Attach(s_id);

    // Only the value changes between the calls; the fetch is neither closed nor prepared again by
    // the test.
    const auto read = [&](std::string_view text) {
        parameter.GetValueStore().SetString(text);
        fetch.Exec();
        return keys(fetch);
    };
    // A reference to the variable in use, so its size and shape can be watched across the
    // executions.
    const qps_bind_var& variable = fetch.GetFetchParameters().GetValueBinds().front()->GetVariable();
    EXPECT_EQ(read("s2"), std::vector<int32_t>{2});
    EXPECT_EQ(read("s3"), std::vector<int32_t>{3});
    // Taken after "s2" and "s3", which have two characters each and so left the binding alone. The
    // two changes of length that follow raise it by one each.
    const uint32_t shape = variable.shape;
    EXPECT_THAT(trace.written, HasSubstr("]SQL text: 'SELECT "));
    EXPECT_THAT(trace.written, Not(HasSubstr("Re-bind parameters")));
    EXPECT_EQ(read("s10"), std::vector<int32_t>{10}) << "a longer text re-binds";
    EXPECT_THAT(trace.written, HasSubstr("]Binding results in \"string data right truncation\"\n"));
    EXPECT_THAT(trace.written, HasSubstr("]Close DBS-SQL cursor\n"));
    EXPECT_THAT(trace.written, HasSubstr("]Re-bind parameters\n"));
    // The variable takes the length of "s10", 3, and shrinks to 2 again for "s4": it follows the
    // present value and does not stay at the longest one seen.
    EXPECT_EQ(variable.size(), 3);
    EXPECT_EQ(read("s4"), std::vector<int32_t>{4}) << "and so does a shorter one";
    EXPECT_EQ(variable.size(), 2);
    EXPECT_THAT(trace.written, HasSubstr("]Binding results in \"string data length mismatch\"\n"));
    EXPECT_EQ(variable.shape, shape + 2);
    // No row has this text. The length changes once more, and an empty result is not an error.
    EXPECT_EQ(read("s99"), std::vector<int32_t>{});
}

// Each reading attaches, executes and closes, so the cursor is opened afresh every time while the
// prepared fetch remains. The texts are collected in order to see when a new one was written.
TEST_F(QdbFetch, OpensAgainAfterADetachWithTheTextItWroteUntilWhatTheTextSaysChanges) {
    connect("db2_hints:3\n");
    fill(100, 1, 12);
    SQLRSQDBFetch fetch("tcqdb001", 100, nullptr);
    SQLParameter parameter;
    parameter.SetType(QUARL_STRING, 6, 1);
    qps_holder holder;
    holder.assign(qp_value::of(std::string_view("s")));
    where_equal(fetch, "string", parameter, holder);
    SQLPrepareContext context(0, 1);
    fetch.Prepare(context);

    std::vector<std::string> texts;
    const auto read = [&](std::string_view text, int32_t rows) {
        fetch.Attach(s_id);
        fetch.SetMaxRows(rows);
        parameter.GetValueStore().SetString(text);
        fetch.Exec();
        std::vector<int32_t> found = keys(fetch);
        // The text is fetched before the Close and copied, as it is compared after later openings.
        texts.emplace_back(fetch.GetSQLText());
        fetch.Close();
        return found;
    };
    EXPECT_EQ(read("s2", 5), std::vector<int32_t>{2});
    EXPECT_EQ(read("s3", 5), std::vector<int32_t>{3});
    EXPECT_EQ(read("s10", 5), std::vector<int32_t>{10}) << "a longer text re-binds";
    EXPECT_EQ(read("s4", 5), std::vector<int32_t>{4}) << "and so does a shorter one";
    // The limit is written into the text as a number, so changing it from 5 to 7 calls for a new
    // text. The length of the parameter is not part of the text, which is why the first four
    // readings agree although "s10" is longer.
    EXPECT_EQ(read("s5", 7), std::vector<int32_t>{5});
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_THAT(texts[0], HasSubstr(" FETCH FIRST 5 ROWS ONLY OPTIMIZE FOR 5 ROWS "));
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(texts[i], texts[0]) << i;
    EXPECT_THAT(texts[4], HasSubstr(" FETCH FIRST 7 ROWS ONLY ")) << "another limit";

    fetch.Prepare(context);
    EXPECT_EQ(read("s6", 7), std::vector<int32_t>{6}) << "prepared again";
    // A new Prepare with the same limit leads to the same text as before it.
    EXPECT_EQ(texts.back(), texts[4]);
}

// Opens the same statement twice with the generator's trace switched on. The text could be kept
// from the first opening, but the trace would then lack its second account, so both openings must
// write theirs.
TEST_F(QdbFetch, WritesItsTextAnewAtEachOpenWhileTheGeneratorsTraceIsWritten) {
    connect("dbslog:01400\ndbslog_name:" + environment.path("log/dbs.log") + "\n");
    fill(100, 1, 3);
    const auto fetch = open();
    fetch->Close();
    fetch->Attach(s_id);
    fetch->Exec();
    EXPECT_EQ(keys(*fetch), (std::vector<int32_t>{1, 2, 3}));
    const std::string logs = environment.logs();
    // Counts how often a piece of the log occurs. The search goes on one character after each hit,
    // so that it ends at the last one.
    const auto count = [&](std::string_view line) {
        size_t found = 0;
        for (size_t at = logs.find(line); at != std::string::npos; at = logs.find(line, at + 1)) ++found;
        return found;
    };
    EXPECT_EQ(count("\nInit complex select done."), 2u) << logs;
    EXPECT_EQ(count("\nSQL> SELECT "), 2u) << logs;
}

// Compares the dump of a prepared fetch with the expected wording, first on request and then as
// part of an execution.
TEST_F(QdbFetch, DumpsItsOutputColumnsAndParameters) {
    connect("tarv_sql_trace:4\n");
    fill(100, 1, 1);
    SQLRSQDBFetch fetch("tcqdb001", 100, nullptr);
    SQLParameter parameter;
    parameter.SetType(QUARL_STRING, 6, 1);
    parameter.GetValueStore().SetString("s1");
    qps_holder holder;
    holder.assign(qp_value::of(std::string_view("s")));
    where_equal(fetch, "string", parameter, holder);
    SQLPrepareContext context(0, 1);
    fetch.Prepare(context);
    // The capture starts after Prepare, so the dump is the first thing in it.
    CapturedTrace trace;
    fetch.PrintColumnDescriptors();
    // The logger writes the indentation itself, three blanks a level; what the fetch writes comes in this order.
    EXPECT_THAT(trace.written, HasSubstr("]SQLRSQDBFetch(\nOutput columns:\n0: SQLOutputCol( ColumnDescriptor("));
    // The number in front is the column's position in the fetch, worked out here and not fixed,
    // since it depends on the order of the schema.
    EXPECT_THAT(trace.written, HasSubstr("\n" + std::to_string(column("key")) +
                                         ": SQLOutputCol( ColumnDescriptor(\"\",QUARL_INTEGER,length=0,depth=1) )\n"));
    EXPECT_THAT(trace.written, HasSubstr(" )\nParameters: \nParameters (1):\nParameter("));
    EXPECT_THAT(trace.written, HasSubstr("\nOuter references (0):\nTables (1):\ntcqdb001\n)\n"));

    // Emptied so that the parameters found next can only come from the execution.
    trace.written.clear();
    fetch.Attach(s_id);
    fetch.Exec();
    EXPECT_THAT(trace.written, HasSubstr("Parameters (1):\n")) << "an execution traces its parameters";
    EXPECT_EQ(keys(fetch), std::vector<int32_t>{1});
    fetch.Close();
}

// The nesting level 0 means the query block in which the expression stands. The schema is looked
// up at each call, so the table must be filled before this is used.
SQLValueExprPtr key_column(int32_t nesting = 0) {
    const int32_t key = sql_schema_get_dd("tcqdb001", 100)->FindColumnIndex("key");
    return std::make_unique<SQLRSSCColumnRef>(nesting, key, ColumnDescriptor("", QUARL_INTEGER, 4));
}

// A comparison takes a list on either side; here each holds a single expression. Both are handed
// over, so an expression needed twice has to be made twice.
SQLSearchCondPtr compare(SQLValueExprPtr left, int oper, SQLValueExprPtr right) {
    pSQLRSSCValueExprList lefts, rights;
    lefts.push_back(std::move(left));
    rights.push_back(std::move(right));
    return std::make_unique<SQLRSSCComparison>(std::move(lefts), oper, std::move(rights));
}

SQLSearchCondPtr key_is(int oper, int32_t value) {
    return compare(key_column(), oper, std::make_unique<SQLRSSCIntegerConst>(value));
}

// IN over values goes to the database as one IN over a set of markers, each member bound apart.
TEST_F(QdbFetch, SendsAnInOverValuesAsOneSetOfMarkersBoundApart) {
    connect();
    fill(100, 1, 12);
    SQLParameter chosen;
    chosen.SetType(QUARL_INTEGER, 4, 1);
    chosen.GetValueStore().SetInteger(5);
    pSQLRSSCValueExprList members;
    members.push_back(std::make_unique<SQLRSSCIntegerConst>(3));
    members.push_back(std::make_unique<SQLRSSCParameterRef>(&chosen));
    members.push_back(std::make_unique<SQLRSSCIntegerConst>(9));
    SQLRSQDBFetch fetch("tcqdb001", 100, nullptr);
    SQLSearchCondPtr rest;
    // PushFilter consumes the condition and gives back the source that now stands for the fetch,
    // here the fetch itself. What the database cannot compare would come back in `rest` and would
    // have to be filtered by the engine; null means that nothing is left.
    EXPECT_EQ(fetch.PushFilter(std::make_unique<SQLRSSCInSet>(key_column(), std::move(members)), rest), &fetch);
    EXPECT_EQ(rest, nullptr) << "the database's";
    SQLPrepareContext context(0, 1);
    fetch.Prepare(context);
    fetch.Attach(s_id);
    fetch.Exec();
    // Constants and the parameter alike become markers, so the text does not depend on the values
    // and stays good for the second execution.
    EXPECT_THAT(std::string(fetch.GetSQLText()), testing::ContainsRegex("\\.t_key IN \\(\\?,\\?,\\?\\)"));
    EXPECT_EQ(keys(fetch), (std::vector<int32_t>{3, 5, 9}));
    // The expression refers to the parameter by its address. Its new value is read at the next
    // Exec, without another Prepare, and the members 3 and 9 keep theirs.
    chosen.GetValueStore().SetInteger(7);
    fetch.Exec();
    EXPECT_EQ(keys(fetch), (std::vector<int32_t>{3, 7, 9})) << "the parameter's new value";
    fetch.Close();
}

// Pushes five comparisons in one conjunction, with the column on the left or on the right and with
// integers, dates and timestamps, and expects the database to take them together.
TEST_F(QdbFetch, TakesTheConjunctsOfAFilterThatTheDatabaseCompares) {
    connect();
    fill(100, 1, 12);
    SQLRSQDBFetch fetch("tcqdb001", 100, nullptr);
    const int32_t date = column("date");
    const int32_t time = column("time");
    SQLParameter day;
    day.SetType(QUARL_DATE, 4, 1);
    day.GetValueStore().SetDate(730006);
    pSQLRSSCSearchCondList conjuncts;
    conjuncts.push_back(key_is(kCompGreaterThan, 3));
    // Dates and timestamps are bound as the database's own, constants and parameters alike.
    conjuncts.push_back(compare(std::make_unique<SQLRSSCColumnRef>(0, date, ColumnDescriptor("", QUARL_DATE, 4)),
                                kCompLessThan, std::make_unique<SQLRSSCDateConst>(730009)));
    // Here the constant stands on the left: 1,700,000,005 < time means a key above 5.
    conjuncts.push_back(compare(std::make_unique<SQLRSSCTimestampConst>(1'700'000'005), kCompLessThan,
                                std::make_unique<SQLRSSCColumnRef>(0, time, ColumnDescriptor("", QUARL_TIMESTAMP, 4))));
    conjuncts.push_back(compare(std::make_unique<SQLRSSCColumnRef>(0, date, ColumnDescriptor("", QUARL_DATE, 4)),
                                kCompNotEqual, std::make_unique<SQLRSSCParameterRef>(&day)));
    conjuncts.push_back(key_is(kCompLessThan, 11));
    SQLSearchCondPtr rest;
    EXPECT_EQ(fetch.PushFilter(sql_conjunction(std::move(conjuncts)), rest), &fetch);
    EXPECT_EQ(rest, nullptr) << "every conjunct is the database's";
    SQLPrepareContext context(0, 1);
    fetch.Prepare(context);
    fetch.Attach(s_id);
    fetch.Exec();
    EXPECT_THAT(std::string(fetch.GetSQLText()), HasSubstr(" WHERE "));
    // The key is above 3 and below 11, the date leaves keys below 9 and the time keys above 5, so
    // 6, 7 and 8 remain. The parameter's date 730006 takes out row 6; with 730007 it takes out row
    // 7 and row 6 returns.
    EXPECT_EQ(keys(fetch), (std::vector<int32_t>{7, 8}));
    day.GetValueStore().SetDate(730007);
    fetch.Exec();
    EXPECT_EQ(keys(fetch), (std::vector<int32_t>{6, 8})) << "the parameter's new date";

    SQLRSQDBFetch none("tcqdb001", 100, nullptr);
    // A null condition is allowed: the fetch stays as it is and leaves nothing over.
    EXPECT_EQ(none.PushFilter(nullptr, rest), &none);
    EXPECT_EQ(rest, nullptr);
}

/// Bounds that do not depend on the row are worked out by the engine before each execution; the database then takes
/// what the engine would: nothing from a start beyond the text, with or without a length.
TEST_F(QdbFetch, TakesASubstringAsTheEngineTakesIt) {
    connect();
    fill(100, 1, 12);
    const SQLSchemaPtr schema = sql_schema_get_dd("tcqdb001", 100);
    const auto text_of = [&](const char* name) {
        return std::make_unique<SQLRSSCColumnRef>(0, column(name), schema->GetColumnDescriptor(column(name)));
    };
    const auto number = [](int32_t value) { return std::make_unique<SQLRSSCIntegerConst>(value); };
    // Runs one whole query for each substring, with a new fetch, as a fetch keeps the condition
    // pushed into it.
    const auto keys_where = [&](SQLValueExprPtr substring, const char* equal_to) {
        SQLRSQDBFetch fetch("tcqdb001", 100, nullptr);
        SQLSearchCondPtr rest;
        fetch.PushFilter(compare(std::move(substring), kCompEqual, std::make_unique<SQLRSSCStringConst>(equal_to)),
                         rest);
        EXPECT_EQ(rest, nullptr) << "the database's";
        SQLPrepareContext context(0, 1);
        fetch.Prepare(context);
        fetch.Attach(s_id);
        fetch.Exec();
        std::vector<int32_t> found = keys(fetch);
        fetch.Close();
        return found;
    };
    struct Case {
        const char* column;  // "string" of 6 characters, "text" of up to 8
        int32_t start;
        // Without a value the substring runs to the end of the text.
        std::optional<int32_t> length;
        const char* equal_to;
        std::vector<int32_t> keys;
    };
    // For key 12 the string is "s12" and blanks. One character from position 2 is "1", which rows
    // 1, 10, 11 and 12 share. Start 0 with length 2 covers the places 0 and 1, of which only the
    // second exists, so each row gives "s". Blanks at the end do not count in the comparison: the
    // rest from position 2 equals "12". Start 7 lies beyond the 6 characters and matches nothing.
    const Case cases[] = {
        {"string", 2, 1, "1", {1, 10, 11, 12}},
        {"string", 0, 2, "s", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"string", 2, {}, "12", {12}},
        {"string", 7, {}, "s1", {}},
        {"string", 7, 3, "s1", {}},
        {"text", 2, {}, "1", {1}},
        {"text", 3, {}, "0", {10}},
    };
    for (const Case& c : cases) {
        // The missing length is passed as a null pointer, which is how the expression knows the
        // form with two arguments.
        auto substring =
            std::make_unique<SQLRSSCSubstr>(text_of(c.column), number(c.start), c.length ? number(*c.length) : nullptr);
        EXPECT_EQ(keys_where(std::move(substring), c.equal_to), c.keys)
            << "SUBSTR(" << c.column << ", " << c.start << ", " << c.length.value_or(-1) << ") = '" << c.equal_to
            << "'";
    }
    // A length of the row goes to the database as it is.
    auto by_key = std::make_unique<SQLRSSCSubstr>(text_of("string"), number(1),
                                                  std::make_unique<SQLRSSCDivide>(key_column(), number(2)));
    // The length is 1 for key 2 and, cut to a whole number, for key 3. Key 1 gives no character
    // and key 4 gives two, so neither equals "s".
    EXPECT_EQ(keys_where(std::move(by_key), "s"), (std::vector<int32_t>{2, 3})) << "SUBSTR(string, 1, key / 2) = 's'";
}

/// A subquery's projection of one element of an array reads that element's own database column.
TEST_F(QdbFetch, TakesAnInOverAnArrayElementOfASubquery) {
    connect();
    fill(100, 1, 6);
    const SQLSchemaPtr schema = sql_schema_get_dd("tcqdb001", 100);
    const auto column_of = [&](const char* name) {
        return std::make_unique<SQLRSSCColumnRef>(0, column(name), schema->GetColumnDescriptor(column(name)));
    };
    // tested IN (SELECT array(element) FROM tcqdb001 WHERE key < 4); the array of row k holds 1, k and -3.
    const auto keys_where = [&](const char* tested, int32_t element, bool converts) {
        // The subquery filters keys below 4 and projects one array element. The index counts from
        // 1: element 2 gives the set {1, 2, 3}, element 1 gives {1} and element 3 gives {-3}.
        SQLRSSCValueExprRefPtrList projection;
        projection.push_back(
            std::make_shared<SQLRSSCIndexing>(column_of("array"), std::make_unique<SQLRSSCIntegerConst>(element)));
        auto subquery = std::make_unique<SQLRSProject>(
            std::make_unique<SQLRSFilter>(std::make_unique<SQLRSQDBFetch>("tcqdb001", 100, nullptr),
                                          key_is(kCompLessThan, 4)),
            std::move(projection), 0);
        SQLRSQDBFetch fetch("tcqdb001", 100, nullptr);
        SQLSearchCondPtr rest;
        fetch.PushFilter(std::make_unique<SQLRSSCInSubquery>(column_of(tested), std::move(subquery)), rest);
        EXPECT_EQ(rest == nullptr, converts) << tested << " IN array(" << element << ")";
        // When the condition stays with the engine there is nothing for the fetch to run; the
        // caller has just the check of `converts`.
        if (rest != nullptr) return std::vector<int32_t>{};
        SQLPrepareContext context(0, 1);
        fetch.Prepare(context);
        fetch.Attach(s_id);
        fetch.Exec();
        std::vector<int32_t> found = keys(fetch);
        fetch.Close();
        return found;
    };
    EXPECT_EQ(keys_where("key", 2, true), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(keys_where("key", 1, true), std::vector<int32_t>{1});
    EXPECT_EQ(keys_where("short", 3, true), std::vector<int32_t>{3}) << "short is -key";
    // The array has three elements, so 4 and 0 name no database column. The condition must come
    // back whole, for the engine to deal with the index.
    keys_where("key", 4, false);
    keys_where("key", 0, false);
}

/// EXISTS over a constant left outer join with a filter above: the database takes the rows that the engine takes,
/// whether its references are written in ON or repeated in WHERE.
TEST_F(QdbFetch, TakesAFilterAboveAConstantLeftOuterJoinAsTheEngineDoes) {
    // The order of join and filter matters here: the filter above the join has to drop the row of
    // NULLs as well. Were it taken into the join's condition, the row of NULLs would always remain
    // and EXISTS would hold each time.
    connect();
    fill(100, 1, 6);
    const SQLSchemaPtr schema = sql_schema_get_dd("tcqdb001", 100);
    const int32_t short_column = column("short");
    // key IN (1, 2) AND EXISTS (the row key = `joined` or a row of NULLs, whose short is below `below`).
    const auto keys_where = [&](int32_t joined, int32_t below) {
        // The join has no left input. It gives the rows whose key equals `joined` or, if there are
        // none, one row of NULLs.
        auto join = std::make_unique<SQLRSConstLeftOuterJoin>(
            std::make_unique<SQLRSQDBFetch>("tcqdb001", 100, nullptr),
            compare(std::make_unique<SQLRSSCIntegerConst>(joined), kCompEqual, key_column()));
        auto above = std::make_unique<SQLRSFilter>(
            std::move(join),
            compare(std::make_unique<SQLRSSCColumnRef>(0, short_column, schema->GetColumnDescriptor(short_column)),
                    kCompLessThan, std::make_unique<SQLRSSCIntegerConst>(below)));
        pSQLRSSCSearchCondList conjuncts;
        conjuncts.push_back(key_is(kCompLessThan, 3));
        conjuncts.push_back(std::make_unique<SQLRSSCExists>(std::move(above)));
        SQLRSQDBFetch fetch("tcqdb001", 100, nullptr);
        SQLSearchCondPtr rest;
        fetch.PushFilter(sql_conjunction(std::move(conjuncts)), rest);
        EXPECT_EQ(rest, nullptr) << "the database's";
        SQLPrepareContext context(0, 1);
        fetch.Prepare(context);
        fetch.Attach(s_id);
        fetch.Exec();
        std::vector<int32_t> found = keys(fetch);
        fetch.Close();
        return found;
    };
    // Kept to put the properties back at the end, as they belong to the process and not to this
    // fetch.
    const uint32_t flags = dbs_properties().sql_flags2;
    for (const bool repeated : {false, true}) {
        if (repeated) dbs_properties().sql_flags2 |= kSql2RepeatJoinConditions;
        // The short of row k is -k: row 5 has -5.
        EXPECT_EQ(keys_where(5, -4), (std::vector<int32_t>{1, 2})) << "repeated " << repeated;
        EXPECT_EQ(keys_where(5, -6), std::vector<int32_t>{}) << "the NULL row is filtered too; repeated " << repeated;
        EXPECT_EQ(keys_where(9, 0), std::vector<int32_t>{}) << "no row 9; repeated " << repeated;
    }
    // Without joins of the standard's syntax the references are marked in WHERE, as Oracle's: still joined by AND.
    // This database has no marked references and refuses the text, which the cursor keeps.
    dbs_properties().sql_flags2 = flags & ~kSql2AnsiOuterJoins;
    auto join = std::make_unique<SQLRSConstLeftOuterJoin>(
        std::make_unique<SQLRSQDBFetch>("tcqdb001", 100, nullptr),
        compare(std::make_unique<SQLRSSCIntegerConst>(5), kCompEqual, key_column()));
    SQLRSQDBFetch marked("tcqdb001", 100, nullptr);
    SQLSearchCondPtr rest;
    marked.PushFilter(
        std::make_unique<SQLRSSCExists>(std::make_unique<SQLRSFilter>(std::move(join), key_is(kCompLessThan, 3))),
        rest);
    SQLPrepareContext context(0, 1);
    marked.Prepare(context);
    marked.Attach(s_id);
    // The failure is expected. The text is still there to be read afterwards, and it is what this
    // part checks.
    EXPECT_ANY_THROW(marked.Exec());
    EXPECT_THAT(std::string(marked.GetSQLText()),
                HasSubstr("WHERE a1.t_key < CAST(? AS INTEGER)  AND a1.t_key (+) = "));
    dbs_properties().sql_flags2 = flags;
}

// Offers a sort along with the order in which the result is wanted. The fetch takes it if the
// database's own order will do, writes that order back and empties the list; otherwise it returns
// 0.
TEST_F(QdbFetch, TakesASortInTheDatabasesOrderOrInAnyOrder) {
    connect();
    fill(100, 1, 5);
    SQLRSQDBFetch fetch("tcqdb001", 100, nullptr);
    // The number of the order in which the database of this test sorts, so the test does not
    // depend on which one that is.
    const int32_t own = fetch.GetDBInstance()->GetAttribute4();
    SQLSortSpecList array{{column("array"), -1, 0}};
    int32_t order = 4;
    EXPECT_EQ(fetch.PushSort(array, order), 0) << "an array is ordered by the engine";
    SQLSortSpecList keyed{{column("key"), -1, 1}};
    // Picks a number that differs from the database's own, 2 if that is 1 and otherwise 1. Sorting
    // by the database would then give the wrong order, so the fetch has to refuse.
    order = own == 1 ? 2 : 1;
    EXPECT_EQ(fetch.PushSort(keyed, order), 0) << "another order than the database's";
    order = 4;
    // The value 4 accepts whatever order the database has, and `order` afterwards tells which one
    // it was. The list is emptied because nothing is left for the engine to sort.
    EXPECT_EQ(fetch.PushSort(keyed, order), 1);
    EXPECT_EQ(order, own);
    EXPECT_TRUE(keyed.empty());
    SQLSortSpecList again{{column("key"), -1, 0}};
    order = 4;
    // A second sort would replace the first one, so it is left to the engine.
    EXPECT_EQ(fetch.PushSort(again, order), 0) << "one sort only";
    SQLPrepareContext context(0, 1);
    fetch.Prepare(context);
    fetch.Attach(s_id);
    fetch.Exec();
    EXPECT_THAT(std::string(fetch.GetSQLText()), HasSubstr(" ORDER BY 8 DESC"));
    EXPECT_EQ(keys(fetch), (std::vector<int32_t>{5, 4, 3, 2, 1}));
}

// The sort comes first and the projection of the key alone second. The database can sort only by
// what the query still has, so the short stays in the select list behind the key, and the caller
// learns of it from the longer list.
TEST_F(QdbFetch, KeepsTheColumnsOfItsSortInAProjectionThatDropsThem) {
    connect();
    fill(100, 1, 4);
    SQLRSQDBFetch fetch("tcqdb001", 100, nullptr);
    SQLSortSpecList by_short{{column("short"), -1, 0}};
    int32_t order = 4;
    ASSERT_EQ(fetch.PushSort(by_short, order), 1);
    SQLRSSCValueExprRefPtrList list{
        std::make_shared<SQLRSSCColumnRef>(0, column("key"), ColumnDescriptor("", QUARL_INTEGER, 4))};
    int32_t distinct = 1;
    fetch.PushProject(list, distinct);
    // With the short added, DISTINCT in the database would compare pairs of key and short. It is
    // therefore handed back for the engine, which can apply it to the key alone.
    EXPECT_EQ(distinct, 0) << "a DISTINCT of the key alone is not one of the key and the short";
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(static_cast<const SQLRSSCColumnRef&>(*list[1]).GetColumnId(), column("short"));
    started(fetch);
    std::vector<int32_t> keys;
    while (fetch.Fetch() != 0) keys.push_back(fetch.GetValueStoreAddr(0)->GetInteger());
    EXPECT_EQ(keys, (std::vector<int32_t>{4, 3, 2, 1})) << "in the order of the short, the negated key";
}

// Company 100 has the keys 1 to 5 and company 101 the keys 3 to 7, so 3, 4 and 5 match. Optimising
// the join should leave one fetch that reads both tables, where the database joins as the engine
// would.
TEST_F(QdbFetch, MergesTheInputsOfAJoinIntoOneQueryOverBothTables) {
    connect();
    fill(100, 1, 5);
    fill(101, 3, 5);
    const int32_t key = column("key");
    // In a joined row the right input's columns follow those of the left, so its key stands at
    // `columns + key`.
    const int32_t columns = sql_schema_get_dd("tcqdb001", 100)->GetNumCols();
    const auto join = [&](int32_t type, SQLSearchCondPtr condition) {
        auto tree = std::make_unique<SQLRSJoin>(type, std::make_unique<SQLRSQDBFetch>("tcqdb001", 100, nullptr),
                                                std::make_unique<SQLRSQDBFetch>("tcqdb001", 101, nullptr),
                                                std::move(condition));
        // The result takes the place of the tree, and may be another object or the tree itself.
        // The old pointer is released right afterwards, so that the tree is not destroyed a second
        // time.
        std::unique_ptr<SQLRowSource> optimised(tree->Optimize(nullptr, nullptr));
        (void)tree.release();
        return optimised;
    };
    const auto keys_of = [&](SQLRowSource& tree) {
        SQLPrepareContext context(0, 1);
        tree.Prepare(context);
        tree.Attach(s_id);
        tree.Exec();
        std::vector<std::pair<int32_t, int32_t>> rows;
        while (tree.Fetch() != 0) {
            const SQLValueStore& right = *tree.GetValueStoreAddr(columns + key);
            // Shows a NULL key as -1, which no row has, so rows without a partner can be compared
            // like the others. The mark must be tested first, because a store with a NULL may
            // still hold an older number.
            rows.emplace_back(tree.GetValueStoreAddr(key)->GetInteger(), right.IsNullValue() ? -1 : right.GetInteger());
        }
        // The query has no sort, so the rows are put in order here before they are compared.
        std::ranges::sort(rows);
        return rows;
    };
    const auto keys_equal = [&] {
        return compare(std::make_unique<SQLRSSCColumnRef>(0, key, ColumnDescriptor("", QUARL_INTEGER, 4)), kCompEqual,
                       std::make_unique<SQLRSSCColumnRef>(0, columns + key, ColumnDescriptor("", QUARL_INTEGER, 4)));
    };
    using Rows = std::vector<std::pair<int32_t, int32_t>>;

    std::unique_ptr<SQLRowSource> inner = join(kJoinInner, keys_equal());
    ASSERT_EQ(inner->GetRSType(), kRSQDBFetch) << "one fetch reads both tables";
    EXPECT_EQ(keys_of(*inner), (Rows{{3, 3}, {4, 4}, {5, 5}}));
    EXPECT_THAT(std::string(static_cast<SQLRSQDBFetch&>(*inner).GetSQLText()), HasSubstr("ttcqdb001101"));

    std::unique_ptr<SQLRowSource> outer = join(kJoinLeftOuter, keys_equal());
    ASSERT_EQ(outer->GetRSType(), kRSQDBFetch);
    EXPECT_EQ(keys_of(*outer), (Rows{{1, -1}, {2, -1}, {3, 3}, {4, 4}, {5, 5}}));
    SQLRSGroupColList no_columns;
    SQLRSGroupSpecList count(1);
    count.front().kind = SQLRSGroupSpec::kCountStar;
    // Starts at 1, so the 0 expected below must have been written by the refusal.
    int32_t grouped = 1;
    outer->PushGroup(no_columns, count, grouped);
    EXPECT_EQ(grouped, 0) << "the database counts the values of an outer join's missing row";

    // An outer join on other than equal columns stays in the engine, and is not offered to the fetches again.
    std::unique_ptr<SQLRowSource> kept =
        join(kJoinLeftOuter,
             compare(std::make_unique<SQLRSSCColumnRef>(0, key, ColumnDescriptor("", QUARL_INTEGER, 4)), kCompLessThan,
                     std::make_unique<SQLRSSCColumnRef>(0, columns + key, ColumnDescriptor("", QUARL_INTEGER, 4))));
    EXPECT_NE(kept->GetRSType(), kRSQDBFetch);
    const Rows less = keys_of(*kept);
    // Keys below the right-hand key: 1 and 2 have five partners each, 3 has four, 4 has three and
    // 5 has two, which makes 19. Each left row finds a partner, so no row with a NULL is added.
    EXPECT_EQ(less.size(), 19U) << testing::PrintToString(less);
}

// First a grouping that the database must not take, then one that it takes together with a
// condition on the result, and last a second grouping on top.
TEST_F(QdbFetch, TakesAGroupingOfColumnsAndAFilterAboveItAsHaving) {
    connect();
    fill(100, 1, 6);
    const int32_t key = column("key");
    // Sets an expression only for a set function; COUNT(*) reads no column, and the column number
    // given with it is not used by these checks.
    const auto spec = [&](SQLRSGroupSpec::Kind kind, SQLRSGroupSpec::SetFunction function, int32_t of) {
        SQLRSGroupSpec made;
        made.kind = kind;
        made.setFunction = function;
        made.columnId = of;
        if (kind == SQLRSGroupSpec::kSetFunction)
            made.expression = std::make_shared<SQLRSSCColumnRef>(0, of, ColumnDescriptor("", QUARL_INTEGER, 4));
        return made;
    };
    SQLRSQDBFetch refused("tcqdb001", 100, nullptr);
    SQLRSGroupColList none;
    SQLRSGroupSpecList text{spec(SQLRSGroupSpec::kSetFunction, SQLRSGroupSpec::kMin, column("string"))};
    int32_t ok = 1;
    EXPECT_EQ(refused.PushGroup(none, text, ok), &refused);
    // A refusal leaves both the list and the fetch's columns as they were, so the engine can group
    // over the same fetch.
    EXPECT_EQ(ok, 0) << "texts are ordered by the engine's rule";
    EXPECT_EQ(text.size(), 1U);
    EXPECT_EQ(refused.NumResultCols(), sql_schema_get_dd("tcqdb001", 100)->GetNumCols());

    SQLRSQDBFetch fetch("tcqdb001", 100, nullptr);
    SQLRSGroupSpecList specifications{spec(SQLRSGroupSpec::kCountStar, SQLRSGroupSpec::kMin, 0),
                                      spec(SQLRSGroupSpec::kSetFunction, SQLRSGroupSpec::kMax, key),
                                      spec(SQLRSGroupSpec::kSetFunction, SQLRSGroupSpec::kAvg, key)};
    // Without grouping columns the whole table is one group and the result one row: the count, the
    // highest key and the average.
    EXPECT_EQ(fetch.PushGroup(none, specifications, ok), &fetch);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(fetch.NumResultCols(), 3);
    // A filter pushed after the grouping counts the columns of the grouped row, where position 1
    // is the maximum and not a column of the table.
    SQLSearchCondPtr rest;
    // MAX(key) > 2 over the grouped row.
    fetch.PushFilter(compare(std::make_unique<SQLRSSCColumnRef>(0, 1, ColumnDescriptor("", QUARL_INTEGER, 4)),
                             kCompGreaterThan, std::make_unique<SQLRSSCIntegerConst>(2)),
                     rest);
    EXPECT_EQ(rest, nullptr);
    SQLPrepareContext context(0, 1);
    fetch.Prepare(context);
    fetch.Attach(s_id);
    fetch.Exec();
    EXPECT_THAT(std::string(fetch.GetSQLText()), HasSubstr(" HAVING "));
    ASSERT_EQ(fetch.Fetch(), 1);
    // Six rows with the keys 1 to 6: the count and the maximum are both 6, and the average is 21 /
    // 6 = 3.5, which an integer result would have cut.
    EXPECT_EQ(fetch.GetValueStoreAddr(0)->GetInteger(), 6);
    EXPECT_EQ(fetch.GetValueStoreAddr(1)->GetInteger(), 6);
    EXPECT_DOUBLE_EQ(fetch.GetValueStoreAddr(2)->GetReal(), 3.5) << "the average of integers is a real";
    EXPECT_EQ(fetch.Fetch(), 0);
    int32_t again = 1;
    SQLRSGroupSpecList second{spec(SQLRSGroupSpec::kCountStar, SQLRSGroupSpec::kMin, 0)};
    fetch.PushGroup(none, second, again);
    // The first grouping has become the query of this fetch. Another one over its result is left
    // to the engine.
    EXPECT_EQ(again, 0) << "one grouping only";
}

// Covers what the fetch does with a select list: it takes columns and constants as they are, and
// for an expression that it leaves to the engine it delivers the columns which that expression
// reads. The list handed in is rewritten to say what the fetch now gives.
TEST_F(QdbFetch, TakesAProjectionOfColumnsAndConstantsAndDeliversTheColumnsOfOtherExpressions) {
    connect();
    fill(100, 1, 4);
    const int32_t key = column("key");
    const int32_t shorts = column("short");
    // A select list shares its expressions, while an operand belongs to the expression around it;
    // hence this helper and the one named `owned`.
    const auto reference = [](int32_t column) {
        return std::make_shared<SQLRSSCColumnRef>(0, column, ColumnDescriptor("", QUARL_INTEGER, 4));
    };
    // Reads all result columns as integers, which suits the columns chosen here, and sorts the
    // rows, since the query settles no order.
    const auto run = [&](SQLRSQDBFetch& fetch) {
        SQLPrepareContext context(0, 1);
        fetch.Prepare(context);
        fetch.Attach(s_id);
        fetch.Exec();
        std::vector<std::vector<int32_t>> rows;
        while (fetch.Fetch() != 0) {
            std::vector<int32_t>& row = rows.emplace_back();
            for (int32_t i = 0; i < fetch.NumResultCols(); ++i) row.push_back(fetch.GetValueStoreAddr(i)->GetInteger());
        }
        std::ranges::sort(rows);
        return rows;
    };

    SQLRSQDBFetch distinct("tcqdb001", 100, nullptr);
    SQLRSSCValueExprRefPtrList constant{std::make_shared<SQLRSSCIntegerConst>(7)};
    int32_t unique = 1;
    distinct.PushProject(constant, unique);
    EXPECT_EQ(unique, 1);
    ASSERT_EQ(distinct.NumResultCols(), 1);
    // Four rows with the same constant come back as one, which shows that the database has removed
    // the repeats.
    EXPECT_EQ(run(distinct), (std::vector<std::vector<int32_t>>{{7}})) << "DISTINCT is the database's";
    EXPECT_THAT(std::string(distinct.GetSQLText()), HasSubstr("SELECT DISTINCT "));

    SQLRSQDBFetch none("tcqdb001", 100, nullptr);
    SQLRSSCValueExprRefPtrList empty;
    int32_t all = 0;
    none.PushProject(empty, all);
    // An SQL query needs something to select, so the fetch puts one expression in the empty list.
    // The number of rows is still right, and that is what a reader without columns wants.
    ASSERT_EQ(empty.size(), 1U) << "the select list is never empty";
    EXPECT_EQ(run(none).size(), 4U);

    const auto owned = [](int32_t column) {
        return std::make_unique<SQLRSSCColumnRef>(0, column, ColumnDescriptor("", QUARL_INTEGER, 4));
    };
    const auto columns_of = [](const SQLRSSCValueExprRefPtrList& list) {
        std::vector<int32_t> columns;
        for (const SQLRSSCValueExprRefPtr& expression : list) {
            // The expectation reports a wrong entry without ending the function, so the test is
            // repeated as a condition before the cast.
            EXPECT_TRUE(expression->IsColumnRef());
            if (expression->IsColumnRef())
                columns.push_back(static_cast<const SQLRSSCColumnRef&>(*expression).GetColumnId());
        }
        return columns;
    };
    const int32_t byte = column("byte");
    // The first column that an expression reads takes its place, the others follow the whole list; a column that the
    // list names later is named there again.
    struct Computed {
        const char* what;
        std::function<SQLRSSCValueExprRefPtrList()> list;
        std::vector<int32_t> columns;
    };
    // In "short + key, byte" the short takes the place of the sum, byte keeps its place as the
    // second, and key comes behind them. In "key, key + key" the sum needs nothing that is not
    // there already, so the list shrinks to one column.
    const Computed cases[] = {
        {"short + key, key",
         [&] {
             return SQLRSSCValueExprRefPtrList{std::make_shared<SQLRSSCAdd>(owned(shorts), owned(key)), reference(key)};
         },
         {shorts, key, key}},
        {"short + key, byte",
         [&] {
             return SQLRSSCValueExprRefPtrList{std::make_shared<SQLRSSCAdd>(owned(shorts), owned(key)),
                                               reference(byte)};
         },
         {shorts, byte, key}},
        {"key, short + key",
         [&] {
             return SQLRSSCValueExprRefPtrList{reference(key), std::make_shared<SQLRSSCAdd>(owned(shorts), owned(key))};
         },
         {key, shorts}},
        {"key, key + key",
         [&] {
             return SQLRSSCValueExprRefPtrList{reference(key), std::make_shared<SQLRSSCAdd>(owned(key), owned(key))};
         },
         {key}},
    };
    for (const Computed& test : cases) {
        SQLRSQDBFetch computed("tcqdb001", 100, nullptr);
        SQLRSSCValueExprRefPtrList list = test.list();
        int32_t asked = 0;
        computed.PushProject(list, asked);
        EXPECT_EQ(columns_of(list), test.columns) << test.what;
        EXPECT_EQ(computed.NumResultCols(), static_cast<int32_t>(test.columns.size())) << test.what;
        // With another number of columns the rows could not match, so the case ends with the
        // failure already reported.
        if (computed.NumResultCols() != static_cast<int32_t>(test.columns.size())) continue;
        std::vector<std::vector<int32_t>> expected;
        for (int32_t k = 1; k <= 4; ++k) {
            std::vector<int32_t>& row = expected.emplace_back();
            // The short is the negated key, while key and byte both equal it for keys up to 4.
            for (const int32_t read : test.columns) row.push_back(read == shorts ? -k : k);
        }
        std::ranges::sort(expected);
        EXPECT_EQ(run(computed), expected) << test.what;
    }

    // DISTINCT over columns is the database's; over what the engine computes it stays with the engine, which reads
    // the columns that the expression needs.
    SQLRSQDBFetch columns_only("tcqdb001", 100, nullptr);
    SQLRSSCValueExprRefPtrList plain{reference(shorts), reference(key)};
    unique = 1;
    columns_only.PushProject(plain, unique);
    EXPECT_EQ(unique, 1);
    EXPECT_EQ(columns_of(plain), (std::vector<int32_t>{shorts, key}));
    EXPECT_EQ(run(columns_only), (std::vector<std::vector<int32_t>>{{-4, 4}, {-3, 3}, {-2, 2}, {-1, 1}}));
    EXPECT_THAT(std::string(columns_only.GetSQLText()), HasSubstr("SELECT DISTINCT "));
    // The sum of short and key is 0 in each row, so DISTINCT over the sum leaves one row. The
    // database sees the two columns and not the sum; its DISTINCT would keep four pairs, and so
    // the engine has to do it.
    SQLRSQDBFetch sum("tcqdb001", 100, nullptr);
    SQLRSSCValueExprRefPtrList added{std::make_shared<SQLRSSCAdd>(owned(shorts), owned(key))};
    unique = 1;
    sum.PushProject(added, unique);
    EXPECT_EQ(unique, 0) << "the engine's DISTINCT";
    EXPECT_EQ(columns_of(added), (std::vector<int32_t>{shorts, key}));
    EXPECT_EQ(run(sum), (std::vector<std::vector<int32_t>>{{-4, 4}, {-3, 3}, {-2, 2}, {-1, 1}}));
    EXPECT_THAT(std::string(sum.GetSQLText()), Not(HasSubstr("DISTINCT")));
}

// Once a fetch is grouped, a projection must not change the number of its rows. It can drop
// aggregates, but one has to stay, because that is what makes the query a group.
TEST_F(QdbFetch, TakesAProjectionOfAggregatesAloneOnlyWhereItReadsOneOfThem) {
    connect();
    fill(100, 1, 4);
    const int32_t key = column("key");
    const auto grouped = [&](SQLRSQDBFetch& fetch) {
        SQLRSGroupSpecList specifications(2);
        specifications[0].kind = SQLRSGroupSpec::kCountStar;
        specifications[1].kind = SQLRSGroupSpec::kSetFunction;
        specifications[1].setFunction = SQLRSGroupSpec::kMax;
        specifications[1].columnId = key;
        specifications[1].expression =
            std::make_shared<SQLRSSCColumnRef>(0, key, ColumnDescriptor("", QUARL_INTEGER, 4));
        SQLRSGroupColList none;
        int32_t ok = 0;
        fetch.PushGroup(none, specifications, ok);
        // Inside the lambda a failed assertion leaves just the lambda, and the test itself goes
        // on.
        ASSERT_EQ(ok, 1);
    };
    const auto result = [](int32_t position) {
        return std::make_shared<SQLRSSCColumnRef>(0, position, ColumnDescriptor("", QUARL_INTEGER, 4));
    };

    // MAX(key) + 1 over COUNT(*), MAX(key): the database gives MAX(key) alone.
    SQLRSQDBFetch highest("tcqdb001", 100, nullptr);
    grouped(highest);
    SQLRSSCValueExprRefPtrList list{
        std::make_shared<SQLRSSCAdd>(std::make_unique<SQLRSSCColumnRef>(0, 1, ColumnDescriptor("", QUARL_INTEGER, 4)),
                                     std::make_unique<SQLRSSCIntegerConst>(1))};
    int32_t distinct = 0;
    highest.PushProject(list, distinct);
    ASSERT_EQ(list.size(), 1U);
    ASSERT_TRUE(list[0]->IsColumnRef());
    // The reference still counts in the grouped row, where 1 is the maximum, although the fetch
    // now has a single column, read at position 0.
    EXPECT_EQ(static_cast<const SQLRSSCColumnRef&>(*list[0]).GetColumnId(), 1);
    ASSERT_EQ(highest.NumResultCols(), 1);
    started(highest);
    ASSERT_EQ(highest.Fetch(), 1);
    // The fetch delivers the maximum, 4. Adding the 1 is left to the engine, which would make 5 of
    // it.
    EXPECT_EQ(highest.GetValueStoreAddr(0)->GetInteger(), 4);
    EXPECT_EQ(highest.Fetch(), 0) << "one row of the aggregates";

    // A constant reads no aggregate: in the database it would be a row for each row of the table.
    SQLRSQDBFetch constant("tcqdb001", 100, nullptr);
    grouped(constant);
    SQLRSSCValueExprRefPtrList one{std::make_shared<SQLRSSCIntegerConst>(1)};
    constant.PushProject(one, distinct);
    // The list is replaced by references to the two aggregates, so the fetch goes on giving its
    // one row and the projection above can put the constant in it.
    ASSERT_EQ(one.size(), 2U) << "the fetch's own columns";
    EXPECT_TRUE(one[0]->Equals(*result(0)) && one[1]->Equals(*result(1)));
    started(constant);
    EXPECT_EQ(constant.Fetch(), 1);
    EXPECT_EQ(constant.GetValueStoreAddr(0)->GetInteger(), 4);
    EXPECT_EQ(constant.Fetch(), 0);
}

// The projection asks for the count but not for the column that the rows are grouped by. The fetch
// keeps that column, as the groups would otherwise be lost.
TEST_F(QdbFetch, KeepsTheColumnsOfItsGroupingAndLeavesOuterColumnsToTheProjection) {
    connect();
    fill(100, 1, 4);
    // Gives rows 1, 2 and 3 the same short, 7, and row 4 a 9, which makes groups of three rows and
    // of one row.
    tarv::test::DirectConnection().execute("UPDATE ttcqdb001100 SET t_short = CASE WHEN t_key <= 3 THEN 7 ELSE 9 END");
    const int32_t shorts = column("short");
    SQLRSQDBFetch fetch("tcqdb001", 100, nullptr);
    SQLRSGroupColList columns{{shorts, -1}};
    SQLRSGroupSpecList specifications(2);
    specifications[0].kind = SQLRSGroupSpec::kGroupColumn;
    specifications[0].columnId = shorts;
    specifications[1].kind = SQLRSGroupSpec::kCountStar;
    int32_t ok = 0;
    fetch.PushGroup(columns, specifications, ok);
    ASSERT_EQ(ok, 1);
    // COUNT(*) and a column of the enclosing block: the groups are still those of the short.
    SQLRSSCValueExprRefPtrList list{std::make_shared<SQLRSSCColumnRef>(0, 1, ColumnDescriptor("", QUARL_INTEGER, 4)),
                                    std::make_shared<SQLRSSCColumnRef>(-1, 0, ColumnDescriptor("", QUARL_INTEGER, 4))};
    int32_t distinct = 1;
    fetch.PushProject(list, distinct);
    // Both groups could have the same count. DISTINCT over the counts would then leave one row
    // where count and short leave two, so it is handed back to the engine.
    EXPECT_EQ(distinct, 0) << "a DISTINCT of the count alone is not one of the count and the short";
    ASSERT_EQ(list.size(), 2U) << "the outer column is the projection's own";
    for (const SQLRSSCValueExprRefPtr& expression : list) ASSERT_TRUE(expression->IsColumnRef());
    EXPECT_EQ(static_cast<const SQLRSSCColumnRef&>(*list[0]).GetColumnId(), 1);
    // The outer reference, with nesting level -1, is gone from the list. In its place stands the
    // fetch's own column 0, the short by which it groups.
    EXPECT_EQ(static_cast<const SQLRSSCColumnRef&>(*list[1]).GetNestingLevel(), 0);
    EXPECT_EQ(static_cast<const SQLRSSCColumnRef&>(*list[1]).GetColumnId(), 0);
    ASSERT_EQ(fetch.NumResultCols(), 2);
    started(fetch);
    std::vector<std::pair<int32_t, int32_t>> groups;
    while (fetch.Fetch() != 0)
        groups.emplace_back(fetch.GetValueStoreAddr(0)->GetInteger(), fetch.GetValueStoreAddr(1)->GetInteger());
    std::ranges::sort(groups);
    // Each pair is a count and a short: one row has 9 and three rows have 7.
    EXPECT_EQ(groups, (std::vector<std::pair<int32_t, int32_t>>{{1, 9}, {3, 7}}));
    EXPECT_THAT(std::string(fetch.GetSQLText()), HasSubstr("GROUP BY"));
}

// The key and the constant are both integers, so the row is one of whole numbers throughout. The
// keys are moved to the ends of the 32-bit range, where a wrong byte order or a lost sign would
// show at once.
TEST_F(QdbFetch, ReadsARowOfWholeNumbersAtBothEndsOfTheirRangeAndAfterAnotherPreparation) {
    connect();
    fill(100, 1, 3);
    tarv::test::DirectConnection().execute(
        "UPDATE ttcqdb001100 SET t_key = CASE t_key WHEN 1 THEN -2147483648 WHEN 2 THEN 2147483646 ELSE 2147483647 "
        "END");
    SQLRSQDBFetch fetch("tcqdb001", 100, nullptr);
    SQLRSSCValueExprRefPtrList list{
        std::make_shared<SQLRSSCColumnRef>(0, column("key"), ColumnDescriptor("", QUARL_INTEGER, 4)),
        std::make_shared<SQLRSSCIntegerConst>(-1)};
    int32_t distinct = 0;
    fetch.PushProject(list, distinct);
    // Prepares, executes and closes on each call. The second call repeats the preparation over
    // columns that have been in use, and it must bind and convert them as the first did.
    const auto read = [&] {
        started(fetch);
        std::vector<std::pair<int32_t, int32_t>> rows;
        while (fetch.Fetch() != 0) {
            const SQLValueStore& key = *fetch.GetValueStoreAddr(0);
            EXPECT_EQ(key.GetType(), QUARL_INTEGER);
            // No row here is NULL, so an extreme value must not be taken for one either.
            EXPECT_FALSE(key.IsNull());
            rows.emplace_back(key.GetInteger(), fetch.GetValueStoreAddr(1)->GetInteger());
        }
        fetch.Close();
        std::ranges::sort(rows);
        return rows;
    };
    const std::vector<std::pair<int32_t, int32_t>> expected = {{INT32_MIN, -1}, {INT32_MAX - 1, -1}, {INT32_MAX, -1}};
    EXPECT_EQ(read(), expected);
    EXPECT_EQ(read(), expected) << "prepared again";
}

// The select list holds a constant between two columns. The tests look at it across several sets
// of rows, after skipped rows, in the driver's dump and in a union whose SELECTs have different
// constants.
TEST_F(QdbFetch, GivesTheConstantOfItsSelectListInEveryRowAsTheDatabaseDoes) {
    // Sets of at most 4 rows make ten rows take three reads, so a constant that was filled in for
    // the first set alone would be missed in the others.
    connect("db2_max_array_size:4\ndbslog:0100\ndbslog_name:" + environment.path("log/dbs.log") + "\n");
    fill(100, 1, 10);
    fill(101, 21, 3);
    const auto rows_of = [](SQLRowSource& fetch) {
        std::vector<std::vector<int32_t>> rows;
        while (fetch.Fetch() != 0) {
            std::vector<int32_t>& row = rows.emplace_back();
            for (int32_t i = 0; i < fetch.NumResultCols(); ++i) row.push_back(fetch.GetValueStoreAddr(i)->GetInteger());
        }
        return rows;
    };
    using Rows = std::vector<std::vector<int32_t>>;

    // This calls the fixture's function: the key, then the constant 7, then the short.
    std::unique_ptr<SQLRSQDBFetch> fetch = projected(100, 7);
    SQLPrepareContext context(0, 1);
    fetch->Prepare(context);
    fetch->Attach(s_id);
    fetch->Exec();
    EXPECT_THAT(std::string(fetch->GetSQLText()), HasSubstr("SELECT a0.t_key,7,a0.t_short FROM tarv.ttcqdb001100 a0 "));
    Rows expected;
    for (int32_t key = 1; key <= 10; ++key) expected.push_back({key, 7, -key});
    EXPECT_EQ(rows_of(*fetch), expected) << "in sets of 4, 4 and 2";
    fetch->Exec();
    // Five skipped rows end inside the second set of four, so reading goes on in the middle of a
    // set and not at its start.
    EXPECT_EQ(fetch->SkipRows(5), 5);
    EXPECT_EQ(rows_of(*fetch), Rows(expected.begin() + 5, expected.end())) << "after rows skipped";

    // The driver's dump of each fetched row shows the constant as the database gave it.
    const std::string logs = environment.logs();
    size_t dumped = 0;
    for (size_t at = logs.find("Bind nr 2 : Special"); at != std::string::npos;
         at = logs.find("Bind nr 2 : Special", at + 1)) {
        const std::string_view line = std::string_view(logs).substr(at, logs.find('\n', at) - at);
        EXPECT_TRUE(line.ends_with(": <7>")) << line;
        ++dumped;
    }
    // The first execution read ten rows; the second skipped five and read five. A dump that left
    // out skipped rows would give 15.
    EXPECT_EQ(dumped, 10U + 10U) << "each row fetched, those skipped too";

    // Each SELECT of a union has its own constant.
    auto both = std::make_unique<SQLRSUnion>(projected(100, 1), projected(101, 2), 1);
    std::unique_ptr<SQLRowSource> united(both->Optimize(nullptr, nullptr));
    (void)both.release();
    ASSERT_EQ(united->GetRSType(), kRSQDBFetch);
    SQLPrepareContext again(0, 1);
    united->Prepare(again);
    united->Attach(s_id);
    united->Exec();
    Rows rows = rows_of(*united);
    std::ranges::sort(rows);
    expected.clear();
    for (int32_t key = 1; key <= 10; ++key) expected.push_back({key, 1, -key});
    for (int32_t key = 21; key <= 23; ++key) expected.push_back({key, 2, -key});
    EXPECT_EQ(rows, expected);
}

// The driver log shows the bind of every column of the select list, from the last to the first, a constant's too.
TEST_F(QdbFetch, LogsTheBindOfEachColumnOfItsSelectListAConstantToo) {
    // Switches on the log in which the driver writes its binds. The constant is bound like a
    // column, under the name Special, and the log has to show it in its place.
    connect("dbslog:01100\ndbslog_name:" + environment.path("log/dbs.log") + "\n");
    fill(100, 1, 2);
    std::unique_ptr<SQLRSQDBFetch> fetch = projected(100, 7);
    SQLPrepareContext context(0, 1);
    fetch->Prepare(context);
    fetch->Attach(s_id);
    fetch->Exec();
    ASSERT_NE(fetch->Fetch(), 0);
    EXPECT_EQ(fetch->GetValueStoreAddr(1)->GetInteger(), 7);

    const std::string logs = environment.logs();
    // Takes the last table of binds in the log, which is that of this fetch; statements that ran
    // before it may have written theirs as well.
    const size_t begin = logs.rfind(">>db2_bind_output_table");
    ASSERT_NE(begin, std::string::npos) << logs;
    const std::string_view binds =
        std::string_view(logs).substr(begin, logs.find("db2_bind_output_table<<", begin) - begin);
    // Each line: the column's number, and then its buffer and name.
    constexpr std::string_view kBind = ">>db2_bind_output :";
    std::vector<std::string> bound;
    for (const std::string_view line : split(binds, '\n')) {
        if (!line.starts_with(kBind)) continue;
        // The number lies between the prefix and the next colon, and the mark for the constant is
        // the end of the line.
        const std::string_view number = line.substr(kBind.size(), line.find(':', kBind.size()) - kBind.size());
        bound.push_back(std::string(number) + (line.ends_with("] Special") ? " Special" : ""));
    }
    EXPECT_THAT(bound, ElementsAre("3", "2 Special", "1")) << binds;
}

// Two fetches of the same shape become one query if the database would unite their columns as the
// engine does. The cases cover both kinds of union, conditions before and after it, columns of
// different types, and the pairs that have to stay apart.
TEST_F(QdbFetch, UnitesTwoFetchesInOneQueryAndWidensTheColumnsToHoldBoth) {
    connect();
    fill(100, 1, 5);
    fill(101, 3, 5);
    const int32_t key = column("key");
    // Hides the fixture's function of the same name: this one projects the columns that are
    // listed, without a constant.
    const auto projected = [&](int compnr, std::vector<int32_t> columns) {
        auto fetch = std::make_unique<SQLRSQDBFetch>("tcqdb001", compnr, nullptr);
        SQLRSSCValueExprRefPtrList list;
        for (const int32_t column : columns)
            list.push_back(std::make_shared<SQLRSSCColumnRef>(0, column, ColumnDescriptor("", QUARL_INTEGER, 4)));
        int32_t distinct = 0;
        fetch->PushProject(list, distinct);
        return fetch;
    };
    const auto unite = [&](std::unique_ptr<SQLRowSource> left, std::unique_ptr<SQLRowSource> right, int32_t all) {
        auto tree = std::make_unique<SQLRSUnion>(std::move(left), std::move(right), all);
        std::unique_ptr<SQLRowSource> optimised(tree->Optimize(nullptr, nullptr));
        (void)tree.release();
        return optimised;
    };
    const auto rows_of = [&](SQLRowSource& tree) {
        SQLPrepareContext context(0, 1);
        tree.Prepare(context);
        tree.Attach(s_id);
        tree.Exec();
        std::vector<std::vector<double>> rows;
        while (tree.Fetch() != 0) {
            std::vector<double>& row = rows.emplace_back();
            for (int32_t i = 0; i < tree.NumResultCols(); ++i) {
                const SQLValueStore& value = *tree.GetValueStoreAddr(i);
                // Puts integers and reals alike in a double, so that rows of a widened union can
                // be compared in one type.
                row.push_back(value.GetType() == QUARL_REAL ? value.GetReal() : value.GetInteger());
            }
        }
        std::ranges::sort(rows);
        return rows;
    };
    using Rows = std::vector<std::vector<double>>;

    // The rows follow from the key alone, so 3, 4 and 5 are the same in both companies in all
    // their columns. UNION leaves each of them once, which gives seven keys.
    std::unique_ptr<SQLRowSource> distinct = unite(std::make_unique<SQLRSQDBFetch>("tcqdb001", 100, nullptr),
                                                   std::make_unique<SQLRSQDBFetch>("tcqdb001", 101, nullptr), 0);
    ASSERT_EQ(distinct->GetRSType(), kRSQDBFetch) << "one fetch reads both SELECTs";
    SQLPrepareContext context(0, 1);
    distinct->Prepare(context);
    distinct->Attach(s_id);
    distinct->Exec();
    std::vector<int32_t> keys_read = keys(*distinct);
    std::ranges::sort(keys_read);
    EXPECT_EQ(keys_read, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7})) << "the rows of both companies, once";
    const std::string text(static_cast<SQLRSQDBFetch&>(*distinct).GetSQLText());
    EXPECT_THAT(text, HasSubstr(" UNION "));
    EXPECT_THAT(text, HasSubstr("ttcqdb001101"));
    EXPECT_THAT(text, Not(HasSubstr("UNION ALL")));

    // The SELECTs' own conditions stay theirs; the union takes no condition and no grouping over itself.
    // The projected key is the first column.
    const auto first_is = [](int oper, int32_t value) {
        return compare(std::make_unique<SQLRSSCColumnRef>(0, 0, ColumnDescriptor("", QUARL_INTEGER, 4)), oper,
                       std::make_unique<SQLRSSCIntegerConst>(value));
    };
    std::unique_ptr<SQLRowSource> left = projected(100, {key});
    SQLSearchCondPtr rest;
    // Pushed before the union, so the condition belongs to the left SELECT and leaves its keys 3,
    // 4 and 5; the right SELECT keeps 3 to 7.
    left->PushFilter(first_is(kCompGreaterThan, 2), rest);
    ASSERT_EQ(rest, nullptr);
    std::unique_ptr<SQLRowSource> all = unite(std::move(left), projected(101, {key}), 1);
    ASSERT_EQ(all->GetRSType(), kRSQDBFetch);
    all->PushFilter(first_is(kCompLessThan, 6), rest);
    // The condition comes back and nothing applies it in this test, which is why 6 and 7 are still
    // among the rows below.
    EXPECT_NE(rest, nullptr) << "a condition over a union stays above it";
    SQLRSGroupColList none;
    SQLRSGroupSpecList count(1);
    count.front().kind = SQLRSGroupSpec::kCountStar;
    int32_t grouped = 1;
    all->PushGroup(none, count, grouped);
    EXPECT_EQ(grouped, 0);
    EXPECT_EQ(rows_of(*all), (Rows{{3}, {3}, {4}, {4}, {5}, {5}, {6}, {7}})) << "UNION ALL keeps both 3, 4 and 5";

    // A short under a long reads as the long; a long under a double as a real.
    std::unique_ptr<SQLRowSource> widened =
        unite(projected(100, {column("short"), key}), projected(101, {key, column("double")}), 1);
    ASSERT_EQ(widened->GetRSType(), kRSQDBFetch);
    EXPECT_EQ(widened->GetColumnDescriptor(1)->type, QUARL_REAL);
    Rows expected;
    // The left rows give the short and the key, -k and k. The right rows give the key and the
    // double, k and k / 4. The second column is therefore a real for both.
    for (int32_t k = 1; k <= 5; ++k) expected.push_back({static_cast<double>(-k), static_cast<double>(k)});
    for (int32_t k = 3; k <= 7; ++k) expected.push_back({static_cast<double>(k), k / 4.0});
    std::ranges::sort(expected);
    EXPECT_EQ(rows_of(*widened), expected);

    // What the database would unite otherwise stays with the engine, which reads both inputs.
    const auto refused = [&](std::unique_ptr<SQLRowSource> left, std::unique_ptr<SQLRowSource> right, const char* why) {
        std::unique_ptr<SQLRowSource> tree = unite(std::move(left), std::move(right), 1);
        EXPECT_NE(tree->GetRSType(), kRSQDBFetch) << why;
        return tree;
    };
    refused(projected(100, {key}), projected(101, {column("float")}), "a long and a float");
    refused(projected(100, {key}), projected(101, {key, key}), "two columns for one");
    refused(projected(100, {column("string")}), projected(101, {column("date")}), "a text and a date");
    // The union inside is united first, and it is the outer one that refuses it as its right
    // input.
    refused(projected(100, {key}), unite(projected(100, {key}), projected(101, {key}), 0), "a union on the right");
    std::unique_ptr<SQLRowSource> ordered = projected(100, {key});
    SQLSortSpecList order(1);
    order.front().column = 0;
    int32_t kind = 4;
    // The sort has to be accepted, or the input would not be a sorted one and the refusal after it
    // would prove nothing.
    ASSERT_EQ(ordered->PushSort(order, kind), 1);
    std::unique_ptr<SQLRowSource> kept = refused(std::move(ordered), projected(101, {key}), "a sorted input");
    // The engine unites the two inputs itself and, as UNION ALL, keeps the repeated 3, 4 and 5.
    EXPECT_EQ(rows_of(*kept), (Rows{{1}, {2}, {3}, {3}, {4}, {4}, {5}, {5}, {6}, {7}}));
}

// After two fetches have become one union, a projection or a DISTINCT on top is no longer the
// fetch's, while hints still reach the query.
TEST_F(QdbFetch, TakesNothingMoreIntoAUnionButItsHints) {
    connect();
    fill(100, 1, 3);
    fill(101, 2, 3);
    create(describe("tcqdb005", {kKey, {"raw", QDM_RAW, 5}}));
    const auto unite = [](std::unique_ptr<SQLRowSource> left, std::unique_ptr<SQLRowSource> right) {
        auto tree = std::make_unique<SQLRSUnion>(std::move(left), std::move(right), 1);
        std::unique_ptr<SQLRowSource> optimised(tree->Optimize(nullptr, nullptr));
        (void)tree.release();
        return optimised;
    };
    // The length 3 in the reference does not follow the table: for tcqdb005 the column has 5
    // bytes.
    const auto raw_of = [](const char* table, int32_t compnr) {
        auto fetch = std::make_unique<SQLRSQDBFetch>(table, compnr, nullptr);
        const int32_t raw = sql_schema_get_dd(table, compnr)->FindColumnIndex("raw");
        SQLRSSCValueExprRefPtrList list{std::make_shared<SQLRSSCColumnRef>(0, raw, ColumnDescriptor("", QUARL_RAW, 3))};
        int32_t distinct = 0;
        fetch->PushProject(list, distinct);
        return fetch;
    };

    std::unique_ptr<SQLRowSource> both = unite(std::make_unique<SQLRSQDBFetch>("tcqdb001", 100, nullptr),
                                               std::make_unique<SQLRSQDBFetch>("tcqdb001", 101, nullptr));
    ASSERT_EQ(both->GetRSType(), kRSQDBFetch);
    auto& united = static_cast<SQLRSQDBFetch&>(*both);
    // A projection over the union leaves every column to the fetch, without DISTINCT.
    SQLRSSCValueExprRefPtrList list{
        std::make_shared<SQLRSSCColumnRef>(0, column("short"), ColumnDescriptor("", QUARL_INTEGER, 4))};
    int32_t distinct = 1;
    united.PushProject(list, distinct);
    EXPECT_EQ(distinct, 0);
    // The list asked for the short alone and now names all the columns that the union delivers, so
    // the projection above has to pick the one it needs.
    EXPECT_EQ(list.size(), static_cast<size_t>(united.NumResultCols()));
    // The hints of the tables go to the whole query.
    SQLHints hints;
    hints.SetOrdered();
    hints.SetArrayFetching(1);
    united.PushHints(&hints);
    ASSERT_TRUE(united.GetQuery().hints);
    EXPECT_TRUE(united.GetQuery().hints->ordered);
    EXPECT_EQ(united.GetQuery().hints->array_fetching, true);
    SQLPrepareContext context(0, 1);
    united.Prepare(context);
    united.Attach(s_id);
    united.Exec();
    std::vector<int32_t> read = keys(united);
    std::ranges::sort(read);
    // Company 100 has the keys 1 to 3 and company 101 the keys 2 to 4; UNION ALL keeps the second
    // 2 and 3.
    EXPECT_EQ(read, (std::vector<int32_t>{1, 2, 2, 3, 3, 4}));

    // Raw columns of two lengths meet in one query only where the database pads the shorter.
    EXPECT_NE(unite(raw_of("tcqdb001", 100), raw_of("tcqdb005", 100))->GetRSType(), kRSQDBFetch);
    // The flag has to be set while the union is optimised, since that is when the fetches are
    // merged or kept apart. It is set back as soon as this is done, before the result is looked
    // at.
    dbs_properties().native_flag_a = 1;
    std::unique_ptr<SQLRowSource> padded_raws = unite(raw_of("tcqdb001", 100), raw_of("tcqdb005", 100));
    dbs_properties().native_flag_a = 0;
    ASSERT_EQ(padded_raws->GetRSType(), kRSQDBFetch);
    // The united column takes the longer of the lengths 3 and 5, which has room for the values of
    // both.
    EXPECT_EQ(padded_raws->GetColumnDescriptor(0)->length, 5);
}

// Some expressions over a column are themselves columns in the database: one language of a
// multi-language column and one element of an array. The fetch can take those as they stand, in a
// projection and in a grouping.
TEST_F(QdbFetch, TakesElementsAndLanguagesOfColumnsAndGroupsByALanguageWithACountInHaving) {
    connect();
    fill(100, 1, 3);
    // The texts stand in the order of the slots. Slot 1 has "een" for keys 1 and 3 and "twee" for
    // key 2, so grouping by it gives one group of two rows, which grouping by slot 0 would not.
    texts_table({{1, {"one", "een", "eins"}}, {2, {"two", "twee", "zwei"}}, {3, {"une", "een", "ein"}}});
    const SQLSchemaPtr schema = sql_schema_get_dd("tcqdb004", 100);
    const int32_t key = schema->FindColumnIndex("key");
    const int32_t texts_column = schema->FindColumnIndex("desc");
    // Makes a new expression at each call, as PushProject may change the list that it is put in.
    // The 1 is the language slot.
    const auto dutch = [&] {
        auto one = std::make_shared<SQLRSSCMLOneLang>(1);
        one->AddArgument(std::make_unique<SQLRSSCColumnRef>(0, texts_column, ColumnDescriptor("", QUARL_ML_STRING, 4)));
        return one;
    };
    const auto rows_of = [&](SQLRSQDBFetch& fetch) {
        SQLPrepareContext context(0, 1);
        fetch.Prepare(context);
        fetch.Attach(s_id);
        fetch.Exec();
        std::vector<std::string> rows;
        while (fetch.Fetch() != 0) {
            std::string row;
            for (int32_t i = 0; i < fetch.NumResultCols(); ++i) {
                const SQLValueStore& value = *fetch.GetValueStoreAddr(i);
                // Text loses the blanks that fill up its column, and each value ends with a bar:
                // row 1 gives "een|1|".
                row += (value.GetType() == QUARL_STRING ? std::string(without_trailing_blanks(value.GetBytes()))
                                                        : std::to_string(value.GetInteger())) +
                       "|";
            }
            rows.push_back(row);
        }
        std::ranges::sort(rows);
        return rows;
    };

    // One language of a multi-language column is a column of the database's.
    SQLRSQDBFetch projected("tcqdb004", 100, nullptr);
    SQLRSSCValueExprRefPtrList list{dutch(),
                                    std::make_shared<SQLRSSCColumnRef>(0, key, ColumnDescriptor("", QUARL_INTEGER, 4))};
    int32_t distinct = 1;
    projected.PushProject(list, distinct);
    // Both parts of the list are the database's, so it can do the DISTINCT as well and the request
    // stays at 1.
    EXPECT_EQ(distinct, 1);
    ASSERT_EQ(list.size(), 2U);
    EXPECT_FALSE(list[0]->IsColumnRef()) << "taken as it is";
    EXPECT_EQ(projected.GetColumnDescriptor(0)->type, QUARL_STRING);
    EXPECT_EQ(rows_of(projected), (std::vector<std::string>{"een|1|", "een|3|", "twee|2|"}));
    EXPECT_THAT(std::string(projected.GetSQLText()), HasSubstr("SELECT DISTINCT "));

    // A language that the fetch's parent does not read (none here) is read in the base language.
    SQLRSQDBFetch unread("tcqdb004", 100, nullptr);
    // Simplifying with an empty account of what the parent reads tells the fetch that no language
    // is wanted. Its table then has no language marked, and the projection that follows asks for
    // one after all.
    SQLRSSimplifyInfo nothing;
    unread.Simplify(&nothing);
    ASSERT_EQ(unread.GetQuery().tables.front()->languages, 0U);
    SQLRSSCValueExprRefPtrList base{dutch(),
                                    std::make_shared<SQLRSSCColumnRef>(0, key, ColumnDescriptor("", QUARL_INTEGER, 4))};
    distinct = 0;
    unread.PushProject(base, distinct);
    ASSERT_EQ(base.size(), 2U);
    EXPECT_FALSE(base[0]->IsColumnRef());
    // The texts of slot 0 come back although the expression names slot 1.
    EXPECT_EQ(rows_of(unread), (std::vector<std::string>{"one|1|", "two|2|", "une|3|"}));

    // Grouped by that language, with a COUNT(*) in HAVING.
    SQLRSQDBFetch grouped("tcqdb004", 100, nullptr);
    // A grouping column is a pair of the column and the language slot, so the groups follow the
    // Dutch text and not the whole column.
    SQLRSGroupColList columns{{texts_column, 1}};
    SQLRSGroupSpecList specifications(2);
    specifications[0].kind = SQLRSGroupSpec::kGroupColumn;
    specifications[0].columnId = texts_column;
    specifications[0].language = 1;
    specifications[1].kind = SQLRSGroupSpec::kCountStar;
    int32_t ok = 0;
    grouped.PushGroup(columns, specifications, ok);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(grouped.GetColumnDescriptor(0)->type, QUARL_STRING);
    SQLSearchCondPtr rest;
    grouped.PushFilter(compare(std::make_unique<SQLRSSCColumnRef>(0, 1, ColumnDescriptor("", QUARL_INTEGER, 4)),
                               kCompGreaterThan, std::make_unique<SQLRSSCIntegerConst>(1)),
                       rest);
    EXPECT_EQ(rest, nullptr) << "COUNT(*) is the database's";
    // "een" occurs twice and "twee" once, so the condition COUNT(*) > 1 leaves one group.
    EXPECT_EQ(rows_of(grouped), (std::vector<std::string>{"een|2|"}));
    EXPECT_THAT(std::string(grouped.GetSQLText()), HasSubstr("HAVING COUNT(*)"));

    // An element of an array by a constant index; an index beyond the array stays with the engine.
    const int32_t array = column("array");
    const auto element = [&](int32_t index) {
        return std::make_shared<SQLRSSCIndexing>(
            std::make_unique<SQLRSSCColumnRef>(0, array, ColumnDescriptor("", QUARL_INTEGER, 4, 3)),
            std::make_unique<SQLRSSCIntegerConst>(index));
    };
    SQLRSQDBFetch elements("tcqdb001", 100, nullptr);
    // The indexes 2 and 3 lie within the array's three elements and are taken. For 4 the engine
    // gets the whole array and deals with the index by its own rules, while the list keeps its
    // three places.
    SQLRSSCValueExprRefPtrList indexed{element(2), element(3), element(4)};
    int32_t all = 0;
    elements.PushProject(indexed, all);
    ASSERT_EQ(indexed.size(), 3U);
    EXPECT_FALSE(indexed[0]->IsColumnRef());
    EXPECT_FALSE(indexed[1]->IsColumnRef());
    EXPECT_TRUE(indexed[2]->IsColumnRef()) << "the whole array for the engine's index 4";
    EXPECT_EQ(elements.GetColumnDescriptor(0)->depth, 1);
    SQLPrepareContext context(0, 1);
    elements.Prepare(context);
    elements.Attach(s_id);
    elements.Exec();
    std::vector<std::pair<int32_t, int32_t>> read;
    while (elements.Fetch() != 0)
        read.emplace_back(elements.GetValueStoreAddr(0)->GetInteger(), elements.GetValueStoreAddr(1)->GetInteger());
    std::ranges::sort(read);
    // Element 2 is the key and element 3 is -3 in each row.
    EXPECT_EQ(read, (std::vector<std::pair<int32_t, int32_t>>{{1, -3}, {2, -3}, {3, -3}}));
}

// Where an outer join that the fetch has taken finds no row, every column of the missing row is NULL: one language
// of a multi-language column as much as the whole column, also in the languages that a present row may lack.
TEST_F(QdbFetch, AnOuterJoinsMissingRowIsNullInEveryLanguage) {
    connect();
    fill(100, 1, 3);
    // Only key 2 has a row of texts, so keys 1 and 3 are joined to a missing row.
    texts_table({{2, {"two", "twee", "zwei"}}});

    const int32_t key = column("key");
    const int32_t columns = sql_schema_get_dd("tcqdb001", 100)->GetNumCols();
    const SQLSchemaPtr schema = sql_schema_get_dd("tcqdb004", 100);
    // The positions of the right table's columns follow after the columns of the left one, as in
    // any row of this join.
    const int32_t right_key = columns + schema->FindColumnIndex("key");
    const int32_t texts = columns + schema->FindColumnIndex("desc");
    const auto column_ref = [](int32_t position, int32_t type, int32_t depth = 1) {
        return std::make_shared<SQLRSSCColumnRef>(0, position, ColumnDescriptor("", type, 4, depth));
    };
    // Builds and optimises a new tree for each case, as a projection changes the fetch that it is
    // pushed into.
    const auto joined = [&] {
        auto tree = std::make_unique<SQLRSJoin>(
            kJoinLeftOuter, std::make_unique<SQLRSQDBFetch>("tcqdb001", 100, nullptr),
            std::make_unique<SQLRSQDBFetch>("tcqdb004", 100, nullptr),
            compare(std::make_unique<SQLRSSCColumnRef>(0, key, ColumnDescriptor("", QUARL_INTEGER, 4)), kCompEqual,
                    std::make_unique<SQLRSSCColumnRef>(0, right_key, ColumnDescriptor("", QUARL_INTEGER, 4))));
        std::unique_ptr<SQLRowSource> optimised(tree->Optimize(nullptr, nullptr));
        (void)tree.release();
        return optimised;
    };
    // Writes out NULL as a word, so that it cannot be mistaken for an empty text or for the
    // contents which a store keeps from an earlier row.
    const auto text = [](const SQLValueStore& value) {
        return value.IsNullValue() ? std::string("NULL") : std::string(without_trailing_blanks(value.GetBytes()));
    };

    // Dutch alone, which the fetch reads as a column of the database's.
    std::unique_ptr<SQLRowSource> dutch = joined();
    ASSERT_EQ(dutch->GetRSType(), kRSQDBFetch) << "one fetch reads both tables";
    auto one = std::make_shared<SQLRSSCMLOneLang>(1);
    one->AddArgument(std::make_unique<SQLRSSCColumnRef>(0, texts, ColumnDescriptor("", QUARL_ML_STRING, 4, 3)));
    SQLRSSCValueExprRefPtrList list{column_ref(key, QUARL_INTEGER), one};
    int32_t distinct = 0;
    dutch->PushProject(list, distinct);
    ASSERT_EQ(list.size(), 2U);
    // If the list held the whole column here, the engine would pick the language and the case
    // would no longer check the database's NULL.
    ASSERT_FALSE(list[1]->IsColumnRef()) << "the language is the database's";
    SQLPrepareContext context(0, 1);
    dutch->Prepare(context);
    dutch->Attach(s_id);
    dutch->Exec();
    std::vector<std::string> rows;
    while (dutch->Fetch() != 0)
        rows.push_back(std::to_string(dutch->GetValueStoreAddr(0)->GetInteger()) + "|" +
                       text(*dutch->GetValueStoreAddr(1)));
    std::ranges::sort(rows);
    // Row 2 finds its partner. Rows 1 and 3 must show NULL, and not a blank text or one put in for
    // a language that is not there.
    EXPECT_EQ(rows, (std::vector<std::string>{"1|NULL", "2|twee", "3|NULL"}));

    // Every language.
    std::unique_ptr<SQLRowSource> whole = joined();
    SQLPrepareContext whole_context(0, 1);
    whole->Prepare(whole_context);
    whole->Attach(s_id);
    whole->Exec();
    rows.clear();
    while (whole->Fetch() != 0) {
        const SQLValueStore& value = *whole->GetValueStoreAddr(texts);
        std::string row = std::to_string(whole->GetValueStoreAddr(key)->GetInteger());
        // Each language is checked by itself: in a missing row none of the three may look as if it
        // were present.
        for (int32_t slot = 0; slot < value.GetCount(); ++slot) row += "|" + text(value.GetElement(slot));
        rows.push_back(row);
    }
    std::ranges::sort(rows);
    EXPECT_EQ(rows, (std::vector<std::string>{"1|NULL|NULL|NULL", "2|two|twee|zwei", "3|NULL|NULL|NULL"}));

    // Where the languages' rows are joined outer too, only the whole column tells a missing row from a missing
    // language: the language stays with the engine.
    dbs_settings().mle_join_type = 1;
    std::unique_ptr<SQLRowSource> outer_languages = joined();
    auto again = std::make_shared<SQLRSSCMLOneLang>(1);
    again->AddArgument(std::make_unique<SQLRSSCColumnRef>(0, texts, ColumnDescriptor("", QUARL_ML_STRING, 4, 3)));
    SQLRSSCValueExprRefPtrList kept{column_ref(key, QUARL_INTEGER), again};
    outer_languages->PushProject(kept, distinct);
    dbs_settings().mle_join_type = kMleInnerJoin;
    ASSERT_EQ(kept.size(), 2U);
    // The engine gets all the languages and picks the one it wants, as one language alone would
    // leave open why it is NULL.
    EXPECT_TRUE(kept[1]->IsColumnRef()) << "the whole column in place of its language";
}

}  // namespace
}  // namespace tarv::driver::test
