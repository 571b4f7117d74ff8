// The DDL texts of tables and indexes, with the storage clauses of the parameter files.
#include <gmock/gmock.h>

#include <vector>

#include "driver/informix/ddl_text.h"
#include "driver/informix/esql/esql.h"

namespace tarv::driver {
namespace {

// Builds a dictionary with ten columns, one for each type under test, and an index on two of them,
// for text functions that need no server.
class DdlText : public testing::Test {
protected:
    DdlText() {
        const auto add = [&](const char* name, ValueType type, int32_t size, int16_t host, int32_t host_size) {
            dbs_column& column = columns.emplace_back();
            column.name = name;
            column.db_name = std::string("t_") + name;
            column.type = type;
            column.size = size;
            column.db_type = host;
            column.db_size = host_size;
        };
        columns.reserve(10);
        add("flag", ValueType::kChar, 1, esql::kHostShort, 2);
        add("count", ValueType::kLong, 4, esql::kHostInteger, 4);
        add("day", ValueType::kDate, 4, esql::kHostInteger, 4);
        add("price", ValueType::kFloat, 4, esql::kHostFloat, 4);
        add("total", ValueType::kDouble, 8, esql::kHostDouble, 8);
        // The host size of a text is one more than its column: 31 for char(30), 41 for nchar(40).
        // The raw key of 6 bytes has host size 9 and becomes char(8).
        add("name", ValueType::kString, 30, esql::kHostText, 31);
        add("descr", ValueType::kTstring, 40, esql::kHostText, 41);
        add("key", ValueType::kRaw, 6, esql::kHostText, 9);
        add("stamp", ValueType::kTime, 4, esql::kHostText, 20);
        add("doc", ValueType::kBlob, 0, esql::kHostFixedBinary, 72);
        // The dictionary refers to the fixture's own columns: a test that changes columns[0] sees
        // the change in dd. The vector must therefore not grow from here on, and the index parts
        // point into it as well.
        dd.columns = columns;
        dd.phys_name = "\"tarv\".ttccom001000";
        parts = {&columns[1], &columns[5]};
        index.parts = parts;
        index.number = 1;
        index.status = kIndexDefined;
    }

    std::vector<dbs_column> columns;
    std::vector<const dbs_column*> parts;
    dbs_dd dd;
    dbs_index index;
};

TEST_F(DdlText, EachColumnHasItsInformixType) {
    EXPECT_EQ(inf_create_table_text(dd, ""),
              "create  table \"tarv\".ttccom001000 (t_flag smallint not null,t_count integer not null,"
              "t_day date not null,t_price smallfloat not null,t_total float not null,t_name char(30) not null,"
              "t_descr nchar(40) not null,t_key char(8) not null,t_stamp datetime year to second not null,"
              "t_doc blob not null) lock mode row ");
    // A host type without an Informix type gives no text at all, not a statement that lacks a
    // column.
    columns[0].db_type = 999;
    EXPECT_EQ(inf_create_table_text(dd, ""), std::nullopt);
}

TEST_F(DdlText, StorageParametersGiveTheirClauses) {
    using namespace std::string_view_literals;
    // The clauses come in a fixed order, and "lock mode row" stands in where no LOCK is given.
    // Keywords count in either case. A control character is no name, so DBSPACE then gives no
    // clause, while the INITIAL after it still does. The text after FRAGMENT BY is kept as
    // written. The last case needs the sv suffix: without it, the view would end at the zero byte,
    // and "sales" would not be part of the input.
    const struct {
        std::string_view parameters;
        const char* table;
        const char* fragment;
    } cases[] = {
        {"", "lock mode row ", ""},
        {"DBSPACE sales INITIAL 64 NEXT 32 LOCK page", "in sales extent size 64 next size 32 lock mode page ", ""},
        {"dbspace sales lock table", "in sales lock mode table ", ""},
        {"TEMP", "with no log lock mode row ", ""},
        {"FRAGMENT BY ROUND ROBIN IN d1, d2", "lock mode row ", "ROUND ROBIN IN d1, d2"},
        {"DBSPACE sales\nLOCK page", "in sales lock mode page ", ""},
        {"DBSPACE \x01\nINITIAL 64\r", "extent size 64 lock mode row ", ""},
        {"DBSPACE \0sales"sv, "lock mode row ", ""},
    };
    for (const auto& c : cases) {
        const StorageClauses clauses = inf_storage_clauses(c.parameters);
        EXPECT_EQ(clauses.table, c.table) << c.parameters;
        EXPECT_EQ(clauses.fragment, c.fragment) << c.parameters;
    }
    // TEMP acts in two places: it adds "with no log" to the clauses and fills the gap between the
    // two blanks of "create  table".
    EXPECT_THAT(*inf_create_table_text(dd, "TEMP"), testing::StartsWith("create temp table "));
}

TEST_F(DdlText, IndexesNameTheirColumnsInOrder) {
    // The index name is made of the table name without its first letter, the index number, an "a"
    // and the owner: tccom001000, 1, a, tarv.
    EXPECT_EQ(inf_create_index_text(dd, index, "", ""),
              "create unique  index tccom0010001atarv on \"tarv\".ttccom001000 ( t_count asc, t_name asc ) ");
    // Duplicates take away "unique" and leave its blank. The storage clause gives "in idx" without
    // the lock mode that a table would get.
    index.dupl = true;
    EXPECT_EQ(inf_create_index_text(dd, index, "CLUSTER", "DBSPACE idx"),
              "create  cluster index tccom0010001atarv on \"tarv\".ttccom001000 ( t_count asc, t_name asc ) in idx ");
    EXPECT_EQ(inf_create_index_text(dd, index, "", "FRAGMENT BY EXPRESSION x"),
              "create   index tccom0010001atarv on \"tarv\".ttccom001000 ( t_count asc, t_name asc ) fragment by "
              "EXPRESSION x");
    // The name must be the one the index was created with. This text ends in a semicolon and a
    // newline, unlike those that create.
    EXPECT_EQ(inf_drop_index_text(dd, index), "drop index tccom0010001atarv;\n");
}

}  // namespace
}  // namespace tarv::driver
