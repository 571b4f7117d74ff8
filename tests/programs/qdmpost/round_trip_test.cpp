#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>

#include "db/common/row.h"
#include "programs/qdmpost/table_tools.h"
#include "support/postgres/direct_connection.h"
#include "text/conversion.h"

namespace tarv {
namespace {

using testing::HasSubstr;

class RoundTrip : public TableTools {
protected:
    void fill_all() {
        create("tctst001", 20, fill_every_type);
        create("tcitm001", 12, fill_item);
        create("tccom002", 5, fill_salesperson);
        create("tccom002", 3, fill_salesperson, 101);
    }
};

TEST_F(RoundTrip, OneDumpOfAllTablesLoadsBackToEqualRows) {
    fill_all();
    const std::vector<std::string> types = rows("tctst001"), items = rows("tcitm001"), people = rows("tccom002"),
                                   others = rows("tccom002", 101);
    ASSERT_EQ(types.size(), 20u);
    const test::ProgramResult dumped =
        run("qdmpre", {"-N", "tctst001", "tcitm001", "tccom002", "-O", environment.path("dump"), "-C", "100", "101"});
    // Two tables lack company 101: the run goes on, and ends with their failure though the last table dumped.
    ASSERT_EQ(dumped.status, 3) << dumped.errors << environment.logs();
    EXPECT_THAT(dumped.errors, HasSubstr("tctst001101              Table doesn't exist\n"));
    for (const char* table : {"tctst001", "tcitm001", "tccom002"}) drop(table);
    drop("tccom002", 101);
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump")});
    ASSERT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
    EXPECT_EQ(rows("tctst001"), types);
    EXPECT_EQ(rows("tcitm001"), items);
    EXPECT_EQ(rows("tccom002"), people);
    EXPECT_EQ(rows("tccom002", 101), others);
}

TEST_F(RoundTrip, FilesOfEachTableAndCompanyLoadBackInBothLayoutsAndPartsOfAnySize) {
    create("tctst001", 30, fill_every_type);
    create("tcitm001", 12, fill_item);
    create("tctst002", 4, fill_blob_row);
    const std::vector<std::string> types = rows("tctst001"), items = rows("tcitm001"), blobs = rows("tctst002");
    struct Case {
        std::vector<std::string> dump;
        std::vector<std::string> load;
        std::vector<std::string> tables;
    };
    const Case cases[] = {
        {{"-t", "|"}, {"-t", "|"}, {"tctst001", "tcitm001", "tctst002"}},
        {{"-t", "\\t", "-M", "1K"}, {"-t", "\\t"}, {"tctst001", "tcitm001", "tctst002"}},
        {{"-x"}, {"-x"}, {"tctst001", "tcitm001"}},
        {{"-x", "-M", "2K"}, {"-x"}, {"tctst001", "tcitm001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dump.front() + (c.dump.size() > 2 ? " " + c.dump[2] : ""));
        std::filesystem::remove_all(environment.path("files"));
        std::filesystem::create_directory(environment.path("files"));
        std::vector<std::string> dump = c.dump;
        dump.insert(dump.end(), {"-o", environment.path("files"), "-C", "100", "-N"});
        dump.insert(dump.end(), c.tables.begin(), c.tables.end());
        const test::ProgramResult dumped = run("qdmpre", dump);
        ASSERT_EQ(dumped.status, 0) << dumped.errors;
        for (const std::string& table : c.tables) drop(table);
        std::vector<std::string> load = c.load;
        load.insert(load.end(), {"-D", environment.path("files")});
        std::vector<std::string> list = load;
        list.push_back("-l");
        const test::ProgramResult listed = run("qdmpost", list);
        EXPECT_EQ(listed.status, 0) << listed.errors;
        for (const std::string& table : c.tables) EXPECT_THAT(listed.errors, HasSubstr(table + "100\n"));
        EXPECT_TRUE(rows("tctst001").empty());
        const test::ProgramResult loaded = run("qdmpost", load);
        ASSERT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
        EXPECT_EQ(rows("tctst001"), types);
        EXPECT_EQ(rows("tcitm001"), items);
        if (c.tables.size() == 3) {
            EXPECT_EQ(rows("tctst002"), blobs);
        }
    }
}

TEST_F(RoundTrip, BlobsOfManyChunksCrossThePartsOfADump) {
    create("tctst002", 6, fill_blob_row);
    const std::vector<std::string> blobs = rows("tctst002");
    const test::ProgramResult dumped =
        run("qdmpre", {"-N", "tctst002", "-O", environment.path("dump"), "-C", "100", "-M", "20K"});
    ASSERT_EQ(dumped.status, 0) << dumped.errors;
    EXPECT_TRUE(std::filesystem::exists(environment.path("dump.3")));
    drop("tctst002");
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump"), "-f"});
    ASSERT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
    EXPECT_EQ(rows("tctst002"), blobs);
}

TEST_F(RoundTrip, OneLanguageAloneGivesEverySlotItsText) {
    create("tcitm001", 4, fill_item);
    const test::ProgramResult dumped =
        run("qdmpre", {"-N", "tcitm001", "-O", environment.path("dump"), "-C", "100", "-L", "de_DE"});
    ASSERT_EQ(dumped.status, 0) << dumped.errors;
    EXPECT_THAT(environment.read("dump"), HasSubstr("#$!languages!$#\n"));
    drop("tcitm001");
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump"), "-L", "de_DE"});
    ASSERT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
    const qpd_table& table = *qpd_get_table("tcitm001");
    const qpd_column& dsca = *qpd_find_column(table, "dsca");
    const std::vector<std::string> loaded_rows = rows("tcitm001");
    ASSERT_EQ(loaded_rows.size(), 4u);
    const size_t slot = dsca.element_size();
    size_t offset = 0;
    for (const qpd_column* column : table.stored_columns) {
        if (column == &dsca) break;
        offset += column->size;
    }
    for (const std::string& row : loaded_rows) {
        for (int i = 0; i < dsca.dept; ++i) {
            EXPECT_EQ(row.substr(offset + i * slot, 3), "Art") << i;
            EXPECT_EQ(static_cast<uint8_t>(row[offset + i * slot + slot - 1]), 0x40 | 2) << i;
        }
    }
}

TEST_F(RoundTrip, DroppedTablesAreInTheDumpAndLoadBack) {
    create("tctst001", 10, fill_every_type);
    create("tccom002", 3, fill_salesperson);
    const std::vector<std::string> types = rows("tctst001"), people = rows("tccom002");
    const test::ProgramResult dumped =
        run("qdmpre", {"-k", "-N", "tctst001", "tccom002", "-O", environment.path("dump"), "-C", "100"});
    ASSERT_EQ(dumped.status, 0) << dumped.errors << environment.logs();
    EXPECT_FALSE(exists("tctst001"));
    EXPECT_FALSE(exists("tccom002")) << dumped.errors << environment.logs();
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump")});
    ASSERT_EQ(loaded.status, 0) << loaded.errors;
    EXPECT_EQ(rows("tctst001"), types);
    EXPECT_EQ(rows("tccom002"), people);
}

/// Texts of a multibyte domain whose bytes hold more characters than its length in characters says, in each store. The
/// fixed layout keeps the width of the domain's characters, which files written before rely on.
class FullTexts : public TableTools, public testing::WithParamInterface<bool> {
protected:
    FullTexts() : TableTools(GetParam()) {}
};

/// The texts of the table as PostgreSQL holds them, and their count.
std::string text_digest() {
    const test::DirectConnection database;
    const postgres::Rows found = database.execute(
        "SELECT md5(coalesce(string_agg(t_text, E'\\n' ORDER BY t_id), '')), count(*), max(octet_length(t_text)) "
        "FROM tarv.ttctst001100");
    return std::string(found.value(0, 0).value_or("")) + " rows " + std::string(found.value(0, 1).value_or("")) +
           " longest " + std::string(found.value(0, 2).value_or(""));
}

/// TARV_TEXT_ROWS rows, 40 unless set.
TEST_P(FullTexts, KeepEveryByteInBothLayouts) {
    const char* given = std::getenv("TARV_TEXT_ROWS");
    create("tctst001", given ? std::atoi(given) : 40, [](const qpd_table& table, Row row, int number) {
        fill_every_type(table, row, number);
        const qpd_column& text = *qpd_find_column(table, "text");
        // Classic: a byte to a character. Unicode: four bytes to each character above ASCII, and as many of them as
        // the domain's length in characters.
        const size_t characters = GetParam() ? static_cast<size_t>(text.domain->p) : text.element_size();
        static constexpr std::string_view kClassic[] = {"é", "a", "ö", "ß", "|", "\\", "x"};
        static constexpr std::string_view kUnicode[] = {"é", "€", "ö", "ŝ", "ß"};
        const std::span<const std::string_view> letters =
            GetParam() ? std::span<const std::string_view>(kUnicode) : std::span<const std::string_view>(kClassic);
        std::string value;
        for (size_t i = 0; i < characters; ++i) value += letters[(i + static_cast<size_t>(number)) % letters.size()];
        ASSERT_EQ(utf8_to_tss(value).text.size(), text.element_size());
        put_text(text.place(row), utf8_to_tss(value).text);
    });
    const std::vector<std::string> texts = rows("tctst001");
    const std::string digest = text_digest();
    std::printf("%s store: %s\n", GetParam() ? "Unicode" : "Classic", digest.c_str());
    // A dump, and files of each table in the separated and the fixed layout.
    const std::vector<std::string> forms[] = {{}, {"-t", "|"}, {"-x"}};
    for (const std::vector<std::string>& form : forms) {
        SCOPED_TRACE(form.empty() ? "dump" : form.front());
        std::filesystem::remove_all(environment.path("files"));
        std::filesystem::create_directory(environment.path("files"));
        std::vector<std::string> dump = form, load = form;
        if (form.empty()) {
            dump.insert(dump.end(), {"-O", environment.path("dump")});
            load.insert(load.end(), {"-I", environment.path("dump")});
        } else {
            dump.insert(dump.end(), {"-o", environment.path("files")});
            load.insert(load.end(), {"-D", environment.path("files")});
        }
        dump.insert(dump.end(), {"-C", "100", "-N", "tctst001"});
        const test::ProgramResult dumped = run("qdmpre", dump);
        if (!GetParam() && form == std::vector<std::string>{"-x"}) {
            // Forty characters of the classic store do not fit the fixed field of ten: refused, not cut.
            EXPECT_NE(dumped.status, 0);
            EXPECT_THAT(dumped.output + dumped.errors, testing::HasSubstr("does not fit the fixed layout"));
            continue;
        }
        ASSERT_EQ(dumped.status, 0) << dumped.errors << environment.logs();
        drop("tctst001");
        const test::ProgramResult loaded = run("qdmpost", load);
        ASSERT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
        EXPECT_TRUE(rows("tctst001") == texts) << "the rows differ";
        EXPECT_EQ(text_digest(), digest);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, FullTexts, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Unicode" : "Classic"; });

/// tctst003 is tctst001 with a customer-defined text among its columns; tctst004 is tctst001 as it stands.
class CustomerFields : public TableTools {
protected:
    CustomerFields() {
        write("dtctst003", renamed("tctst003", "\nF\n:NAME tctst003.cdf\n:DOMA tccode\n:CDF:1"));
        write("dtctst004", renamed("tctst004", ""));
    }

    std::string renamed(std::string_view table, std::string_view more) {
        std::string text = environment.read("application/dtctst/dtctst001");
        text = text.substr(0, text.find("\nR\n") == std::string::npos ? text.size() : text.find("\nR\n") + 1);
        for (size_t at = 0; (at = text.find("tctst001", at)) != std::string::npos; at += table.size())
            text.replace(at, 8, table);
        return text.insert(text.find("\nI\n"), more);
    }
};

TEST_F(CustomerFields, AFieldThatTheTableLacksIsDroppedInEitherLayout) {
    create("tctst003", 6, [](const qpd_table& table, Row row, int number) {
        fill_every_type(table, row, number);
        put_text(qpd_find_column(table, "cdf")->place(row), "c" + std::to_string(number));
    });
    create("tctst004", 6, fill_every_type);
    const std::vector<std::string> expected = rows("tctst004");
    const std::vector<std::string> forms[] = {{"-t", "|"}, {"-x"}};
    for (const std::vector<std::string>& form : forms) {
        SCOPED_TRACE(form.front());
        std::filesystem::remove_all(environment.path("files"));
        std::filesystem::create_directory(environment.path("files"));
        std::vector<std::string> dump = form;
        dump.insert(dump.end(), {"-o", environment.path("files"), "-C", "100", "-N", "tctst003"});
        const test::ProgramResult dumped = run("qdmpre", dump);
        ASSERT_EQ(dumped.status, 0) << dumped.errors;
        const std::string extension = form.front() == "-x" ? ".F" : ".S";
        std::filesystem::rename(environment.path("files/ttctst003100" + extension),
                                environment.path("files/ttctst004100" + extension));
        drop("tctst004");
        std::vector<std::string> load = form;
        load.insert(load.end(), {"-D", environment.path("files")});
        const test::ProgramResult loaded = run("qdmpost", load);
        EXPECT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
        EXPECT_EQ(rows("tctst004"), expected);
    }
}

}  // namespace
}  // namespace tarv
