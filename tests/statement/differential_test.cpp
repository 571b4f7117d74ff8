// Random queries on random data give the same rows as in SQLite. TARV_QUERIES and TARV_SEED choose a longer or another
// run; the data change with the seed.

#include <algorithm>
#include <regex>
#include <utility>

#include "env/settings/variables.h"
#include "statement/fixture.h"
#include "statement/random_queries.h"
#include "support/sqlite/sqlite_database.h"

namespace tarv {
namespace {

// Fills SQLite and the classic processor with the same random rows, puts each random query to both
// and compares the results as text. Sqlite is the reference side and renders its values in the
// form the fixture's select gives. Before comparing, settled sorts rows where the query fixes no
// order. Differential drives this from one seed, once per test with different table definitions.
class Sqlite {
public:
    Sqlite() {
        // SQLite parses the REGEXP operator but has no function behind it until one is registered.
        // It passes the pattern as the first argument and the tested text as the second.
        sqlite3_create_function(database_.handle(), "regexp", 2, SQLITE_UTF8, nullptr, regexp, nullptr, nullptr);
    }

    void create(const SampleTable& table, const Rows& rows) {
        Values columns;
        for (const auto& [name, domain] : table.columns) {
            const bool text = domain == Domain::kCode || domain == Domain::kName;
            // The quotes allow column names that are SQL keywords, such as limit. The declared
            // type matters too: all values are inserted as quoted text, and the column's affinity
            // turns '10' into a number.
            columns.push_back(formatted("\"%s\" %s", name, text ? "text" : domain == Domain::kAmount ? "real" : "int"));
        }
        database_.execute(formatted("create table %s (%s)", table.name, join(columns, ", ").c_str()));
        for (const Values& row : rows)
            database_.execute(formatted("insert into %s values ('%s')", table.name, join(row, "', '").c_str()));
    }

    Rows run(const std::string& text) {
        Rows rows;
        try {
            for (const test::SqliteRow& found : database_.query(text)) {
                Values& row = rows.emplace_back();
                for (const test::SqliteValue& value : found) row.push_back(text_of(value));
            }
        } catch (const test::SqliteError& error) {
            // An SQLite error fails the test without ending it; the caller goes on with the rows
            // gathered so far.
            ADD_FAILURE() << error.what();
        }
        return rows;
    }

private:
    static std::string text_of(const test::SqliteValue& value) {
        // Four decimals, so 30.5 becomes 30.5000 and compares equal as text.
        if (const auto* real = std::get_if<double>(&value)) return formatted("%.4f", *real);
        if (const auto* integer = std::get_if<int64_t>(&value)) return std::to_string(*integer);
        if (const auto* text = std::get_if<std::string>(&value)) return *text;
        return "NULL";
    }

    static std::string text_of(sqlite3_value* value) {
        // SQLite returns a null pointer for an SQL NULL, which must not reach the std::string
        // constructor.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return text ? text : "NULL";
    }

    static void regexp(sqlite3_context* context, int, sqlite3_value** arguments) {
        // Kept across calls because the function runs for each tested row; try_emplace compiles a
        // pattern only when it is new.
        static std::map<std::string, std::regex> compiled;
        const std::string pattern = text_of(arguments[0]);
        sqlite3_result_int(
            context, std::regex_match(text_of(arguments[1]), compiled.try_emplace(pattern, pattern).first->second));
    }

    test::SqliteDatabase database_;
};

/// Sorts the rows whose order the query leaves open.
Rows settled(Rows rows, size_t ordered_columns) {
    // The key is the leading columns that the query orders by. With 0 ordered columns all keys are
    // empty and equal, so the whole result is one run and is sorted entirely.
    const auto key = [&](const Values& row) { return std::span(row).first(std::min(ordered_columns, row.size())); };
    for (auto run = rows.begin(); run != rows.end();) {
        const auto end =
            std::find_if(run, rows.end(), [&](const Values& row) { return !std::ranges::equal(key(row), key(*run)); });
        // Only rows with equal keys are sorted among themselves, so a wrong order between keys
        // still shows. With one ordered column, (1,b) (1,a) (2,c) becomes (1,a) (1,b) (2,c).
        std::sort(std::exchange(run, end), end);
    }
    return rows;
}

uint32_t setting(const char* name, uint32_t otherwise) {
    // An unset variable is read as empty text, and text that does not parse as an integer gives
    // the fallback.
    return parse_integer<uint32_t>(al_getenv(name).value_or("")).value_or(otherwise);
}

class Differential : public StatementFixture {
protected:
    void compare(const char* table_definitions) {
        constexpr int kFailuresShown = 5;
        const uint32_t seed = setting("TARV_SEED", 1);
        // One generator supplies the rows and then the queries, so query 250 of a seed comes back
        // only if all the draws before it are repeated in the same order.
        RandomQueries random(seed);
        Sqlite sqlite;
        ASSERT_NO_FATAL_FAILURE(log_on(table_definitions));
        // Without a dialect, a statement reaches the classic query processor only below version 7.3 of the tools.
        ASSERT_FALSE(al_dt_version_flag2()) << "tools version " << al_tools_obj_path();
        for (const SampleTable& table : sample_tables()) {
            const Rows rows = random.rows(table);
            ASSERT_NO_FATAL_FAILURE(create(table.name, rows));
            sqlite.create(table, rows);
        }
        int failures = 0;
        for (uint32_t number = 0; number < setting("TARV_QUERIES", 300) && failures < kFailuresShown; ++number) {
            const auto [text, ordered_columns] = random.query();
            const Rows expected = settled(sqlite.run(text.sqlite), ordered_columns);
            const Rows found = settled(select(text.classic), ordered_columns);
            EXPECT_EQ(found, expected) << "query " << number << " of seed " << seed << ": " << text.classic;
            // EXPECT_EQ does not stop the loop, so mismatches are counted here and the run ends
            // after five.
            if (found != expected) ++failures;
        }
    }
};

TEST_F(Differential, OneDriverAgreesWithSqlite) {
    compare(kOneDriver);
}

// Each test seeds its own generator from the same setting, so a mismatch seen in only one of them
// points to its table definitions.
TEST_F(Differential, DriverInThisProcessAgreesWithSqlite) {
    compare("*:*:db2lib\n");
}

TEST_F(Differential, TwoDriversAgreeWithSqlite) {
    compare(kTwoDrivers);
}

TEST_F(Differential, SqlServerAgreesWithSqlite) {
    compare("*:*:msql\n");
}

}  // namespace
}  // namespace tarv
