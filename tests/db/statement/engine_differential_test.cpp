// The random queries of the plan's differential test, as statement texts of both parse modes, run by a 4GL program of
// dialect 6 through sql.parse, sql.exec and sql.fetch on the statement engine, over rows that the client stored in
// the driver, against SQLite on the same rows. TARV_ENGINE_QUERIES and TARV_ENGINE_SEED choose a longer or another
// run; the data change with the seed.

#include <cstdlib>
#include <filesystem>
#include <random>

#include "db/client/log_off.h"
#include "db/statement/fixture.h"
#include "sql/plan/differential_fixture.h"
#include "sql/statement/statement.h"
#include "support/runtime.h"

namespace tarv::test::differential {
namespace {

// The program reads a query as two lines: the parse mode ('a' for ANSI, 'n' for the normal mode) followed by a
// letter for each result column ('s' a string, 'r' a number), then the text. Each result column goes to the
// variable that the text names, ":s<n>" or ":n<n>". It writes each row, its values each followed by '|', and "end"
// after the rows of each query; a failure is "error" and the error number.
constexpr const char* kProgram = R"(
string s1(100), s2(100), s3(100)
double n1, n2, n3
extern long error.bypass

function string value.of(long column, const string kind())
{
	if kind = "s" then
		on case column
		case 1:
			return(strip$(s1))
		case 2:
			return(strip$(s2))
		endcase
		return(strip$(s3))
	endif
	on case column
	case 1:
		return(sprintf$("%.15g", n1))
	case 2:
		return(sprintf$("%.15g", n2))
	endcase
	return(sprintf$("%.15g", n3))
}

function main()
{
	long queries, rows, statement, column
	string kinds(10), text(8000), line(8000)

	error.bypass = 1
	compnr.check(3)
	queries = seq.open("queries", "r")
	rows = seq.open("rows", "w")
	while seq.gets(kinds, 10, queries) = 0
		seq.gets(text, 8000, queries)
		if kinds(1;1) = "a" then
			statement = sql.parse(text, 17)
		else
			statement = sql.parse(text, 1025)
		endif
		if statement = 0 then
			seq.puts("error " & str$(e), rows)
		else
			sql.select.bind(statement, "s1", s1)
			sql.select.bind(statement, "s2", s2)
			sql.select.bind(statement, "s3", s3)
			sql.select.bind(statement, "n1", n1)
			sql.select.bind(statement, "n2", n2)
			sql.select.bind(statement, "n3", n3)
			if sql.exec(statement) <> 0 then
				seq.puts("error " & str$(e), rows)
			else
				while sql.fetch(statement) = 0
					line = ""
					for column = 1 to len(strip$(kinds)) - 1
						line = line & value.of(column, kinds(column + 1;1)) & "|"
					endfor
					seq.puts(line, rows)
				endwhile
				if e <> 0 then
					seq.puts("error " & str$(e), rows)
				endif
			endif
			sql.close(statement)
		endif
		seq.puts("end", rows)
	endwhile
	seq.close(rows)
}
)";

/// The companies that a query may name: the generator's constants run from 0 to 5.
constexpr int32_t kQueryCompanies = 6;

uint32_t setting(const char* name, uint32_t otherwise) {
    const char* given = std::getenv(name);
    return given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10)) : otherwise;
}

/// A value as the program prints it. A 4GL variable holds no NULL: it gets 0 or blanks.
std::string printed(const SqliteValue& value, bool is_string) {
    if (std::holds_alternative<std::monostate>(value)) return is_string ? "" : "0";
    if (const auto* number = std::get_if<int64_t>(&value)) return canonical_real(static_cast<double>(*number));
    if (const auto* real = std::get_if<double>(&value)) return canonical_real(*real);
    return std::string(without_trailing_blanks(std::get<std::string>(value)));
}

std::string printed(std::string_view text, bool is_string) {
    return is_string ? std::string(text) : canonical_real(std::strtod(std::string(text).c_str(), nullptr));
}

/// The places in a statement text where its top-level select items end: before each comma between them and before
/// its FROM.
std::vector<size_t> select_item_ends(const std::string& text) {
    std::vector<size_t> ends;
    int depth = 0;
    bool quoted = false;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\'') quoted = !quoted;
        if (quoted) continue;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (depth != 0) continue;
        if (c == ',') ends.push_back(at);
        if (text.compare(at, 6, " FROM ") == 0) {
            ends.push_back(at);
            break;
        }
    }
    return ends;
}

class EngineDifferential : public PlanDifferential {
protected:
    struct Query {
        uint32_t seed;
        bool ansi;
        QueryTexts texts;
        std::string text;             // with a host variable for each result column
        std::vector<bool> is_string;  // of each result column
    };

    void SetUp() override {
        add_reference_counters(environment);
        init_local_dd();
        sql_schema_cache_clear();
        environment.write("lib/tabledef6.2", "*:*:db2lib\n");
        ASSERT_EQ(qdm_logon("test"), 0) << environment.logs();
        sql_init();
        trans_id = qdm_start_session("main");
        install_program(environment, "program", kProgram);
        // The timestamp literals of the queries are read in the user's zone, which the judge takes for UTC.
        for (const auto& user : std::filesystem::directory_iterator(environment.path("lib/user")))
            environment.write("lib/user/" + user.path().filename().string(), read_file(user.path()) + "timezone:GMT\n");
    }
    void TearDown() override { test::log_off_for_good(); }

    /// Stores the rows of the memory tables through the client, with empty tables in the other companies, and pads
    /// the judge's texts as the tables hold them.
    void Store() {
        for (const char* name : {"tccom001", "tccom002"}) {
            const qpd_table& table = *qpd_get_table(name);
            SQLSchemaPtr schema = sql_schema_get(name);
            for (int32_t compnr = 0; compnr < kQueryCompanies; ++compnr) {
                Rows rows;
                const auto found = fetches.rows.find({name, compnr});
                for (const SQLRow& row : found != fetches.rows.end() ? found->second : std::vector<SQLRow>{}) {
                    Values& values = rows.emplace_back();
                    for (const qpd_column* column : table.stored_columns)
                        values.push_back(stored_text(*schema, row, column->name_proper()));
                }
                ASSERT_NO_FATAL_FAILURE(create_table(trans_id, name, rows, static_cast<Compnr>(compnr), environment));
            }
        }
        sqlite.execute(
            formatted("UPDATE tccom001 SET cuno = printf('%%-%zus', cuno), name = printf('%%-%zus', name);"
                      "UPDATE tccom002 SET srep = printf('%%-%zus', srep), name = printf('%%-%zus', name);",
                      kCodeLength, kNameLength, kCodeLength, kNameLength));
    }

    /// The value of the column in a memory row, as text for the client; a column that the memory tables lack is 0.
    static std::string stored_text(SQLSchema& schema, const SQLRow& row, std::string_view column) {
        for (int32_t n = 0; n < schema.GetNumCols(); ++n) {
            const std::string& name = schema.GetColumnDescriptor(n).name;
            if (name.substr(name.rfind('.') + 1) != column) continue;
            const SQLValueStore& value = row[static_cast<size_t>(n)];
            switch (value.GetType()) {
                case QUARL_STRING: return std::string(value.GetBytes());
                case QUARL_REAL: return canonical_real(value.GetReal());
                case QUARL_TIMESTAMP: return std::to_string(value.GetTimestamp());
                default: return std::to_string(value.GetInteger());
            }
        }
        return "0";
    }

    /// The query of the seed in the mode, with its result columns typed by the statement engine's prepare and each
    /// given its host variable; no text when the engine refuses it as it must. Answers what went wrong.
    std::string Make(Query& query) {
        RunOne(query.seed, query.ansi, -1, nullptr, &query.texts);
        sql_parse_state() = {};
        SQLStatement statement;
        const uint32_t mode = query.ansi ? kSQLModeAnsi : 0;
        if (statement.Prepare(query.texts.text.c_str(), trans_id, mode) != 0) {
            char state[6] = "";
            char message[1024] = "";
            statement.GetDiagRec(1, state, nullptr, message, sizeof message, nullptr, nullptr);
            return state == query.texts.refused ? "" : std::string(state) + " " + message;
        }
        if (!query.texts.refused.empty()) return "no " + query.texts.refused;
        int32_t columns = 0;
        statement.NumResultCols(&columns);
        query.text = query.texts.text;
        const std::vector<size_t> ends = select_item_ends(query.text);
        for (int32_t column = columns - 1; column >= 0; --column) {
            const ColumnDescriptor* descriptor = nullptr;
            statement.GetColumnDescriptor(column, &descriptor);
            const bool is_string = descriptor->type == QUARL_STRING;
            query.text.insert(ends.at(static_cast<size_t>(column)),
                              formatted(":%c%d", is_string ? 's' : 'n', column + 1));
            query.is_string.insert(query.is_string.begin(), is_string);
        }
        return "";
    }

    std::vector<std::string> Judged(const Query& query) {
        std::vector<std::string> rows;
        for (const SqliteRow& found : sqlite.query(query.texts.sql)) {
            std::string row;
            for (size_t column = 0; column < found.size(); ++column)
                row += printed(found[column], query.is_string[column]) + "|";
            rows.push_back(row);
        }
        return rows;
    }

    /// The rows of each query in the program's output.
    static std::vector<std::vector<std::string>> Answers(const std::vector<Query>& queries, std::string_view output) {
        std::vector<std::vector<std::string>> answers(1);
        for (std::string_view line : split(output, '\n')) {
            if (line.empty()) continue;  // a row ends with '|'
            if (line == "end") {
                answers.emplace_back();
                continue;
            }
            if (line.starts_with("error")) {
                answers.back().emplace_back(line);
                continue;
            }
            std::string row;
            for (const bool is_string : queries.at(answers.size() - 1).is_string)
                row += printed(take_field(line, '|'), is_string) + "|";
            answers.back().push_back(row);
        }
        answers.pop_back();
        return answers;
    }

    int32_t trans_id = 0;
};

TEST_F(EngineDifferential, RandomQueriesOfBothModesGiveTheRowsThatSQLiteGives) {
    constexpr int kFailuresShown = 5;
    const uint32_t seed = setting("TARV_ENGINE_SEED", 20261229);
    const uint32_t count = setting("TARV_ENGINE_QUERIES", 1000);
    std::mt19937 data_random(seed);
    Fill(data_random);
    ASSERT_NO_FATAL_FAILURE(Store());

    std::vector<Query> queries;
    std::string input;
    for (uint32_t n = 0; n < count; ++n) {
        for (const bool ansi : {false, true}) {
            Query query{seed + n, ansi, {}, {}, {}};
            const std::string problem = Make(query);
            ASSERT_EQ(problem, "") << "seed " << query.seed << (ansi ? " (ansi)" : "") << "\n" << query.texts.text;
            if (query.text.empty()) continue;  // refused as it must be
            input += ansi ? 'a' : 'n';
            for (const bool is_string : query.is_string) input += is_string ? 's' : 'r';
            input += "\n" + query.text + "\n";
            queries.push_back(std::move(query));
        }
    }
    environment.write("queries", input);
    const ProgramResult result = run_runtime(environment, {"./program"});
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    const std::vector<std::vector<std::string>> answers = Answers(queries, read_file(environment.root() + "/rows"));
    ASSERT_EQ(answers.size(), queries.size()) << result.output;

    int failures = 0;
    for (size_t n = 0; n < queries.size() && failures < kFailuresShown; ++n) {
        std::vector<std::string> found = answers[n];
        std::vector<std::string> expected = Judged(queries[n]);
        if (!queries[n].texts.ordered) {
            std::ranges::sort(found);
            std::ranges::sort(expected);
        }
        EXPECT_EQ(found, expected) << "seed " << queries[n].seed << (queries[n].ansi ? " (ansi)" : "") << "\n"
                                   << queries[n].text << "\nSQLite: " << queries[n].texts.sql;
        if (found != expected) ++failures;
    }
}

}  // namespace
}  // namespace tarv::test::differential
