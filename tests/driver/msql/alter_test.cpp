#include "db/common/names.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/msql/msql_test.h"
#include "driver/msql/settings.h"
#include "support/postgres/direct_connection.h"
#include "text/support/text_environment.h"

namespace tarv::driver::test {
namespace {

using tarv::test::Store;

class Alter : public MsqlTest {
protected:
    explicit Alter(Store store = Store::kClassic) : MsqlTest(store) {}

    void connect_traced(const std::string& resources = "") {
        connect(resources + "dbslog:01400\ndbslog_name:" + environment.path("log/dbs.log") + "\n");
    }

    static TableDescription items(std::vector<ColumnSpec> more, ColumnType code = QDM_LONG) {
        more.insert(more.begin(), {{"key", QDM_LONG}, {"code", code}});
        return describe("tcitm001", more);
    }

    /// To the new version of the table, whose added columns take their values from `initial_row`.
    AlterResult alter(TableDescription to, AlterTableMode mode,
                      const std::function<void(const dbs_dd&, std::string&)>& initial = {}) {
        const TableName table = to.table;
        to.table = new_version_name(table);
        const dbs_dd& dd = load(to);
        std::string row = row_of(dd, {0, 0});
        if (initial) initial(dd, row);
        return static_cast<AlterResult>(AttachedDriver::call(AlterTableRequest{table, 100, mode, s_id, row}).result);
    }

    static void put(const dbs_dd& dd, std::string& row, std::string_view column, std::string_view bytes) {
        row.replace(dbs_dd_find_column(dd, column)->offset, bytes.size(), bytes);
    }

    static std::string field(const dbs_dd& dd, const std::string& row, std::string_view column, size_t size) {
        return row.substr(dbs_dd_find_column(dd, column)->offset, size);
    }

    std::string log() const { return environment.read("log/dbs.log"); }
    bool ran_alter() const { return log().find("msql_alter_table: SQL statement") != std::string::npos; }

    static int64_t number(const std::string& sql) { return tarv::test::DirectConnection().number(sql); }
};

TEST_F(Alter, ChecksWithoutRunningAnythingAndRefusesWhatItCannotDoAtOnce) {
    connect_traced();
    dbs_table& table = create(items({{"name", QDM_STRING, 8}}));
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 2})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);

    EXPECT_EQ(alter(items({{"name", QDM_STRING, 8}, {"more", QDM_LONG}}), kAlterCheck), AlterResult::kOk)
        << environment.logs();
    EXPECT_EQ(alter(items({{"more", QDM_LONG}}), kAlterAtomic), AlterResult::kNotAtomic) << "one added, one dropped";
    for (const AlterTableMode mode : {kAlterCheck, kAlterAtomic, kAlterNotAtomic}) {
        EXPECT_EQ(alter(items({{"name", QDM_STRING, 4}}), mode), AlterResult::kNotPossible) << "a shorter string";
    }
    EXPECT_FALSE(ran_alter()) << log();
    EXPECT_THAT(log(), HasSubstr("In msql_alter_table"));
    EXPECT_EQ(number("SELECT count(*) FROM information_schema.columns WHERE table_name = 'ttcitm001100'"), 5);
}

TEST_F(Alter, AddsDropsAndWidensColumnsKeepingEveryRowAndLeavingNoDefault) {
    connect_traced();
    dbs_table& table = create(items({{"name", QDM_STRING, 8}, {"gone", QDM_LONG}, {"pic", QDM_BLOB, 49}}));
    for (int32_t key = 1; key <= 3; ++key) {
        std::string row = row_of(table.dd, {key, key * 100});
        put(table.dd, row, "name", "n" + std::to_string(key));
        row.replace(table.dd.uuid->offset, kUuidSize, std::string(kUuidSize, 'a' + key));
        ASSERT_EQ(insert(table, row), 0) << environment.logs();
    }
    ASSERT_EQ(end(D_COMMIT), 0);

    const TableDescription doubled = items({{"name", QDM_STRING, 12},
                                            {"count", QDM_LONG},
                                            {"who", QDM_STRING, 6},
                                            {"day", QDM_DATE},
                                            {"pic", QDM_BLOB, 49},
                                            {"data", QDM_BLOB, 49}},
                                           QDM_DOUBLE);
    const auto initial = [](const dbs_dd& dd, std::string& row) { put(dd, row, "who", "O'Neil"); };
    ASSERT_EQ(alter(doubled, kAlterNotAtomic, initial), AlterResult::kOk) << environment.logs();

    const std::string trace = log();
    EXPECT_THAT(trace, HasSubstr("ALTER TABLE dbo.ttcitm001100 drop column t_gone"));
    EXPECT_THAT(trace,
                HasSubstr("ALTER TABLE dbo.ttcitm001100 add t_count INTEGER DEFAULT 0 NOT NULL,t_data "
                          "VARBINARY(max) DEFAULT 0x NOT NULL,t_day DATETIME DEFAULT '1753-01-01' NOT NULL,t_who "
                          "CHAR(6) DEFAULT 'O''Neil' NOT NULL"));
    for (const char* column : {"t_count", "t_who", "t_day", "t_data"}) {
        EXPECT_THAT(trace, HasSubstr("DROP CONSTRAINT DF__ttcitm001100__" + std::string(column)));
    }
    EXPECT_THAT(trace, HasSubstr("ALTER TABLE dbo.ttcitm001100 ALTER COLUMN t_code FLOAT NOT NULL"));
    EXPECT_THAT(trace, HasSubstr("ALTER COLUMN t_name VARCHAR(12) NOT NULL"));
    EXPECT_THAT(trace, HasSubstr("Table 'dbo.ttcitm001100' has no statistics..."));

    dbs_table& altered = table_of(load(doubled));
    for (int32_t key = 1; key <= 3; ++key) {
        const std::string row = read(altered, key);
        ASSERT_FALSE(row.empty()) << key << environment.logs();
        EXPECT_EQ(load_native<double>(field(altered.dd, row, "code", 8).data()), key * 100.0);
        EXPECT_EQ(field(altered.dd, row, "name", 12), padded("n" + std::to_string(key), 12));
        EXPECT_EQ(field(altered.dd, row, "count", 4), std::string(4, '\0'));
        EXPECT_EQ(field(altered.dd, row, "who", 6), "O'Neil");
        EXPECT_EQ(field(altered.dd, row, "day", 4), std::string(4, '\0'));
    }
    EXPECT_EQ(number("SELECT count(*) FROM pg_attrdef d JOIN pg_class c ON c.oid = d.adrelid "
                     "WHERE c.relname = 'ttcitm001100'"),
              0);
    EXPECT_EQ(number("SELECT count(*) FROM pg_largeobject_metadata"), 6) << "an empty BLOB for each row";

    EXPECT_EQ(alter(items({{"name", QDM_STRING, 12}}), kAlterNotAtomic), AlterResult::kOk) << environment.logs();
    EXPECT_EQ(number("SELECT count(*) FROM pg_largeobject_metadata"), 0) << "dropped with their columns";
}

TEST_F(Alter, DropsTheStatisticsOfATableBeforeItsColumns) {
    connect_traced();
    create(items({{"gone", QDM_LONG}}));
    tarv::test::DirectConnection().execute(
        "SELECT set_config('search_path', nspname, false) FROM pg_namespace n JOIN pg_class c ON c.relnamespace = "
        "n.oid WHERE c.relname = 'ttcitm001100'; CREATE STATISTICS both_codes ON t_code, t_gone FROM ttcitm001100");
    ASSERT_EQ(alter(items({}), kAlterAtomic), AlterResult::kOk) << environment.logs();
    EXPECT_THAT(log(), HasSubstr("Table 'dbo.ttcitm001100' has statistics..."));
    EXPECT_THAT(log(), HasSubstr("dropStatistics: drop statistics dbo.ttcitm001100.both_codes succeeded"));
    EXPECT_EQ(number("SELECT count(*) FROM pg_statistic_ext"), 0);
}

TEST_F(Alter, TakesTheCollationOnlyAsAPlainName) {
    connect_traced();
    create(items({}));
    msql_settings().native_collation = "Latin1_General_BIN NOT NULL);DROP TABLE dbo.ttcitm001100;--";
    EXPECT_EQ(alter(items({{"name", QDM_STRING, 8}}), kAlterAtomic), AlterResult::kError);
    EXPECT_THAT(environment.logs(), HasSubstr("is not accepted: the statement is not run"));
    EXPECT_FALSE(ran_alter()) << log();
}

class UnicodeAlter : public Alter {
protected:
    UnicodeAlter() : Alter(Store::kUnicode) {}
};

TEST_F(UnicodeAlter, RefusesADefaultThatIsNoAsciiTextBeforeAnyAlter) {
    connect_traced();
    create(items({}));
    const auto text = [](std::string_view value) {
        return [value](const dbs_dd& dd, std::string& row) {
            const dbs_column& column = *dbs_dd_find_column(dd, "text");
            row.replace(column.offset, dbs_col_size(column), padded(tarv::test::tss(value), dbs_col_size(column)));
        };
    };
    const TableDescription wider = items({{"text", QDM_MBSTRING, 6 * kTssMultibyteSize}});
    EXPECT_EQ(alter(wider, kAlterAtomic, text("é")), AlterResult::kError);
    EXPECT_THAT(environment.logs(), HasSubstr("can not handle non-ASCII characters"));
    EXPECT_EQ(alter(wider, kAlterAtomic, text("😀")), AlterResult::kError);
    EXPECT_THAT(environment.logs(), HasSubstr("can not handle suplementary characters"));
    EXPECT_FALSE(ran_alter()) << log();
    ASSERT_EQ(alter(wider, kAlterAtomic, text("it's")), AlterResult::kOk) << environment.logs();
    EXPECT_THAT(log(), HasSubstr("DEFAULT N'it''s' NOT NULL"));
}

}  // namespace
}  // namespace tarv::driver::test
