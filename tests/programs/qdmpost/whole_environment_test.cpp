// Twenty tables in three companies move into an empty environment through each form of dump, judged by what
// PostgreSQL itself holds in both: a digest of each table's rows, and of its columns.

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "programs/qdmpost/table_tools.h"
#include "support/postgres/direct_connection.h"
#include "support/sample_dictionary.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr Compnr kCompanies[] = {100, 101, 102};

/// A table of the sample dictionary, and the copies of it that the test adds under other names.
struct TableKind {
    const char* model;
    std::vector<std::string> copies;
    std::function<void(const qpd_table&, Row, int)> fill;
    int rows;
};

/// Each table of every kind, in each company: its digest, by the name of the table in PostgreSQL.
using Digests = std::map<std::string, std::string>;

/// The columns that a form of dump leaves out, by their names in PostgreSQL.
using LeftOut = std::set<std::string>;

Digests digests(const test::DirectConnection& database, const LeftOut& left_out = {}) {
    Digests found;
    const postgres::Rows tables = database.execute(
        "SELECT table_name FROM information_schema.tables WHERE table_schema = 'tarv' AND table_name ~ "
        "'^t[a-z]{5}[0-9]{3}[0-9]{3}$' ORDER BY 1");
    for (int t = 0; t < tables.size(); ++t) {
        const std::string table(tables.value(t, 0).value_or(""));
        const postgres::Rows columns = database.execute(
            "SELECT column_name, data_type, coalesce(character_maximum_length, 0) FROM information_schema.columns "
            "WHERE table_schema = 'tarv' AND table_name = '" +
            table + "' ORDER BY ordinal_position");
        std::string shape, kept;
        for (int c = 0; c < columns.size(); ++c) {
            const std::string column(columns.value(c, 0).value_or(""));
            shape += column + ' ' + std::string(columns.value(c, 1).value_or("")) + ' ' +
                     std::string(columns.value(c, 2).value_or("")) + ';';
            // The driver gives each row that it inserts a new identity of its own.
            if (left_out.contains(column) || column == "t__uuid") continue;
            kept += (kept.empty() ? "" : ", ") + column;
        }
        const postgres::Rows digest = database.execute(
            "SELECT md5(coalesce(string_agg(r, E'\\n' ORDER BY r), '')), count(*) FROM (SELECT md5(ROW(" + kept +
            ")::text) AS r FROM tarv." + table + ") s");
        found[table] = shape + " rows " + std::string(digest.value(0, 1).value_or("")) + " " +
                       std::string(digest.value(0, 0).value_or(""));
    }
    return found;
}

/// The size of the one BLOB that is larger than the others: TARV_LARGEST_BLOB megabytes, 64 with
/// TARV_LARGE_TRANSFERS, else none.
size_t largest_blob() {
    if (const char* given = std::getenv("TARV_LARGEST_BLOB")) return static_cast<size_t>(std::atoi(given)) << 20;
    return std::getenv("TARV_LARGE_TRANSFERS") ? size_t{64} << 20 : 0;
}

/// Every type, and a customer-defined text.
void fill_with_cdf(const qpd_table& table, Row row, int number) {
    fill_every_type(table, row, number);
    put_text(qpd_find_column(table, "cdf")->place(row), "c" + std::to_string(number));
}

/// The tables whose digests differ, each with both, or that only one side has.
std::string differences(const Digests& expected, const Digests& found) {
    std::string text;
    for (const auto& [table, digest] : expected) {
        const auto other = found.find(table);
        if (other == found.end()) {
            text += table + " is missing\n";
        } else if (other->second != digest) {
            text += table + ":\n  " + digest + "\n  " + other->second + "\n";
        }
    }
    for (const auto& [table, digest] : found) {
        if (!expected.contains(table)) text += table + " is more\n";
    }
    return text;
}

class WholeEnvironment : public TableTools {
protected:
    void SetUp() override {
        add_cdf_column("tctst001", "tctst003");
        for (const TableKind& kind : kinds_) {
            for (const std::string& copy : kind.copies) copy_table(kind.model, copy);
        }
        const size_t largest = largest_blob();
        for (const TableKind& kind : kinds_) {
            for (const Compnr compnr : kCompanies) {
                for (const std::string& table : names_of(kind)) {
                    if (!qpd_get_table(table)->has_blob) {
                        create(table, kind.rows + compnr % 10, kind.fill, compnr);
                        continue;
                    }
                    create(table, 0, kind.fill, compnr);
                    for (int number = 1; number <= kind.rows; ++number) {
                        const bool biggest = largest != 0 && number == kind.rows && compnr == kCompanies[0];
                        insert(table, number, kind.fill, compnr,
                               biggest ? std::optional<size_t>(largest) : std::nullopt);
                    }
                }
            }
        }
        const test::DirectConnection database;
        before_ = digests(database);
        std::string names;
        for (const auto& [name, digest] : before_) names += name + ' ';
        ASSERT_EQ(before_.size(), 60u) << names;
    }

    static std::vector<std::string> names_of(const TableKind& kind) {
        std::vector<std::string> names{kind.model};
        names.insert(names.end(), kind.copies.begin(), kind.copies.end());
        return names;
    }

    /// `table` as `model` is, with a customer-defined text behind its columns.
    void add_cdf_column(std::string_view model, std::string_view table) {
        std::string text = renamed(model, table);
        text.insert(text.find("\nI\n"), "\nF\n:NAME " + std::string(table) + ".cdf\n:DOMA tccode\n:CDF:1");
        write("d" + std::string(table), text);
    }

    void copy_table(std::string_view model, std::string_view table) {
        write("d" + std::string(table), renamed(model, table));
    }

    /// The definition of `model` under another name, without the references of other tables to it.
    std::string renamed(std::string_view model, std::string_view table) {
        std::string text =
            environment.read("application/d" + std::string(model.substr(0, 5)) + "/d" + std::string(model));
        text = text.substr(0, text.find("\nR\n") == std::string::npos ? text.size() : text.find("\nR\n") + 1);
        std::string kept;
        for (std::string_view rest = text; !rest.empty();) {
            const std::string_view line = take_field(rest, '\n');
            if (line.starts_with(":RES")) continue;
            kept.append(line).append("\n");
        }
        for (size_t at = 0; (at = kept.find(model, at)) != std::string::npos; at += table.size())
            kept.replace(at, model.size(), table);
        return kept;
    }

    /// Makes an empty environment with this one's dictionary and languages, loads into it, and gives its digests;
    /// `check` looks at its database too.
    Digests load_elsewhere(std::vector<std::string> arguments, const LeftOut& left_out = {},
                           const std::function<void(const test::DirectConnection&)>& check = {}) {
        Digests found;
        {
            test::Environment other(test::Store::kUnicode);
            std::filesystem::remove_all(other.path("application"));
            std::filesystem::copy(environment.path("application"), other.path("application"),
                                  std::filesystem::copy_options::recursive);
            for (const char* file : {"lib/data_langs", "lib/tabledef6.2"}) other.write(file, environment.read(file));
            const test::ProgramResult loaded = other.run("qdmpost", std::move(arguments));
            EXPECT_EQ(loaded.status, 0) << loaded.errors << other.logs();
            const test::DirectConnection database;
            found = digests(database, left_out);
            if (check) check(database);
        }
        environment.enter();
        return found;
    }

    void dump(std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"-I", tables_file(), "-C", "100-102"});
        const test::ProgramResult dumped = run("qdmpre", arguments);
        ASSERT_EQ(dumped.status, 0) << dumped.errors << environment.logs();
    }

    std::string tables_file() {
        std::string names;
        for (const TableKind& kind : kinds_) {
            for (const std::string& table : names_of(kind)) names += table + '\n';
        }
        return environment.write("tables", names);
    }

    /// What `digests` gives here with the columns left out.
    static Digests here(const LeftOut& left_out) { return digests(test::DirectConnection(), left_out); }

    const std::vector<TableKind> kinds_ = {
        {"tctst001", {"tctst004", "tctst005", "tctst006", "tctst007", "tctst008"}, fill_every_type, 12},
        {"tctst003", {"tctst009", "tctst010", "tctst011"}, fill_with_cdf, 12},
        {"tcitm001", {"tcitm002", "tcitm003", "tcitm004", "tcitm005"}, fill_item, 8},
        {"tctst002", {"tctst012", "tctst013", "tctst014"}, fill_blob_row, 3},
        {"tccom002", {}, fill_salesperson, 5},
    };
    Digests before_;
};

TEST_F(WholeEnvironment, EachFormOfDumpMakesTheSameTablesElsewhere) {
    struct Form {
        const char* name;
        std::vector<std::string> dump;
        std::vector<std::string> load;
        bool blobs;
    };
    const std::string files = environment.path("files");
    // Parts of 1M once the largest BLOB is there, else small enough that this dump has several.
    const std::string part_size = largest_blob() != 0 ? "1M" : "100K";
    const Form forms[] = {
        {"one dump", {"-O", environment.path("dump")}, {"-I", environment.path("dump")}, true},
        {"separated files", {"-t", "|", "-o", files}, {"-t", "|", "-D", files}, true},
        {"fixed files", {"-x", "-o", files}, {"-x", "-D", files}, false},
        {"parts", {"-M", part_size, "-O", environment.path("dump")}, {"-I", environment.path("dump")}, true},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        std::filesystem::remove_all(files);
        std::filesystem::create_directory(files);
        std::vector<std::string> dump = form.dump;
        if (!form.blobs) {
            // The fixed layout has no place for a BLOB.
            std::vector<std::string> names;
            for (const TableKind& kind : kinds_) {
                for (const std::string& table : names_of(kind)) {
                    if (!qpd_get_table(table)->has_blob) names.push_back(table);
                }
            }
            dump.insert(dump.end(), {"-C", "100-102", "-N"});
            dump.insert(dump.end(), names.begin(), names.end());
            const test::ProgramResult dumped = run("qdmpre", dump);
            ASSERT_EQ(dumped.status, 0) << dumped.errors << environment.logs();
        } else {
            ASSERT_NO_FATAL_FAILURE(this->dump(dump));
        }
        if (form.dump.front() == "-M") {
            EXPECT_TRUE(std::filesystem::exists(environment.path("dump.2")));
        }
        Digests expected = before_;
        if (!form.blobs) {
            std::erase_if(expected, [](const auto& entry) {
                return qpd_get_table(entry.first.substr(1, kTableNameLength))->has_blob;
            });
        }
        EXPECT_EQ(differences(expected, load_elsewhere(form.load)), "");
    }
}

TEST_F(WholeEnvironment, OlderVersionsLoseOnlyTheCustomerDefinedFieldsAndInTheOldestOtherLanguages) {
    // A CDF column gets its default where the dump has no field for it.
    const auto lacks_cdf_values = [](const test::DirectConnection& database) {
        for (const char* table : {"ttctst003100", "ttctst009101", "ttctst011102"}) {
            EXPECT_EQ(database.number(std::string("SELECT count(*) FROM tarv.") + table + " WHERE t_cdf LIKE 'c%'"), 0)
                << table;
        }
    };
    ASSERT_GT(test::DirectConnection().number("SELECT count(*) FROM tarv.ttctst003100 WHERE t_cdf LIKE 'c%'"), 0);
    for (const int version : {5, 4, 3}) {
        SCOPED_TRACE(version);
        environment.write("lib/defaults/all",
                          environment.read("lib/defaults/all") + formatted("preversion:%d\n", version));
        // Version 3 has room for one language.
        std::vector<std::string> languages =
            version == 3 ? std::vector<std::string>{"-L", "en_US"} : std::vector<std::string>{};
        std::vector<std::string> dumping = languages;
        dumping.insert(dumping.end(), {"-O", environment.path("dump")});
        ASSERT_NO_FATAL_FAILURE(dump(dumping));
        EXPECT_THAT(environment.read("dump"), testing::HasSubstr(formatted("#$!pre-dump!$#01%02d", version)));
        LeftOut left_out{"t_cdf"};
        if (version == 3) left_out.insert({"t_dsca", "t__dsca"});
        std::vector<std::string> loading = languages;
        loading.insert(loading.end(), {"-I", environment.path("dump")});
        EXPECT_EQ(differences(here(left_out), load_elsewhere(loading, left_out, lacks_cdf_values)), "");
    }
}

}  // namespace
}  // namespace tarv
