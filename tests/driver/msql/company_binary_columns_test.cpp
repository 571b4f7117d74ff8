/*
 * Checks that a column can be binary in one company and text in another, first in the table
 * descriptions the driver keeps and then in the tables it creates. The binary-columns file is
 * written before connecting, descriptions are loaded for a company, and tables are created from
 * them. The stored type is read over a direct connection, so the creation has to be committed
 * first.
 */
#include <sqlext.h>

#include "driver/msql/msql_test.h"
#include "support/postgres/direct_connection.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

/// The binary-columns file names `code` binary in company 100 alone, and `note` in every company.
class CompanyBinaryColumns : public MsqlTest {
protected:
    void SetUp() override {
        environment.write("lib/msql/msql_binarycolumns", "tctst004 100:code\ntctst004 *:note\n");
        connect();
    }

    static TableDescription in_company(int compnr) {
        TableDescription description = describe(
            "tctst004", {{"key", QDM_LONG}, {"code", QDM_STRING, 6}, {"note", QDM_STRING, 6}, {"name", QDM_STRING, 6}});
        description.compnr = static_cast<Compnr>(compnr);
        return description;
    }

    /// `create` for a company other than 100.
    dbs_table& create_in(int compnr) {
        // The description must be loaded for this company first, since the request names the table
        // only by name and company number.
        const dbs_dd& dd = load(in_company(compnr));
        const ExeTblCntrRequest request{s_id, dd.name, static_cast<Compnr>(compnr), table_command_word(T_CRTBL), 0};
        EXPECT_EQ(AttachedDriver::call(request).retval, 0) << environment.logs();
        EXPECT_EQ(end(D_COMMIT), 0) << environment.logs();
        return table_of(dd);
    }

    // The column must exist in the description, as the result of the look-up is used directly.
    static int32_t type_of(const dbs_dd& dd, std::string_view column) {
        return dbs_dd_find_column(dd, column)->db_type;
    }

    /// The type of the column in the table that the database keeps for the company.
    static std::string stored_type(int compnr, const std::string& column) {
        // The company is padded to three digits, so company 100 gives the table ttctst004100. The
        // query must find the column, because the first row is read unconditionally.
        const postgres::Rows rows = tarv::test::DirectConnection().execute(
            formatted("SELECT data_type FROM information_schema.columns WHERE table_name = 'ttctst004%03d' AND "
                      "column_name = '%s'",
                      compnr, column.c_str()));
        return std::string(rows.at(0, 0).bytes.value());
    }
};

TEST_F(CompanyBinaryColumns, AreBinaryInTheirCompanyAloneWhicheverCompanyCameFirst) {
    // Company 100 comes first in one round and second in the other. A type carried over from the
    // first company would make `code` binary in 200, or text in 100.
    for (const auto& [first, second] : {std::pair{100, 200}, std::pair{300, 100}}) {
        dbs_dd& loaded = load(in_company(first));
        // This company was not passed to `load`, yet its description must follow the file's
        // entries for its own number.
        const dbs_dd& copied = *dbs_dd_get("tctst004", second);
        for (const dbs_dd* dd : {static_cast<const dbs_dd*>(&loaded), &copied}) {
            ASSERT_EQ(dd->phys_compnr, dd->log_compnr);
            const bool own = dd->phys_compnr == 100;
            EXPECT_EQ(type_of(*dd, "code"), own ? SQL_BINARY : SQL_CHAR) << dd->key;
            EXPECT_EQ(dbs_dd_find_column(*dd, "code")->has(kColBinary), own) << dd->key;
            EXPECT_EQ(type_of(*dd, "note"), SQL_BINARY) << dd->key;
            EXPECT_EQ(type_of(*dd, "name"), SQL_CHAR) << dd->key;
            // An index refers to its columns by pointer. A description copied without redirecting
            // them would still point into the other company's columns, which differ in type.
            const dbs_column* key = dd->indexes.front().parts.front();
            EXPECT_TRUE(key >= dd->columns.data() && key < dd->columns.data() + dd->columns.size())
                << dd->key << ": the index points into the company's own columns";
        }
        // The descriptions are dropped so that the next round starts without company 100 and 300
        // really comes first.
        dbs_dd_free_all();
    }
}

TEST_F(CompanyBinaryColumns, KeepTheCompanysTextAsBytesInItsOwnTable) {
    // The value has a control byte, a byte that never occurs in UTF-8, and trailing spaces, which
    // a text column could alter. The whole row must come back unchanged in both companies.
    const std::string code = "a\x01\xfe  ";
    for (const int compnr : {100, 200}) {
        dbs_table& table = create_in(compnr);
        std::string row = row_of(table.dd, {compnr});
        row.replace(dbs_dd_find_column(table.dd, "code")->offset, code.size(), code);
        ASSERT_EQ(insert(table, row), 0) << environment.logs();
        ASSERT_EQ(end(D_COMMIT), 0);
        EXPECT_EQ(read(table, compnr), row) << compnr;
        ASSERT_EQ(end(D_COMMIT), 0);
    }
    EXPECT_EQ(stored_type(100, "t_code"), "bytea");
    EXPECT_EQ(stored_type(200, "t_code"), "character");
    EXPECT_EQ(stored_type(200, "t_note"), "bytea");
}

}  // namespace
}  // namespace tarv::driver::test
