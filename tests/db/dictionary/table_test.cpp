/*
 * Covers tables in the dictionary: the row layout, indexes, column groups and references built
 * from a table file, the refusal of faulty files, the plain and new versions, and keys made from
 * rows. A test writes a file for tcnew001 or takes a sample table, loads it through a get function
 * and inspects the records. The get functions load on demand, while lookup and find functions see
 * only what is already loaded, so the order of calls is often the point of a test. Failures show
 * as a null result, in qdm_errno or in the log.
 */
#include "db/common/errors.h"
#include "db/dictionary/defaults.h"
#include "db/dictionary/dump.h"
#include "db/dictionary/fixture.h"
#include "db/dictionary/keys.h"
#include "db/dictionary/reference_chain.h"
#include "env/texts/data_languages.h"
#include "env/texts/error_texts.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using Tables = DictionaryFixture;

// Joins the names without their table prefix, so that a whole list can be compared with one string
// such as "aa bb cc".
std::string names(ColumnList list) {
    std::vector<std::string_view> names;
    for (const qpd_column* column : list) names.push_back(column->name_proper());
    return join(names, " ");
}

// The attributes are lines without a final newline, which is added here. Empty attributes leave a
// blank line, and that counts in the line numbers of messages.
std::string column(std::string_view name, std::string_view attributes) {
    return "F\n:NAME tcnew001." + std::string(name) + '\n' + std::string(attributes) + '\n';
}

TEST_F(Tables, TheDefaultRowHoldsEveryTypeInItsEncoding) {
    const qpd_table* table = qpd_get_table("tctst001");
    ASSERT_TRUE(table);
    // Integers have the high byte first and floating values the low byte first: C8 is 200, FFFE is
    // -2, 0000C03F is 1.5 and 0000000000000240 is 2.25. Texts are filled up with blanks, so abc
    // takes six bytes here.
    EXPECT_EQ(hex_encode(as_text(table->default_row)),
              "00000000"
              "C8"
              "FFFE"
              "0000C03F"
              "0000000000000240"
              "616263202020" +
                  hex_encode(std::string(40, ' ')) +
                  "00000000"
                  "00000000"
                  "02"
                  "00000000"
                  "0AFF0000"
                  "000700070007"
                  "00000000"
                  "FFFF");
    EXPECT_EQ(table->int_len, table->default_row.size());
    // The declared columns end at real_len, and _compnr starts four bytes further on. The size of
    // a whole row is therefore int_len, not real_len.
    EXPECT_EQ(qpd_get_field("tctst001._compnr")->offset, table->real_len + 4);
    EXPECT_EQ(qpd_default_value(*table, *qpd_get_field("tctst001.byte")), "200");
    EXPECT_EQ(qpd_default_value(*table, *qpd_get_field("tctst001.double")), "2.250000");
}

TEST_F(Tables, AMultiLanguageColumnHasASlotForEachLanguage) {
    // The languages are read before the first request for the table, because loading it turns
    // their number into dept.
    al_read_data_langs("en_US:b\nnl_NL:a\n");
    const qpd_column* description = qpd_get_field("tcitm001.dsca");
    EXPECT_EQ(description->dept, 2);
    const std::string slot = std::string(40, ' ') + kDefaultLanguageByte;
    EXPECT_EQ(description->value(qpd_get_table("tcitm001")->default_row), slot + slot);
}

TEST_F(Tables, IndexesGroupsAndRangesFollowTheirSections) {
    // The column outer names pair before the file defines it, so children can be resolved only
    // once the later sections are known.
    write("dtcnew001",
          column("aa", ":DOMA tclong") + column("hidden", ":DOMA tclong\n:DBAC 0") + column("bb", ":DOMA tcshort") +
              column("cc", ":DOMA tccode") + column("outer", ":CHLD tcnew001.pair    tcnew001.cc") +
              column("pair", ":CHLD tcnew001.aa      tcnew001.bb") + column("last", ":DOMA tclong\n:DBAC 0") +
              "I\n:INDX 7\n:DUPL 1\n:KEYF tcnew001.cc      tcnew001.bb\n"
              "I\n:INDX 1\n:KEYF tcnew001.outer\n"
              "L\n:COLS tcnew001.pair    tcnew001.unknown\n"
              "S\n:COLS tcnew001.cc\n");
    const qpd_table* table = qpd_get_table("tcnew001");
    ASSERT_TRUE(table) << environment.logs();
    // aa lies at 0, hidden at 4, bb at 8 and cc at 10 with six bytes, which ends at 16. The
    // trailing column last has DBAC 0 and is not counted, whereas hidden keeps its place between
    // the others.
    EXPECT_EQ(table->real_len, 16);
    // The size is the sum of the parts, 4 + 2 + 6, and not the distance from the first to the
    // last, since hidden lies in between.
    EXPECT_EQ(qpd_get_field("tcnew001.outer")->size, 12);
    EXPECT_EQ(names(qpd_get_field("tcnew001._index1")->children), "aa bb cc");
    EXPECT_EQ(names(qpd_get_field("tcnew001._index7")->children), "cc bb");
    // Index 1 names a single column, so that column is the primary key, although _index1 lists the
    // parts aa, bb and cc inside it.
    EXPECT_EQ(table->primary_key_column->name, "tcnew001.outer");
    ASSERT_EQ(table->column_groups.size(), 2U);
    EXPECT_EQ(names(table->column_groups[0]) + ", " + names(table->column_groups[1]), "aa bb, cc");
    // A range is an offset and a length. The gap from 4 to 8 is the column hidden; bb and cc
    // adjoin and merge into eight bytes from offset 8.
    EXPECT_THAT(table->column_ranges, ElementsAre(ColumnRange{0, 4}, ColumnRange{8, 8}));
    EXPECT_EQ(names(table->s_columns), "cc");

    // Index 7 starts with cc and index 1 with aa, so only index 7 has the list as its leading
    // part.
    const IndexMatch leading = qpd_index_column_list(*table, table->s_columns);
    EXPECT_EQ(leading.mode, IndexMatch::kLeadingParts);
    EXPECT_EQ(leading.index->nr, 7);
}

TEST_F(Tables, AFaultyFileIsRefusedWithItsNameAndTheReason) {
    // The lengths lie just beyond the limits: 501 against a key of 500, and twice 32765, which is
    // 65530, against a row of 65528.
    write("dzz.pd",
          "D\n:NAME zzkey\n:TYPE s\n:CLEN 501\nD\n:NAME zzhuge\n:TYPE s\n:CLEN 32765\n"
          "D\n:NAME zzshort\n:TYPE l\n:CLEN 2\n");
    const std::string id = column("id", ":DOMA tclong");
    const std::pair<std::string, const char*> cases[] = {
        {id + column("aa", ":DOMA tcnone"), "search domain 'tcnone' failed (%s, line 6)"},
        {id + column("aa", ""), "column tcnew001.aa has no domain (%s, line 4)"},
        {id + id, "column tcnew001.id is defined twice"},
        {column("aa", ":DOMA zzshort"), "without a valid type and length"},
        {column("aa", ":DOMA tcblob\n:DEFA x"), "is of type BLOB and has a default value."},
        {column("aa", ":DOMA tclong\n:DEPT 2\n:CDF:"), "tcnew001.aa is an array column and has CDF set."},
        {column("aa", ":DOMA zzhuge\n:DEPT 2"), "max = 65528, actual length = 65530"},
        {column("aa", ":CHLD tcnew001.none"), "Can't find child column tcnew001.none"},
        {column("aa", ":CHLD tcnew001.bb") + column("bb", ":CHLD tcnew001.aa"), "contains itself"},
        {column("rcd_utc", ":DOMA tclong"), "rcd_utc column must be of type QDM_TIME"},
        {id + "I\n:INDX 1\n:KEYF tcnew001.none\n", "column tcnew001.none not found in DD"},
        {id + "I\n:KEYF tcnew001.id\n", "Illegal key 1 nr 0"},
        {column("aa", ":DOMA zzkey") + "I\n:INDX 1\n:KEYF tcnew001.aa\n", "(=500) for index 1 (length 501)"},
        {column("aa", ":CHLD tccom001.cuno") + "L\n:COLS tcnew001.aa\n", "Column offset too large or too small."},
        {":RESU x\nD\n", "no F line"},
    };
    // The dictionary is not reset between the rounds: a refused table is not remembered, so the
    // next request reads the file just written. The corrected file at the end loads for the same
    // reason.
    for (const auto& [contents, reason] : cases) {
        const std::string path = write("dtcnew001", contents);
        EXPECT_FALSE(qpd_get_table("tcnew001")) << reason;
        // The %s in a reason stands for the path, which is known only after the file is written.
        EXPECT_THAT(environment.logs(), HasSubstr(replace_all(reason, "%s", path)));
    }
    EXPECT_EQ(qdm_errno, E_QDM_DD_CORRUPT);

    write("dtcnew001", id);
    EXPECT_TRUE(qpd_get_table("tcnew001"));
}

TEST_F(Tables, ANameThatAListCannotFindIsReportedWithItsLineAndLeftOut) {
    // The second name of each list begins a blank too late, in the slot of 17 characters.
    const std::string path = write("dtcnew001", column("aa", ":DOMA tclong") + column("bb", ":DOMA tclong") +
                                                    "L\n:COLS tcnew001.aa       tcnew001.bb\n"
                                                    "A\n:COLS tcnew001.aa       tcnew001.bb\n"
                                                    "S\n:COLS tcnew001.aa       tcnew001.bb\n");
    const qpd_table* table = qpd_get_table("tcnew001");
    ASSERT_TRUE(table) << environment.logs();
    EXPECT_THAT(table->column_ranges, ElementsAre(ColumnRange{0, 4}));
    EXPECT_EQ(names(table->s_columns), "aa");
    const std::string logs = environment.logs();
    for (const auto& [section, line] : {std::pair{'L', 8}, {'A', 10}, {'S', 12}}) {
        EXPECT_THAT(logs, HasSubstr(formatted("column ' tcnew001.bb' not found in DD; the %c section leaves it out "
                                              "(%s, line %d)",
                                              section, path.c_str(), line)));
    }
    // The table still loads without the unknown names, so the log marks them W and not E.
    EXPECT_THAT(logs, HasSubstr("]:W:"));
    EXPECT_THAT(logs, testing::Not(HasSubstr("]:E:")));
}

TEST_F(Tables, AMissingTableIsNotAnErrorToLog) {
    for (const char* name : {"tcnon001", "a;/tmp/x"}) {
        // Reset for each name, as otherwise the second check could pass on the number left by the
        // first.
        qdm_errno = 0;
        EXPECT_FALSE(qpd_get_table(name));
        EXPECT_EQ(qdm_errno, E_QDM_NO_DD);
    }
    EXPECT_FALSE(qpd_lookup_table("tccom001"));
    EXPECT_EQ(environment.logs(), "");
}

TEST_F(Tables, TheNewVersionIsLoadedBesideThePlainOne) {
    write("dtccom002.new", "F\n:NAME tccom002.srep\n:DOMA tcname\n");
    write("dzz.pd", "D\n:NAME zzcode\n:TYPE s\n:CLEN 2\n");
    write("dzz.pd.new", "D\n:NAME zzcode\n:TYPE s\n:CLEN 3\n");
    write("dtcnew001", column("aa", ":DOMA zzcode"));
    const qpd_table* plain = qpd_get_table("tccom002");

    qpd_set_dd_mode(kDdModeNew);
    ASSERT_TRUE(qpd_get_table("tccom002"));
    // The new file has the single column of type tcname, 30 bytes, while the plain table has 36.
    EXPECT_EQ(qpd_get_table("tccom002")->real_len, 30);
    EXPECT_EQ(driver_table_name(*qpd_get_table("tccom002")), "Tccom002");
    // No new file exists for tcnew001 itself, but its domain has one, so the table is laid out
    // again with length 3 in place of 2. For tccom001 this test writes no new version, and the
    // request gives null.
    EXPECT_EQ(qpd_get_table("tcnew001")->real_len, 3);
    EXPECT_FALSE(qpd_get_table("tccom001"));

    qpd_set_dd_mode(2);
    EXPECT_THAT(environment.logs(), HasSubstr("Illegal dd_mode 2 set."));
    EXPECT_EQ(qpd_get_dd_mode(), kDdModeNew);

    qpd_set_dd_mode(kDdModePlain);
    // The comparison of pointers shows that the plain record outlives the change of mode and is
    // not loaded a second time.
    EXPECT_EQ(qpd_get_table("tccom002"), plain);
    EXPECT_EQ(qpd_get_table("tcnew001")->real_len, 2);
}

TEST_F(Tables, ALinkIsFilledByWhicheverTableIsLoadedSecond) {
    qpd_get_table("tccom001");
    // The table knows of the reference into it from its own file; null holds the place until the
    // referring table is loaded. For tccom002 below the order is reversed, with tcsls001 loaded
    // first.
    EXPECT_THAT(qpd_to_ref_links("tccom001"), ElementsAre(nullptr));
    qpd_get_table("tcsls001");
    qpd_get_table("tccom002");
    EXPECT_THAT(qpd_to_ref_links("tccom001"), ElementsAre(qpd_find_ref_from("tcsls001.cuno")));
    EXPECT_THAT(qpd_to_ref_links("tccom002"), ElementsAre(qpd_find_ref_from("tcsls001.srep")));

    const ReferenceMode mode = qpd_find_ref_from("tcsls001.cuno")->flag;
    // The flag packs several fields into one number, here 1 + 8 + 32 = 41, from which on_delete()
    // derives its action.
    EXPECT_EQ(mode.bits, 1 | 2 << 2 | 1 << 5);
    EXPECT_EQ(mode.on_delete(), ReferenceAction::kRestrictByCounter);
}

TEST_F(Tables, ReferencingTablesAreLoadedAlongAndGiveChains) {
    // In this mode loading tccom001 brings in tcsls001, which refers to it, and in turn tcsls002,
    // which refers to tcsls001. The lookup of tcsls002 succeeds only because of that.
    qpd_set_dd_mode(kDdModeReferencing);
    const qpd_column* name = qpd_get_field("tccom001.name");
    const qpd_table* lines = qpd_lookup_table("tcsls002");
    ASSERT_TRUE(lines);

    // The chain is listed from the wanted column backwards: cuno leads to tccom001, and orno leads
    // from the lines to tcsls001. It has two links, so a limit of 1 finds nothing.
    EXPECT_THAT(qpd_resolve_column(*lines, *name, {}, false, 2).value(),
                ElementsAre(qpd_find_ref_from("tcsls001.cuno"), qpd_find_ref_from("tcsls002.orno")));
    EXPECT_FALSE(qpd_resolve_column(*lines, *name, {}, false, 1));
    // The route already fixes the step through cuno. Only orno is left to find, so a limit of 1 is
    // enough, and the result still holds both links.
    const ColumnVector route = {qpd_get_field("tcsls001.cuno")};
    EXPECT_EQ(qpd_resolve_column(*lines, *name, route, false, 1).value().size(), 2U);
}

TEST_F(Tables, KeysCompareBySignedValuesAndGoBackIntoRows) {
    const qpd_table& table = *qpd_get_table("tcsls002");
    const ColumnList parts = qpd_index_parts(table, kPrimaryIndex);
    // Only the key columns differ from the default row, which is why a row rebuilt from its key
    // can equal the original further down.
    const auto row = [&](int32_t order, int32_t position) {
        std::string bytes(as_text(table.default_row));
        put_integer(QDM_LONG, qpd_find_column(table, "orno")->place(bytes), order);
        put_integer(QDM_SHORT, qpd_find_column(table, "pono")->place(bytes), position);
        return bytes;
    };
    const std::string key = qpd_key_from_row(row(1, -1), parts);
    EXPECT_EQ(hex_encode(key), "00000001FFFF");
    // As plain bytes FFFF would come after 0002; read as signed numbers, -1 comes before 2.
    EXPECT_LT(qpd_compare_keys(key, qpd_key_from_row(row(1, 2), parts), parts), 0);
    // The first part decides: 1 is above -1, whatever the second parts are.
    EXPECT_GT(qpd_compare_rows(row(1, -1), row(-1, 2), parts), 0);

    std::string copy = row(0, 0);
    qpd_row_from_key(copy, key, parts);
    EXPECT_EQ(copy, row(1, -1));

    // Keys go back to back, and a column beyond a short row counts as zeros.
    std::string both = key;
    qpd_append_key(both, row(2, 3), parts);
    EXPECT_EQ(hex_encode(both), "00000001FFFF000000020003");
    const std::string cut = row(5, 6).substr(0, qpd_find_column(table, "pono")->offset);
    EXPECT_EQ(hex_encode(qpd_key_from_row(cut, parts)), "000000050000");
}

TEST_F(Tables, OnlyAFullColumnNameIsAFieldName) {
    // In these cases a table name is five letters and three digits, and a column name has two to
    // eight characters and does not start with a digit.
    const std::pair<const char*, bool> cases[] = {
        {"tccom001.aa", true},  {"tccom001._a", true},  {"tccom001.abcdefgh", true},
        {"tccom001.a", false},  {"tcco0001.aa", false}, {"tccom001.abcdefghi", false},
        {"tccom001_aa", false}, {"tccom001.1a", false}, {"tccom", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(qpd_is_field_name(name), expected) << name;

    qdm_errno = 0;
    EXPECT_FALSE(qpd_get_field("tcnon001.aa"));
    EXPECT_EQ(qdm_errno, E_QDM_NO_DD);
}

TEST_F(Tables, ALookupNeverReadsAFile) {
    EXPECT_FALSE(qpd_lookup_dd("tccom001"));
    EXPECT_FALSE(qpd_find_ref_from("tcsls001.cuno"));
    EXPECT_TRUE(qpd_to_ref_links("tccom001").empty());
    ASSERT_TRUE(qpd_get_table("tccom001"));
    EXPECT_EQ(qpd_lookup_dd("tccom001")->table, qpd_lookup_table("tccom001"));
    EXPECT_FALSE(qpd_lookup_dd("tccom001.cuno"));
}

TEST_F(Tables, AnEmptyTextSortsFirstInAKey) {
    write("dtcnew001", column("aa", ":DOMA tccode") + column("bb", ":DOMA tccode"));
    const qpd_table& table = *qpd_get_table("tcnew001");
    const qpd_column* const aa = qpd_find_column(table, "aa");
    const qpd_column* const list[] = {aa};
    const std::string empty(aa->size, '\0');
    const std::string text = "ab" + std::string(aa->size - 2, ' ');
    EXPECT_EQ(qpd_compare_keys(empty, empty, list), 0);
    // Zero bytes sort before the characters of ab, and the result is exactly -1 or 1, not just a
    // sign.
    EXPECT_EQ(qpd_compare_keys(empty, text, list), -1);
    EXPECT_EQ(qpd_compare_keys(text, empty, list), 1);
}

TEST_F(Tables, EachIndexColumnKeepsItsOwnNumberInAnyOrder) {
    // Index 2 comes first in the file, and in the section of index 1 a KEYL line precedes INDX.
    // The number must therefore come from INDX and not from the position.
    write("dtcnew001", column("id", ":DOMA tclong") + column("aa", ":DOMA tccode") +
                           "I\n:INDX 2\n:KEYF tcnew001.aa\nI\n:KEYL tcnew001.aa\n:INDX 1\n:KEYF tcnew001.id\n");
    const qpd_table* table = qpd_get_table("tcnew001");
    ASSERT_TRUE(table);
    EXPECT_EQ(names(qpd_get_field("tcnew001._index1")->children), "id");
    EXPECT_EQ(names(qpd_get_field("tcnew001._index2")->children), "aa");
    EXPECT_EQ(table->primary_key_column, qpd_get_field("tcnew001.id"));
    // The order by name has to hold for the generated index columns too, not only for those in the
    // file.
    EXPECT_TRUE(std::ranges::is_sorted(table->columns, {}, &qpd_column::name_proper));
}

TEST_F(Tables, AMissingReferencingTableIsOnlyLogged) {
    write("dtcnew001", column("id", ":DOMA tclong") + "R\n:REFC tcnon001.aa      0rr11\n");
    qpd_set_dd_mode(kDdModeReferencing);
    qdm_errno = 0;
    ASSERT_TRUE(qpd_get_table("tcnew001"));
    // The referring table cannot be loaded, but that neither fails the request nor leaves an error
    // number; its link stays null.
    EXPECT_EQ(qdm_errno, 0);
    EXPECT_THAT(environment.logs(), HasSubstr("DD for tcnon001 not found"));
    EXPECT_THAT(qpd_to_ref_links("tcnew001"), ElementsAre(nullptr));
}

TEST_F(Tables, TheDumpDescribesWhatIsLoaded) {
    qpd_get_table("tccom002");
    std::string dump;
    qpd_dump_dd([&](std::string_view line) { dump += line; });
    // The full row is six bytes longer than the declared columns: 36 + 6 = 42.
    EXPECT_THAT(dump, HasSubstr("file (tccom002) real_len 36 int_len 42\n"));
    EXPECT_THAT(dump, HasSubstr("ref to_prim f_name (tcsls001.srep) flag 156\n"));
    EXPECT_THAT(dump, HasSubstr("\tdomain: (tccode) type 6\n\tdefault: all space\n"));
    EXPECT_THAT(dump, HasSubstr("\t\t\tenum (public) (Amt) (5)\n"));
}

}  // namespace
}  // namespace tarv
