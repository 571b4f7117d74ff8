/*
 * Checks how table descriptions become dbs_dd structures and what the driver derives from them:
 * column layout, shadow tables, references, index choice, key and row comparison, and log dumps. A
 * test usually changes a description made by describe, loads it, and inspects the columns, offsets
 * and pointers of the result. Settings such as the tools version, the column limit or the array
 * mode must be in place before the load, which reads them. Several tests compare addresses,
 * because indexes, shadow links and references point straight at column objects.
 */
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/framework/dictionary/alter_table.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/dictionary/index_match.h"
#include "driver/framework/dictionary/references.h"
#include "driver/framework/dictionary/row_images.h"
#include "driver/framework/driver_test.h"
#include "driver/framework/log_dumps.h"
#include "env/system/tools_version.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

using Dictionary = DriverTest;
using Names = std::vector<std::string>;

// Gives each column as "name offset+size", so that one list shows the order, the splitting and any
// gaps.
Names places(const dbs_dd& dd) {
    Names names;
    for (const dbs_column& column : dd.columns) {
        names.push_back(formatted("%s %d+%d", column.db_name.c_str(), column.offset, column.size));
    }
    return names;
}

Names names_of(ColumnList columns) {
    Names names;
    for (const dbs_column* column : columns) names.push_back(column->db_name.str());
    return names;
}

TEST_F(Dictionary, LongColumnsAreSplitAndArraysSpread) {
    // The raw column of 600 bytes splits into 254+254+92, and the array of two longs becomes two
    // columns of 4 bytes.
    const dbs_dd& dd = load(describe(
        "tccom001", {{"no.te", QDM_RAW, 600}, {"amnt", QDM_LONG, 0, kColumnArray, 2}, {"pict", QDM_BLOB, 49}}));
    EXPECT_THAT(places(dd),
                ElementsAre("t_no_te_1 0+254", "t_no_te_2 254+254", "t_no_te_3 508+92", "t_amnt_1 600+4",
                            "t_amnt_2 604+4", "t_pict 608+49", "t_Refcntd 657+4", "t_Refcntu 661+4", "t__uuid 665+22"));
    EXPECT_EQ(dd.row_len, 665);
    // The server's row also holds t__uuid: 665 + 22 = 687. The client's row ends before it.
    EXPECT_EQ(dd.row_len_server, 687);
    // The size is that of the whole described column, not of its first part: 600 for the split
    // one, 2 * 4 = 8 for the array.
    EXPECT_EQ(dbs_col_size(*dbs_dd_find_column(dd, "no.te")), 600);
    EXPECT_EQ(dbs_col_size(*dbs_dd_find_column(dd, "amnt")), 8);
    EXPECT_THAT(names_of(dd.indexes[0].parts), ElementsAre("t_no_te_1", "t_no_te_2", "t_no_te_3"));
    EXPECT_EQ(dd.indexes[1].custdef_name, "uuid");
}

TEST_F(Dictionary, ToolsBefore71KnowOnlyTheOlderClientTypes) {
    const TableDescription description = describe("tccom001", {kKey,
                                                               {"kind", QDM_ENUM},
                                                               {"count", QDM_LONG_U},
                                                               {"days", QDM_LONG_V},
                                                               {"set", QDM_BSET},
                                                               {"day", QDM_DATE},
                                                               {"time", QDM_TIME}});
    const auto client_types = [&](const char* tools_version, const char* table) {
        dt_version_from_text(tools_version);
        TableDescription copy = description;
        // A table name for each version keeps the two descriptions apart.
        copy.table = table;
        std::vector<int> types;
        for (const dbs_column& column : load(copy).columns) types.push_back(column.c_type);
        // The version outlives this call, so it is cleared once the load has fixed the client
        // types.
        dt_version_from_text("");
        return types;
    };
    // Enum, unsigned, bit set and the other newer types fall back to 1 or 3 for 7.0, while date
    // and time stay 7 and 8. The last two values belong to the reference counters.
    EXPECT_THAT(client_types("tt7.0_c", "tccom001"), ElementsAre(QDM_LONG, 1, 3, 3, 3, 7, 8, 3, 3));
    EXPECT_THAT(client_types("da7.1_z", "tccom002"), ElementsAre(QDM_LONG, 11, 9, 10, 12, 7, 8, 3, 3));
}

TEST_F(Dictionary, ArraysAreCompressedOnlyAsFarAsNeeded) {
    dbs_properties().max_table_columns = 30;
    const dbs_dd& dd = load(describe("tccom001", {kKey,
                                                  {"a", QDM_SHORT, 0, kColumnArray, 20},
                                                  {"b", QDM_SHORT, 0, kColumnArray, 20},
                                                  {"c", QDM_SHORT, 0, kColumnArray, 5}}));
    // Uncompressed, the table would need 1 + 20 + 20 + 5 + 2 = 48 columns, the 2 being the
    // reference counters. Turning b into one raw column gives 29, which fits in 30, so a and c
    // stay spread.
    EXPECT_EQ(dd.columns.size(), 29u);
    EXPECT_FALSE(dbs_dd_find_column(dd, "a")->has(kColCompressed));
    const dbs_column& b = *dbs_dd_find_column(dd, "b");
    EXPECT_EQ(b.type, ValueType::kRaw);
    EXPECT_EQ(dbs_col_value_type(b), ValueType::kShort);
    // Elements count from 1 and the offset is relative to the array: (20 - 1) * 2 = 38.
    EXPECT_EQ(dbs_col_element_pos(b, 20)->offset, 38);

    dbs_properties().max_table_columns = 3;
    // Even with the array compressed, the key, the array and two reference counters make 4
    // columns, one more than allowed.
    EXPECT_EQ(send(describe("tccom002", {kKey, {"a", QDM_SHORT, 0, kColumnArray, 20}})), 512);
}

TEST_F(Dictionary, MultiLanguageColumnsGetAShadowTable) {
    TableDescription description =
        describe("tccom001", {kKey, kTranslated, {"long", QDM_STRING, 300, kColumnMultiLanguage, 3}});
    description.indexes.push_back({2, 1, 1, {1}});
    description.indexes.push_back({3, 0, 1, {1, 0, 2}});
    const dbs_dd& dd = load(description);

    // The base row keeps room for three languages, each with one indicator byte: desc takes 3 *
    // (10 + 1) = 33 bytes, so long starts at 4 + 33 = 37. It takes 3 * (300 + 1) = 903, which puts
    // Refcntd at 940. The shadow table holds a single language in each row, told apart by t__lang,
    // and needs no such room.
    EXPECT_THAT(places(dd),
                ElementsAre("t_key 0+4", "t_desc 4+10", "t_long_1 37+254", "t_long_2 291+46", "t_Refcntd 940+4",
                            "t_Refcntu 944+4", "t__uuid 948+22", "t__desc 970+5", "t__long 975+5"));
    EXPECT_THAT(places(*dd.shadow), ElementsAre("t__uuid 0+22", "t__lang 22+5", "t_desc 27+10", "t__desc 37+5",
                                                "t_long_1 42+254", "t_long_2 296+46", "t__long 342+5"));
    // This is t_long_2. Both parts of a split column share one language column, here t__long at
    // position 8, and each part links to its own counterpart in the shadow table.
    const dbs_column& second_part = dd.columns[3];
    EXPECT_EQ(second_part.mlf_trin, &dd.columns[8]);
    EXPECT_EQ(second_part.mlf_shadow, &dd.shadow->columns[5]);
    // Going over to the shadow, to its language column and back must end at the base table's
    // language column.
    EXPECT_EQ(second_part.mlf_shadow->mlf_trin->mlf_shadow, second_part.mlf_trin);
    ASSERT_EQ(dd.shadow->indexes.size(), 2u) << "index 3 serves for index 2 too";
    // The shadow index keeps only the multi-language parts of index 3, so the key drops out. Index
    // 2 needs just t_desc, which already leads this one.
    EXPECT_THAT(names_of(dbs_dd_find_index(*dd.shadow, 3)->parts), ElementsAre("t_desc", "t_long_1", "t_long_2"));
    EXPECT_THAT(names_of(dbs_dd_find_index(*dd.shadow, 1)->parts), ElementsAre("t__uuid", "t__lang"));
}

TEST_F(Dictionary, AMultiLanguageColumnNewInTheShadowTableIsFilledFromTheBaseTable) {
    const dbs_dd& dd = load(describe("tccom001", {kKey, kTranslated}));
    dbs_dd& shadow = *dd.shadow;
    // The shadow table stands for both the old and the new form, so only the list of added columns
    // decides whether there is anything to fill.
    dbs_alter alter{.old_dd = &shadow, .new_dd = &shadow, .shadow = true};
    EXPECT_EQ(dbs_alter_language_fill(alter), std::nullopt) << "no column was added";
    alter.add_columns.push_back({dbs_dd_find_column(shadow, "desc"), ""});
    EXPECT_EQ(dbs_alter_language_fill(alter),
              formatted("update %s set %s.t_desc = (select %s.t_desc from %s where %s.t__uuid = %s.t__uuid)",
                        shadow.phys_name.c_str(), shadow.phys_name.c_str(), dd.phys_name.c_str(), dd.phys_name.c_str(),
                        dd.phys_name.c_str(), shadow.phys_name.c_str()));
    // The added column is still listed, so the flag alone makes the difference.
    alter.shadow = false;
    EXPECT_EQ(dbs_alter_language_fill(alter), std::nullopt) << "the base table has no source";
}

TEST_F(Dictionary, AFaultyDescriptionIsRefusedAndLeavesNothing) {
    using Change = void (*)(TableDescription&);
    // Each entry spoils a description that would otherwise load, and names the text that must
    // appear in the log. The lambdas capture nothing, which lets them convert to the plain
    // function pointer Change.
    const std::pair<Change, const char*> faults[] = {
        {[](TableDescription& d) { d.table = "t;drop x"; }, "illegal table name"},
        {[](TableDescription& d) { d.columns[0].name = "a)--"; }, "illegal column name 'a)--'"},
        {[](TableDescription& d) { d.columns[1].name = "key"; }, "illegal column name 'key'"},
        {[](TableDescription& d) { d.columns[0].size = 2; }, "illegal size of column 'key'"},
        {[](TableDescription& d) { d.columns[1].dept = 0; }, "illegal size of column 'desc'"},
        {[](TableDescription& d) { d.columns[1].offset = 2; }, "illegal offset"},
        {[](TableDescription& d) { d.columns.pop_back(); }, "Reference column Refcntu not found"},
        {[](TableDescription& d) { d.indexes[0].parts = {1}; }, "is keypart of the primary index"},
        {[](TableDescription& d) {
             // With 0 as its second value, an index made up of a multi-language column alone is
             // refused. Elsewhere in these tests {2, 1, 1, {1}} loads, and so does an index with 0
             // that also contains the key.
             d.indexes.push_back({2, 0, 1, {1}});
         },
         "index 2 of table tccom001 depends on MLF"},
        {[](TableDescription& d) {
             // 0xFFFF is no position of a column in this table.
             d.combined.push_back({"cmba", {0, 0xFFFF}});
         },
         "Error 512 in combined info"},
    };
    for (const auto& [change, message] : faults) {
        TableDescription description = describe("tccom001", {kKey, kTranslated});
        change(description);
        EXPECT_EQ(send(description), 512) << message;
        EXPECT_THAT(environment.logs(), HasSubstr(message));
        // Looked up by the changed description's name, because the first fault replaces the table
        // name itself.
        EXPECT_EQ(dbs_dd_find(description.table, 100), nullptr);
    }
}

TEST_F(Dictionary, OtherCompaniesAreMadeFromOneThatIsThere) {
    EXPECT_EQ(dbs_dd_get("tccom001", 100), nullptr);
    EXPECT_EQ(dbs_errno, 513);
    load(describe("tccom001", {kKey, kTranslated}));

    // Company 200 finds the physical table of company 100.
    EXPECT_EQ(dbs_dd_find("tccom001", 200)->phys_name, "ttccom001100");
    // Company 7 gets a structure of its own, derived from the loaded one, with the number padded
    // to three digits in key and physical name. Its shadow must point back to it, not to the table
    // it was made from.
    const dbs_dd& other = *dbs_dd_get("tccom001", 7);
    EXPECT_EQ(other.key, "tccom001007");
    EXPECT_EQ(other.shadow->phys_name, "stccom001007");
    EXPECT_EQ(other.shadow->shadow, &other);
    // The table is known by now, so the error is about the company number: 215 instead of 513.
    EXPECT_EQ(dbs_dd_get("tccom001", 1000), nullptr);
    EXPECT_EQ(dbs_errno, 215);
}

// Compares addresses, so an equal column in another company's table does not count.
bool holds(const dbs_dd& dd, const dbs_column* column) {
    return std::ranges::any_of(dd.columns, [&](const dbs_column& own) { return &own == column; });
}

TEST_F(Dictionary, ACompanysOwnColumnsChangeThatCompanyAloneAndStayLinkedToItsShadow) {
    TableDescription description =
        describe("tccom001", {kKey, kTranslated, {"long", QDM_STRING, 300, kColumnMultiLanguage, 3}});
    description.indexes.push_back({2, 1, 1, {1}});
    dbs_dd& dd = load(description);
    dd.indexes.front().opt = 7;
    // Gives this company columns of its own to change. Index parts, language links, shadow links
    // and refcntd all hold pointers to columns, so they must move to the new ones; the checks
    // below look for any left behind.
    const std::span<dbs_column> own = dbs_dd_own_columns(dd);
    own[1].db_type = -2;

    EXPECT_EQ(dbs_dd_find_column(dd, "desc")->db_type, -2);
    EXPECT_EQ(dd.indexes.front().opt, 7) << "the company's options stay";
    for (const dbs_dd* each : {static_cast<const dbs_dd*>(&dd), static_cast<const dbs_dd*>(dd.shadow)}) {
        for (const dbs_index& index : each->indexes) {
            EXPECT_TRUE(std::ranges::all_of(index.parts, [&](const dbs_column* part) { return holds(*each, part); }))
                << each->key << " index " << static_cast<int>(index.number);
        }
    }
    const dbs_column& second_part = dd.columns[3];
    EXPECT_EQ(second_part.mlf_trin, &dd.columns[8]);
    EXPECT_EQ(second_part.mlf_shadow, &dd.shadow->columns[5]);
    EXPECT_EQ(second_part.mlf_shadow->mlf_shadow, &second_part);
    EXPECT_EQ(dd.refcntd, dbs_dd_find_column(dd, "Refcntd"));

    // Made after the change, so a copy taken from company 100's own columns would show -2 here.
    const dbs_dd& other = *dbs_dd_get("tccom001", 7);
    EXPECT_NE(dbs_dd_find_column(other, "desc")->db_type, -2) << "made from what every company shares";
    EXPECT_EQ(other.columns[3].mlf_shadow, &other.shadow->columns[5]);
}

TEST_F(Dictionary, ATableDescribedAgainIsFoundInItsNewForm) {
    // Company 7 shares its tables with no other, so nothing but the lookups here looks for them.
    const auto of_company_7 = [](TableDescription description) {
        description.compnr = 7;
        return description;
    };
    const dbs_dd& first = load(of_company_7(describe("tccom001", {kKey})));
    // Looks the table up before it is described again; an answer remembered from here would come
    // back as &first further down.
    EXPECT_EQ(dbs_dd_get("tccom001", 7), &first);
    const dbs_dd& second = load(of_company_7(describe("tccom001", {kKey, {"par", QDM_LONG}})));
    EXPECT_NE(&second, &first);
    EXPECT_EQ(dbs_dd_get("tccom001", 7), &second);
    EXPECT_NE(dbs_dd_find_column(second, "par"), nullptr);

    const dbs_dd& other = load(of_company_7(describe("tccom002", {kKey})));
    EXPECT_EQ(dbs_dd_get("tccom001", 7), &second);
    EXPECT_EQ(dbs_dd_get("tccom002", 7), &other);
    // A miss between two hits must not disturb what is found for tccom002.
    EXPECT_EQ(dbs_dd_get("tccom003", 7), nullptr);
    EXPECT_EQ(dbs_dd_get("tccom002", 7), &other);
}

TEST_F(Dictionary, AReferenceIsResolvedWhenItsOtherTableComes) {
    TableDescription child = describe("tccom002", {kKey, {"par", QDM_LONG}});
    // Combines two columns, while the key it refers to is a single one. This reference therefore
    // still fails with 512 after the parent has come, whereas the plain one resolves.
    child.combined.push_back({"both", {0, 1}});
    child.references_out = {{"tccom002.par", "tccom001.key", {}}, {"tccom002.both", "tccom001.key", {}}};
    dbs_dd& dd = load(child);
    EXPECT_EQ(complete_reference_dd(dd, dd.refs_out[0]).error(), 513);

    const dbs_dd& parent = load(describe("tccom001", {kKey}));
    ASSERT_TRUE(complete_reference_dd(dd, dd.refs_out[0]));
    // The resolved reference points into the parent's own columns, not to copies.
    EXPECT_THAT(dd.refs_out[0].to.parts, ElementsAre(&parent.columns[0]));
    EXPECT_EQ(complete_reference_dd(dd, dd.refs_out[1]).error(), 512);
    EXPECT_THAT(environment.logs(), HasSubstr("tccom002.both to column tccom001.key is corrupt; degree mismatch"));
}

TEST_F(Dictionary, TheBestIndexIsChosen) {
    TableDescription description =
        describe("tccom001", {{"a", QDM_LONG}, {"b", QDM_LONG}, {"c", QDM_LONG}, {"d", QDM_LONG}});
    description.indexes = {{1, 0, 1, {0, 2}}, {2, 0, 1, {0, 1, 2}}, {3, 1, 1, {1}}};
    const dbs_dd& dd = load(description);
    using enum IndexMatchClass;
    // Both ac and ab are two columns long, but ac covers the whole of unique index 1, while ab
    // only leads index 2. A lone a leads indexes 1 and 2 alike, and the first is taken. For d
    // nothing matches, yet index still points to index 1, so callers must look at match_class.
    const struct {
        std::string columns;
        IndexMatchClass match_class;
        size_t count;
        int index;
    } cases[] = {{"ac", kUniqueKey, 2, 1}, {"bd", kWholeKey, 2, 3}, {"ab", kLeadingKey, 2, 2},
                 {"a", kLeadingKey, 1, 1}, {"abd", kPartial, 2, 2}, {"d", kNone, 0, 1}};
    for (const auto& expected : cases) {
        std::vector<const dbs_column*> list;
        // The letters follow the order of the description: "ac" gives columns 0 and 2.
        for (const char name : expected.columns) list.push_back(&dd.columns[name - 'a']);
        const IndexMatch match = dbs_dd_match_index(dd, list);
        EXPECT_EQ(std::tuple(match.match_class, match.count, int{match.index->number}),
                  std::tuple(expected.match_class, expected.count, expected.index))
            << expected.columns;
    }
}

TEST_F(Dictionary, KeysCompareByTheirTypes) {
    using namespace std::string_literals;
    TableDescription description =
        describe("tccom001", {{"text", QDM_STRING, 2}, {"raw", QDM_RAW, 1}, {"n", QDM_SHORT}});
    description.indexes[0].parts = {0, 1, 2};
    const ColumnList parts = load(description).indexes[0].parts;
    // A key is 2 bytes of text, 1 raw byte and a short of 2 bytes. The s suffix keeps the zero
    // bytes, at which a plain literal would end.
    EXPECT_LT(dbs_compare_keys("\0zr\0\1"s, "a r\0\1"s, parts), 0);
    EXPECT_LT(dbs_compare_keys("a q\0\1"s, "a r\0\1"s, parts), 0);
    // As a short, \xff\xff is -1 and so less than the positive value on the left; comparing bytes
    // would give the opposite order.
    EXPECT_GT(dbs_compare_keys("a r\0\1"s, "a r\xff\xff"s, parts), 0);
    EXPECT_TRUE(dbs_check_empty_values("a r\0\1"s, parts));
    // False reports an empty value: the text consists of blanks only.
    EXPECT_FALSE(dbs_check_empty_values("  r\0\1"s, parts));
}

TEST_F(Dictionary, RoundingAndLocatorsAreNoChange) {
    const dbs_dd& dd = load(describe("tccom001", {{"real", QDM_DOUBLE}, {"pict", QDM_BLOB, 49}, kTranslated}));
    // Byte 8 is the first of the blob column, right after the double. By default the two rows thus
    // differ in the blob's locator as well, which must not count as a change.
    const auto changed = [&](double from, double to, int other_byte = 8) {
        std::string a(dd.row_len_server, ' ');
        std::string b = a;
        store_native(a.data(), from);
        store_native(b.data(), to);
        b[other_byte] = 'x';
        return compare_columns(a, b, dd.base);
    };
    EXPECT_FALSE(changed(0.1, std::nextafter(0.1, 1)));
    EXPECT_FALSE(changed(1, 1, dd.uuid->offset));
    EXPECT_TRUE(changed(0.1, 0.2));
    // The sum of these two exceeds the largest double, so a tolerance worked out from it would be
    // infinite and hide the change.
    EXPECT_TRUE(changed(1e308, 1.5e308));
    // The three languages of desc end directly before Refcntd, so this byte is the last of them.
    EXPECT_TRUE(changed(1, 1, dd.refcntd->offset - 1)) << "the last language's indicator";
}

TEST_F(Dictionary, IsDumpedToTheDriverLog) {
    dbs_settings().dbslog_name = environment.path("dbs.log");
    dbs_settings().dbslog = kDbsLogDict;
    dbs_log_start();
    load(describe("tccom001", {kKey, kTranslated}));
    EXPECT_THAT(environment.read("dbs.log"),
                testing::AllOf(HasSubstr("Dictionary for shadow table tccom001 compnr 100"),
                               HasSubstr("\nTable row_len: 45\nTable row_len_server: 72"), HasSubstr(" BASE KEY\n"),
                               HasSubstr("_uuid    custdef_name: uuid")));
}

TEST_F(Dictionary, ShowsTheElementsOfACompressedArrayInItsFirstPart) {
    dbs_settings().dbslog_name = environment.path("dbs.log");
    dbs_settings().dbslog = kDbsLogRow;
    dbs_log_start();
    dbs_properties().array_mode = ArrayMode::kAlwaysCompressed;
    const dbs_dd& dd = load(describe("tccom001", {kKey, {"amnt", QDM_LONG, 0, kColumnArray, 100}}));
    const std::string row(dd.row_len_server, '\0');
    // The pointer must lie within a complete row, because the first part of the array reads on
    // into the second to show its elements.
    for (const dbs_column& column : dd.columns) dbs_log_column(row.data() + column.offset, column);
    // The 400 bytes split into 254 and 146, which hold 63 and 36 whole longs. The element with
    // index 63 lies across the border, so only the first part can list all 100 elements; the
    // second appears as bytes.
    EXPECT_THAT(environment.read("dbs.log"),
                testing::AllOf(HasSubstr("\nCol  t_key      : long    : <0>\n"),
                               HasSubstr("t_amnt_1   : raw     : compressed array column [no 63 type long size 4]:\n"
                                         "   [0] : <0>\n   [1] : <0>"),
                               HasSubstr("   [99] : <0>\nCol  t_amnt_2   : raw     : compressed array column "
                                         "[no 36 type long size 4]:(Split: non-base) 0x0000")));
}

TEST_F(Dictionary, ALaterPartOfAnArrayThatIsNotCompressedIsShownInHexadecimal) {
    dbs_settings().dbslog_name = environment.path("dbs.log");
    dbs_settings().dbslog = kDbsLogRow;
    dbs_log_start();
    dbs_column part{.name = "amnt", .db_name = "t_amnt_2", .type = ValueType::kLong, .flags = kColArray | kColSplit};
    // The size tells how many bytes to read, so the leading zero byte does not end the value.
    part.size = 4;
    dbs_log_column("\x00\x01\x02\xff", part);
    // Marked as base, the same bytes are read as a number: 0x000102FF = 65536 + 512 + 255 = 66303.
    part.flags |= kColBase;
    dbs_log_column("\x00\x01\x02\xff", part);
    EXPECT_THAT(environment.read("dbs.log"), HasSubstr("\nCol  t_amnt_2   : long    : (Split: non-base) 0x000102FF\n"
                                                       "Col  t_amnt_2   : long    : <66303>"));
}

}  // namespace
}  // namespace tarv::driver::test
