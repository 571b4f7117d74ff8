/*
 * Exercises the checks that stand between a client and a row: whether the user's roles permit an
 * action, and whether values obey their dictionary domains. Permission tests fill the shared user
 * record and write role files first, then log on and open a cursor, whose table and default row
 * feed the questions. Domain tests write dictionary files or build columns by hand, and switch
 * domaincheck in the same user record. Refusals are read back from the returned codes and from the
 * log.
 */
#include "db/client/domain_checks.h"
#include "db/client/fixture.h"
#include "db/client/permissions.h"
#include "db/dictionary/defaults.h"
#include "env/users/user_record.h"
#include "text/store_mode.h"

namespace tarv {
namespace {

using testing::HasSubstr;

// Works on a copy, so the table's own default row stays as it was. The column must exist, since
// the lookup is dereferenced at once.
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

    // File order does not decide, as tc:*:D stands first and is not used. Kind 5 meets the first
    // condition and gets D, though kind > 1 holds too; kind 2 gets M from the second; kind 1 fails
    // both and falls back to R of tccom001:*. The key of the role other is for company 200 and
    // adds nothing here.
    for (const auto& [kind, level] : {std::pair("1", kPermRead), {"2", kPermModify}, {"5", kPermDelete}}) {
        EXPECT_EQ(get_table_permission(cursor, row_with(table, "kind", kind)), level) << kind;
    }
    EXPECT_EQ(get_table_permission(cursor, {}), kPermConditional);
    EXPECT_EQ(get_table_field_permission(cursor, *qpd_get_field("tccom001.name"), {}), kPermRead);
    // The field name has a key of its own; kind has none, which is reported as such and not as the
    // table's permission.
    EXPECT_EQ(get_table_field_permission(cursor, *qpd_get_field("tccom001.kind"), {}), kPermNoField);

    EXPECT_EQ(qdm_action_allowed(cursor, T_CLTBL, {}).error(), E_QDM_PERMISSION);
    // In company 200 sales gives R and other gives D, so the better one allows the delete. In
    // company 100 the default row, with kind 0, gets no more than R, which is why the pair 100 and
    // 200 is refused.
    EXPECT_TRUE(check_action_allowed(table, table.default_row, DB_BUFFERED_DELETE, 200, 200));
    EXPECT_EQ(check_action_allowed(table, table.default_row, DB_BUFFERED_DELETE, 100, 200).error(), E_QDM_PERMISSION);
}

TEST_F(Permissions, ConditionsWithoutARowAndTheCompaniesDecideTheActions) {
    user_record().usertype = 'N';
    user_record().roles = "cond:field:read";
    environment.write(role_file_name(RoleType::kTable, "cond"), "cond:\ntccom001:100:D:kind = 5\n");
    environment.write(role_file_name(RoleType::kTable, "field"), "field:\ntccom001.name:*:D\n");
    environment.write(role_file_name(RoleType::kTable, "read"), "read:\ntccom001.name:*:W\n*:200:R\n");
    log_on("db2(a)");
    const dbc_cursor& cursor = *open(start());
    const qpd_table& table = cursor.table();

    // Without a row a condition denies a table operation and lets a row action through to the driver.
    EXPECT_EQ(check_action_allowed(table, {}, T_DRTBL, 100, 100).error(), E_QDM_PERMISSION);
    EXPECT_TRUE(check_action_allowed(table, {}, DB_BUFFERED_DELETE, 100, 100));
    // With one, it is tested: kind is 0 in the default row, and no other key of the role names the table.
    EXPECT_EQ(check_action_allowed(table, table.default_row, DB_BUFFERED_INSERT, 100, 100).error(), E_QDM_PERMISSION);
    EXPECT_TRUE(check_action_allowed(table, row_with(table, "kind", "5"), DB_BUFFERED_INSERT, 100, 100));
    // Both companies of a mapped cursor must allow it, and a row action needs its row.
    EXPECT_EQ(check_action_allowed(table, row_with(table, "kind", "5"), DB_BUFFERED_UPDATE, 100, 200).error(),
              E_QDM_PERMISSION);
    EXPECT_EQ(check_action_allowed(table, {}, DB_DELETE, 100, 100).error(), E_QDM_PERMISSION);
    // The refusal concerns the code itself: DB_BUFFERED_DELETE passed above with the same empty
    // row.
    EXPECT_THAT(environment.logs(), HasSubstr(formatted("Wrong com_code (%d)", DB_DELETE)));
    // A role that gives W ends the field's walk, whatever came before.
    EXPECT_EQ(get_table_field_permission(cursor, *qpd_get_field("tccom001.name"), {}), kPermWrite);
    EXPECT_EQ(perm_all_levels(), kPermAll);
}

TEST_F(Permissions, AFieldsOwnValueKeepsItsByteSignedAndItsTextWithoutThePadding) {
    user_record().usertype = 'N';
    user_record().roles = "sales";
    environment.write(role_file_name(RoleType::kTable, "sales"),
                      "sales:\ntccom001.kind:*:W:$$ < 0\ntccom001.name:*:W:$$ = \"ab\"\n");
    log_on("db2(a)");
    const dbc_cursor& cursor = *open(start());
    const qpd_column& kind = *qpd_get_field("tccom001.kind");
    std::string row(as_text(cursor.table().default_row));
    // Read as signed, the byte is 200 - 256 = -56, so $$ < 0 holds. Read as unsigned it would fail
    // the condition and W would not be given.
    row[kind.offset] = static_cast<char>(200);
    EXPECT_EQ(get_table_field_permission(cursor, kind, row), kPermWrite);
    fill_default(*qpd_get_field("tccom001.name"), row, "ab");
    EXPECT_EQ(get_table_field_permission(cursor, *qpd_get_field("tccom001.name"), row), kPermWrite);
}

// A role file with a heading and no keys is valid and yields kPermNone, so the log on succeeds and
// the refusal comes with the operation.
TEST_F(Permissions, ARoleWithoutPermissionsDeniesEveryTableOperation) {
    user_record().usertype = 'N';
    user_record().roles = "empty";
    environment.write(role_file_name(RoleType::kTable, "empty"), "empty:\n");
    log_on("db2(a)");
    const dbc_cursor& cursor = *open(start());
    EXPECT_EQ(get_table_permission(cursor, {}), kPermNone);
    for (const int action : {T_CRTBL, T_CLTBL, T_DRTBL, T_LOCK, T_ALTER}) {
        EXPECT_EQ(qdm_action_allowed(cursor, action, {}).error(), E_QDM_PERMISSION) << action;
    }
}

TEST_F(Permissions, TheQuestionIsTracedWithTheRolesThatAnswerIt) {
    user_record().usertype = 'N';
    user_record().roles = "sales";
    environment.write(role_file_name(RoleType::kTable, "sales"), "sales:\n*:*:D\n");
    log_on("db2(a)");
    std::string traced;
    // The printer refers to the local string, so it has to be replaced before the test returns; a
    // later trace would otherwise write to a string that is gone.
    role_set_printer([&](const std::string& line) { traced += line; });
    user_record().debug_level |= kTraceRoles;
    EXPECT_TRUE(qdm_action_allowed(*open(start()), T_LOCK, {}));
    user_record().debug_level &= ~kTraceRoles;
    role_set_printer([](const std::string& line) { std::fputs(line.c_str(), stderr); });
    EXPECT_THAT(traced, HasSubstr(formatted("PERM: %-45s for    : 'tccom001'\n", "check_action_allowed")));
    EXPECT_THAT(traced, HasSubstr("ROLE: role name sales      type Table  : Get Role"));
}

TEST(RowPrinting, EachTypeOfValueHasItsForm) {
    const auto column = [](ColumnType type, uint16_t flags = 0) {
        qpd_column made;
        made.type = type;
        made.flags = flags;
        return made;
    };
    // Numbers have their high byte first: FF FE is -2, and 00 0B 46 46 is 738886, the day number
    // of 1 January 2024 when 1 January of year 1 is day 1. A single byte prints unsigned, C8 as
    // 200. A string ends at its zero byte, which drops the c. The last byte of a multi-language
    // text is its indicator: 3F is language 63, and BF, with the top bit set, prints blanks for
    // the language.
    const struct {
        qpd_column column;
        std::string element;
        const char* text;
    } cases[] = {
        {column(QDM_SHORT), std::string("\xFF\xFE", 2), "-2"},
        {column(QDM_CHAR), "\xC8", "200"},
        {column(QDM_DATE), std::string("\x00\x0B\x46\x46", 4), "01012024"},
        {column(QDM_RAW), "\x0A\xFF", "0AFF"},
        {column(QDM_STRING), std::string("ab\0c", 4), "'ab'"},
        {column(QDM_STRING, kColumnMultiLanguage), "ab \x3F", "'ab '(und)"},
        {column(QDM_STRING, kColumnMultiLanguage), "ab \xBF", "'ab '(     )"},
    };
    for (const auto& [column, element, text] : cases) EXPECT_EQ(c_format_value(column, element), text);
}

using DomainChecks = DictionaryFixture;

TEST_F(DomainChecks, EachRuleNamesItself) {
    write("dxx.pd",
          "D\n:NAME xxcode\n:TYPE s\n:CLEN 4\n:CONV u\n:ILCH ?\n"
          "D\n:NAME xxprice\n:TYPE d\n:DIGV 3\n"
          "D\n:NAME xxword\n:TYPE s\n:CLEN 4\n:LECH AB\n");
    // The default 7 for id satisfies FILL, so a bad value in another column is the one fault in
    // its row.
    write("dxxtst001",
          "F\n:NAME xxtst001.id\n:DOMA tclong\n:FILL\n:DEFA 7\nF\n:NAME xxtst001.code\n:DOMA xxcode\n"
          "F\n:NAME xxtst001.price\n:DOMA xxprice\nF\n:NAME xxtst001.part\n:DOMA tcpercent\n"
          "F\n:NAME xxtst001.word\n:DOMA xxword\n"
          "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF xxtst001.id\n");
    const qpd_table* const table = qpd_get_table("xxtst001");
    ASSERT_NE(table, nullptr) << environment.logs();
    // The switch is still off here, so an id of 0 passes in spite of FILL.
    EXPECT_TRUE(c_domain_check_row(*table, row_with(*table, "id", "0")));

    user_record().domaincheck = 1;
    // The pairs probe the edges: 100 is in range and 101 is not, an empty code passes CONV and
    // ILCH, and the blank in "B A" passes though LECH lists just A and B. Messages show a text
    // padded to the four characters of CLEN, hence 'Ab  '.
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
        {"word", "B A", "AC", "xxtst001.word not according to LECH (value 'AC  ')"},
    };
    for (const auto& [column, good, bad, message] : cases) {
        EXPECT_TRUE(c_domain_check_row(*table, row_with(*table, column, good))) << message;
        // Compares pointers into the table's own columns, so the check must find the very column
        // that was changed.
        EXPECT_EQ(c_first_domain_violation(*table, row_with(*table, column, bad)), qpd_find_column(*table, column));
        EXPECT_FALSE(c_domain_check_row(*table, row_with(*table, column, bad)));
        EXPECT_THAT(environment.logs(), HasSubstr(message));
    }
    EXPECT_THAT(environment.logs(), HasSubstr("The primary key is: _index1={7}"));
}

TEST_F(DomainChecks, EachColumnCheckGivesItsCodeWhateverTheResourceSays) {
    write("dxx.pd",
          "D\n:NAME xxcode\n:TYPE s\n:CLEN 4\n:CONV u\n:ILCH ?\n"
          "D\n:NAME xxlower\n:TYPE s\n:CLEN 4\n:CONV l\n"
          "D\n:NAME xxprice\n:TYPE d\n:DIGV 3\n"
          "D\n:NAME xxplain\n:TYPE s\n:CLEN 4\n"
          "D\n:NAME xxword\n:TYPE s\n:CLEN 4\n:LECH AB\n");
    write("dxxtst001",
          "F\n:NAME xxtst001.id\n:DOMA tclong\n:FILL\nF\n:NAME xxtst001.code\n:DOMA xxcode\n"
          "F\n:NAME xxtst001.price\n:DOMA xxprice\nF\n:NAME xxtst001.part\n:DOMA tcpercent\n"
          "F\n:NAME xxtst001.word\n:DOMA xxword\nF\n:NAME xxtst001.low\n:DOMA xxlower\n"
          "F\n:NAME xxtst001.plain\n:DOMA xxplain\n"
          "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF xxtst001.id\n");
    const qpd_table* const table = qpd_get_table("xxtst001");
    ASSERT_NE(table, nullptr) << environment.logs();
    const auto column = [&](std::string_view name) -> const qpd_column& { return *qpd_find_column(*table, name); };
    // The functions below must give their codes while the switch is off, the state in which
    // c_domain_check_row lets a wrong row pass.
    ASSERT_EQ(user_record().domaincheck, 0);

    EXPECT_EQ(c_dd_check_integer(column("id"), 0), kDomainFill);
    EXPECT_EQ(c_dd_check_integer(column("part"), 0), kDomainOk);
    EXPECT_EQ(c_dd_check_integer(column("part"), 101), kDomainRange);
    EXPECT_EQ(c_dd_check_real(column("price"), 1000), kDomainDigits);
    EXPECT_EQ(c_dd_check_real(column("price"), -999.5), kDomainOk);
    // "A?" holds no lower-case letter, so CONV:u is met and ILCH is the rule that fails.
    EXPECT_EQ(c_dd_check_string(column("code"), "A?  "), kDomainIllegalCharacter);
    EXPECT_EQ(c_dd_check_string(column("word"), "AC  "), kDomainNotLegalCharacter);
    EXPECT_EQ(c_dd_check_string(column("code"), "Ab  "), kDomainNotUpperCase);
    EXPECT_EQ(c_dd_check_string(column("low"), "aB  "), kDomainNotLowerCase);
    EXPECT_EQ(c_dd_check_string(column("code"), "    "), kDomainOk);

    EXPECT_TRUE(c_dd_has_checks(column("part")));
    EXPECT_TRUE(c_dd_has_checks(column("price")));
    EXPECT_TRUE(c_dd_has_checks(column("code")));
    // FILL does not count as a check here, yet c_dd_check_integer refuses 0 for this same column.
    // A false answer therefore does not mean that a value cannot fail.
    EXPECT_FALSE(c_dd_has_checks(column("id")));
    const std::vector<std::string_view> names = {"No domain errors", "FILL", "RANG", "ILCH", "LECH", "CONV:u",
                                                 "CONV:l",           "DIGV", "PLEN", "NOHI", "MULA", "Error"};
    // The position in the list is the code, so the order matters. Code 11, one past MULA, and -1
    // both give "Error".
    for (int code = 0; code < static_cast<int>(names.size()); ++code) EXPECT_EQ(c_dd_error_name(code), names[code]);
    EXPECT_STREQ(c_dd_error_name(-1), "Error");
}

/// Two slots of three bytes, each with its indicator: valid (0x40) and a language, 63 being "und".
std::string two_slots(std::string_view first, uint8_t first_indicator, std::string_view second,
                      uint8_t second_indicator) {
    // Texts of three bytes give 3 + 1 + 3 + 1 = 8 bytes, the size of the columns below.
    return std::string(first) + static_cast<char>(first_indicator) + std::string(second) +
           static_cast<char>(second_indicator);
}

TEST_F(DomainChecks, AMultiLanguageValueWithATextUnderUndIsRefused) {
    qpd_domain plain;
    qpd_column column;
    column.name = "xxtst001.desc";
    column.type = QDM_STRING;
    column.flags = kColumnMultiLanguage;
    column.dept = 2;
    column.size = 8;
    // The column keeps a pointer, so the domain must outlive it. It has no rules set, which leaves
    // those for multi-language values to do the refusing.
    column.domain = &plain;
    user_record().domaincheck = 1;

    // 0x40 is language 0, 0x41 language 1 and 0x7f is 0x40 + 63, "und". Equal texts in one
    // language pass, as do two empty ones under "und". In the last case the first indicator lacks
    // the valid bit.
    const struct {
        std::string value;
        const char* error;
    } cases[] = {
        {two_slots("ab ", 0x40, "ab ", 0x40), nullptr},
        {two_slots("ab ", 0x40, "cd ", 0x41), nullptr},
        {two_slots("   ", 0x7f, "   ", 0x7f), nullptr},
        {two_slots("ab ", 0x7f, "ab ", 0x7f), "language indicator \"und\" implies an empty description"},
        {two_slots("ab ", 0x40, "   ", 0x41),
         "no mix of empty and non-empty descriptions within a multilanguage value"},
        {two_slots("ab ", 0x00, "ab ", 0x40), "a status byte of this multilanguage value contains an error"},
    };
    for (const auto& [value, error] : cases) {
        EXPECT_EQ(c_mlv_check(column, ConstRow(value.data(), value.size())), error == nullptr) << value;
        if (error) {
            EXPECT_THAT(environment.logs(), HasSubstr(formatted("xxtst001.desc is not a correct MLV: %s", error)));
        }
    }
}

TEST_F(DomainChecks, TheMessageTextGrowsByLinesAndSaysHowMuchItTook) {
    // The text is shared by all callers and outlives the test, so it is emptied before and after.
    c_error_text().clear();
    // The result counts the line end, which is added when the text has none: "one" takes 4, and
    // "two 2" brings its own and takes 6. The 4000 characters are cut to 3071 plus a line end. The
    // true of the second call also sends the line to the log.
    EXPECT_EQ(c_error_text_add(false, "%s", "one"), 4);
    EXPECT_EQ(c_error_text_add(true, "two %d\n", 2), 6);
    EXPECT_EQ(c_error_text_add(false, "%s", std::string(4000, 'x').c_str()), 3072);
    EXPECT_EQ(c_error_text(), "one\ntwo 2\n" + std::string(3071, 'x') + "\n");
    EXPECT_THAT(environment.logs(), HasSubstr("two 2"));
    c_error_text().clear();
}

TEST_F(DomainChecks, EachFailingElementHasItsLineAndOnlyLayoutColumnsHoldHighBytes) {
    qpd_domain plain;
    plain.ilchar = "?";
    // The size covers the whole column: with dept 2 each element has 4 bytes, with dept 1 it has
    // 8.
    const auto column_of = [&](const char* name, uint32_t flags, int dept) {
        qpd_column column;
        column.name = name;
        column.type = QDM_STRING;
        column.flags = flags;
        column.dept = dept;
        column.size = 8;
        column.domain = &plain;
        return column;
    };
    user_record().domaincheck = 1;
    // The setting outlives the test, so the old value is kept and put back at the end.
    const int previous = TSSset_high_ascii_tolerance(0);

    const qpd_column array = column_of("xxtst001.list", kColumnMandatory, 2);
    const std::string two = "A?  B?  ";
    EXPECT_FALSE(c_mlv_check(array, ConstRow(two.data(), two.size())));
    // Both lines must appear, which shows that the check goes on after the first bad element.
    EXPECT_THAT(environment.logs(), HasSubstr("xxtst001.list not according to ILCH (value 'A?  ')\n"));
    EXPECT_THAT(environment.logs(), HasSubstr("xxtst001.list not according to ILCH (value 'B?  ')\n"));

    // Both slots under "und" and empty: a correct value, each of whose slots is missing.
    const qpd_column texts = column_of("xxtst001.desc", kColumnMandatory | kColumnMultiLanguage, 2);
    const std::string undetermined = two_slots("   ", 0x7f, "   ", 0x7f);
    EXPECT_FALSE(c_mlv_check(texts, ConstRow(undetermined.data(), undetermined.size())));
    EXPECT_THAT(environment.logs(), HasSubstr("xxtst001.desc not according to FILL (value '   ') language: und  \n"));

    // E9 lies above 7F, the end of ASCII. The two column names differ by one letter, so the name
    // decides whether the byte is accepted.
    const std::string high = "caf\xE9    ";
    for (const auto& [name, passes] : {std::pair{"ttadv304.layo", true}, std::pair{"ttadv304.lay", false}}) {
        const qpd_column column = column_of(name, 0, 1);
        EXPECT_EQ(c_mlv_check(column, ConstRow(high.data(), high.size())), passes) << name;
    }
    EXPECT_THAT(environment.logs(), HasSubstr("ttadv304.lay not according to NOHI"));
    TSSset_high_ascii_tolerance(previous);
}

}  // namespace
}  // namespace tarv
