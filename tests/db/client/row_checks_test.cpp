#include "db/client/domain_checks.h"
#include "db/client/fixture.h"
#include "db/client/permissions.h"
#include "db/dictionary/defaults.h"
#include "env/user_record.h"

namespace tarv {
namespace {

using testing::HasSubstr;

std::string row_with(const qpd_table& table, std::string_view column, std::string_view value) {
    std::string row(as_text(table.default_row));
    fill_default(*qpd_find_column(table, column), row, value);
    return row;
}

using Permissions = ClientFixture;

TEST_F(Permissions, TheFirstKeyOfARoleDecidesAndTheBestRoleWins) {
    user_record().usertype = 'N';
    user_record().roles = "sales:other";
    environment.write(role_file_name(RoleType::kTable, "sales"),
                      "sales:\ntc:*:D\ntccom001:*:R\ntccom001:100:D:kind = 5\ntccom001:100:M:kind > 1\n"
                      "tccom001.name:*:R\n");
    environment.write(role_file_name(RoleType::kTable, "other"), "other:\n*:200:D\n");
    log_on("db2(a)");
    const dbc_cursor& cursor = *open(start());
    const qpd_table& table = cursor.table();

    for (const auto& [kind, level] : {std::pair("1", kPermRead), {"2", kPermModify}, {"5", kPermDelete}}) {
        EXPECT_EQ(get_table_permission(cursor, row_with(table, "kind", kind)), level) << kind;
    }
    EXPECT_EQ(get_table_permission(cursor, {}), kPermConditional);
    EXPECT_EQ(get_table_field_permission(cursor, *qpd_get_field("tccom001.name"), {}), kPermRead);
    EXPECT_EQ(get_table_field_permission(cursor, *qpd_get_field("tccom001.kind"), {}), kPermNoField);

    EXPECT_EQ(qdm_action_allowed(cursor, T_CLTBL, {}), -1);
    EXPECT_EQ(qdm_errno, E_QDM_PERMISSION);
    EXPECT_EQ(check_action_allowed(table, table.default_row, DB_BUFFERED_DELETE, 200, 200), 0);
    EXPECT_EQ(check_action_allowed(table, table.default_row, DB_BUFFERED_DELETE, 100, 200), -1);
}

using DomainChecks = DictionaryFixture;

TEST_F(DomainChecks, EachRuleNamesItself) {
    write("dxx.pd",
          "D\n:NAME xxcode\n:TYPE s\n:CLEN 4\n:CONV u\n:ILCH ?\n"
          "D\n:NAME xxprice\n:TYPE d\n:DIGV 3\n");
    write("dxxtst001",
          "F\n:NAME xxtst001.id\n:DOMA tclong\n:FILL\n:DEFA 7\nF\n:NAME xxtst001.code\n:DOMA xxcode\n"
          "F\n:NAME xxtst001.price\n:DOMA xxprice\nF\n:NAME xxtst001.part\n:DOMA tcpercent\n"
          "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF xxtst001.id\n");
    const qpd_table* const table = qpd_get_table("xxtst001");
    ASSERT_NE(table, nullptr) << environment.logs();
    EXPECT_TRUE(c_domain_check_row(*table, row_with(*table, "id", "0")));

    user_record().domaincheck = 1;
    const struct {
        const char* column;
        const char* good;
        const char* bad;
        const char* message;
    } cases[] = {
        {"id", "1", "0", "xxtst001.id not according to FILL (value 0)"},
        {"part", "100", "101", "xxtst001.part not according to RANG (value 101)"},
        {"price", "-5000", "1000", "xxtst001.price not according to DIGV (value 1000.000000)"},
        {"code", "AB", "Ab", "xxtst001.code not according to CONV:u (value 'Ab  ')"},
        {"code", "", "A?", "xxtst001.code not according to ILCH (value 'A?  ')"},
    };
    for (const auto& [column, good, bad, message] : cases) {
        EXPECT_TRUE(c_domain_check_row(*table, row_with(*table, column, good))) << message;
        EXPECT_EQ(c_first_domain_violation(*table, row_with(*table, column, bad)), qpd_find_column(*table, column));
        EXPECT_FALSE(c_domain_check_row(*table, row_with(*table, column, bad)));
        EXPECT_THAT(environment.logs(), HasSubstr(message));
    }
    EXPECT_THAT(environment.logs(), HasSubstr("The primary key is: _index1={7}"));
}

}  // namespace
}  // namespace tarv
