// The random queries of the plan's differential test, as statement texts of both parse modes, run by a 4GL program of
// dialect 6 through sql.parse, sql.exec and sql.fetch on the statement engine, over rows that the client stored in
// the driver, against SQLite on the same rows: with the driver in the process, with a driver program that the
// tables are read from through its SQL agent over a pipe, and with the two tables on two driver programs; each also
// with DISABLE_COMBO_OPTIMIZATION. A query of the normal mode runs in the engine, an ANSI query in the database.
// TARV_ENGINE_QUERIES and TARV_ENGINE_SEED choose a longer or another run; the data change with the seed.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>

#include "db/client/log_off.h"
#include "sql/plan/differential_fixture.h"
#include "sql/statement/statement.h"
#include "statement/fixture.h"
#include "support/runtime.h"

namespace tarv::test::differential {
namespace {

// The program reads a query as two lines: the parse mode ('a' for ANSI, 'n' for the normal mode), a digit k, the
// number of the data language to run in, and a letter for each result column ('s' a string, 'r' a number), then the
// text; then its parameters, each a line of
// its kind ('i' a long, 'r' a double, 's' a string) and name followed by a line of its value, and a line ".". Each
// result column goes to the variable that the text names, ":s<n>" or ":n<n>". It writes each row, its values each
// followed by '|', and "end" after the rows of each query; a failure is "error" and the error number. A k other
// than 0 commits after the k-th row and has the transaction repeated at the next row, after which the query goes
// on behind the row of the commit.
constexpr const char* kProgram = R"(
string s1(400), s2(400), s3(400)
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

| Binds the parameters that follow the query's text; answers whether all took their value.
function long bind.parameters(long statement, long queries)
{
	long bound, whole
	double real
	string kind(100), value(100), name(100)

	bound = 1
	while seq.gets(kind, 100, queries) = 0
		if strip$(kind) = "." then
			return(bound)
		endif
		seq.gets(value, 100, queries)
		name = kind(2;len(strip$(kind)) - 1)
		if statement <> 0 then
			if kind(1;1) = "i" then
				whole = lval(value)
				if sql.where.bind(statement, strip$(name), whole) <> 0 then
					bound = 0
				endif
			else
				if kind(1;1) = "r" then
					real = val(value)
					if sql.where.bind(statement, strip$(name), real) <> 0 then
						bound = 0
					endif
				else
					if sql.where.bind(statement, strip$(name), strip$(value)) <> 0 then
						bound = 0
					endif
				endif
			endif
		endif
	endwhile
	return(bound)
}

function main()
{
	long queries, rows, statement, column, commit.at, fetched, repeated
	string kinds(10), text(8000), line(8000)

	error.bypass = 1
	compnr.check(3)
	queries = seq.open("queries", "r")
	rows = seq.open("rows", "w")
	while seq.gets(kinds, 10, queries) = 0
		seq.gets(text, 8000, queries)
		on case lval(kinds(3;1))
		case 1:
			_ml_set_data_language("nl_NL")
			break
		case 2:
			_ml_set_data_language("de_DE")
			break
		default:
			_ml_set_data_language("en_US")
		endcase
		if kinds(1;1) = "a" then
			statement = sql.parse(text, 17)
		else
			statement = sql.parse(text, 1025)
		endif
		if statement = 0 then
			seq.puts("error " & str$(e), rows)
			if bind.parameters(0, queries) then
			endif
		else
			sql.select.bind(statement, "s1", s1)
			sql.select.bind(statement, "s2", s2)
			sql.select.bind(statement, "s3", s3)
			sql.select.bind(statement, "n1", n1)
			sql.select.bind(statement, "n2", n2)
			sql.select.bind(statement, "n3", n3)
			if not bind.parameters(statement, queries) then
				seq.puts("error " & str$(e), rows)
			else
			commit.at = lval(kinds(2;1))
			fetched = 0
			repeated = 0
			retry.point(1)
			if sql.exec(statement) <> 0 then
				seq.puts("error " & str$(e), rows)
			else
				while sql.fetch(statement) = 0
					line = ""
					for column = 1 to len(strip$(kinds)) - 3
						line = line & value.of(column, kinds(column + 3;1)) & "|"
					endfor
					seq.puts(line, rows)
					fetched = fetched + 1
					if commit.at > 0 and fetched = commit.at then
						commit.transaction()
					endif
					if commit.at > 0 and fetched = commit.at + 1 and not repeated then
						repeated = 1
						abort.transaction()
						jump.retry.point(1)
					endif
				endwhile
				if e <> 0 then
					seq.puts("error " & str$(e), rows)
				endif
			endif
			endif
			sql.close(statement)
		endif
		seq.puts("end", rows)
	endwhile
	seq.close(rows)
}
)";

/// Whether the program wrote the failure of a statement with "22003": the engine's number for it (out of range),
/// which the drivers give for the database's arithmetic overflow too.
bool out_of_range(const std::vector<std::string>& found) {
    return !found.empty() && found.back() == "error 205";
}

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

/// The end of the top-level clause that begins at `from`: the next top-level GROUP BY, UNION or ORDER BY.
size_t clause_end(const std::string& text, size_t from) {
    int depth = 0;
    bool quoted = false;
    for (size_t at = from; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\'') quoted = !quoted;
        if (quoted) continue;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (depth != 0) continue;
        for (const char* clause : {" GROUP BY ", " UNION ", " ORDER BY "})
            if (text.compare(at, std::strlen(clause), clause) == 0) return at;
    }
    return text.size();
}

/// The place of the top-level WHERE of a statement text, or npos.
size_t top_level_where(const std::string& text) {
    int depth = 0;
    bool quoted = false;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\'') quoted = !quoted;
        if (quoted) continue;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (depth == 0 && text.compare(at, 7, " WHERE ") == 0) return at;
    }
    return std::string::npos;
}

/// Whether the text holds a FULL join whose condition is not an equality of a column of each side. An ANSI query
/// runs in the database, and the database under the tests refuses those joins, which DB2 runs: such queries are
/// judged in the normal mode alone.
bool FullJoinOnOtherThanColumns(const std::string& text) {
    static const std::regex kColumns(R"(^[ab]\.\"?\w+\"? = [ab]\.\"?\w+\"?$)");
    constexpr std::string_view kFull = " FULL OUTER JOIN ";
    for (size_t at = text.find(kFull); at != std::string::npos; at = text.find(kFull, at + 1)) {
        const size_t on = text.find(" ON ", at);
        if (on == std::string::npos) return true;
        const size_t from = on + 4;
        const size_t where = top_level_where(text.substr(from));
        const size_t end = std::min(clause_end(text, from), where == std::string::npos ? text.size() : from + where);
        const std::string condition = text.substr(from, end - from);
        if (!std::regex_match(condition, kColumns) || condition[0] == condition[condition.find(" = ") + 3]) return true;
    }
    return false;
}

/// A parameter of a statement text and the value that the program binds to it.
struct Parameter {
    char kind;  // 'i' a long, 'r' a double, 's' a string
    std::string name;
    std::string value;
};

/// The literal that begins at `at`, as the 4GL value that stands for it: its length in the text, or 0 when none
/// begins there.
size_t literal_at(const std::string& text, size_t at, Parameter& parameter) {
    auto quoted_end = [&](size_t open) { return text.find('\'', open + 1); };
    if (text.compare(at, 6, "DATE '") == 0) {
        const size_t end = quoted_end(at + 5);
        int year = 0;
        unsigned month = 0, day = 0;
        std::sscanf(text.c_str() + at + 6, "%d-%u-%u", &year, &month, &day);
        const std::chrono::sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
        parameter = {'i', "", std::to_string(date.time_since_epoch().count() + kDayOf1970)};
        return end + 1 - at;
    }
    if (text.compare(at, 11, "TIMESTAMP '") == 0) {
        const size_t end = quoted_end(at + 10);
        int year = 0;
        unsigned month = 0, day = 0;
        int hour = 0, minute = 0, second = 0;
        std::sscanf(text.c_str() + at + 11, "%d-%u-%u %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
        const std::chrono::sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
        const int64_t seconds =
            std::chrono::sys_seconds{date}.time_since_epoch().count() + hour * 3600 + minute * 60 + second;
        parameter = {'i', "", std::to_string(seconds)};
        return end + 1 - at;
    }
    if (text[at] == '\'') {
        const size_t end = quoted_end(at);
        parameter = {'s', "", text.substr(at + 1, end - at - 1)};
        return end + 1 - at;
    }
    size_t end = at;
    bool real = false;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) {
        real = real || text[end] == '.';
        ++end;
    }
    if (end == at) return 0;
    parameter = {real ? 'r' : 'i', "", text.substr(at, end - at)};
    return end - at;
}

/// SQL's three truth values.
enum class Truth { kFalse, kUnknown, kTrue };

Truth either(Truth left, Truth right) {
    if (left == Truth::kTrue || right == Truth::kTrue) return Truth::kTrue;
    return left == Truth::kFalse && right == Truth::kFalse ? Truth::kFalse : Truth::kUnknown;
}

Truth both(Truth left, Truth right) {
    if (left == Truth::kFalse || right == Truth::kFalse) return Truth::kFalse;
    return left == Truth::kTrue && right == Truth::kTrue ? Truth::kTrue : Truth::kUnknown;
}

/// How two values that are not NULL compare: a string without its trailing blanks, a number as a number.
int compared(const SqliteValue& left, const SqliteValue& right) {
    const auto* left_text = std::get_if<std::string>(&left);
    const auto* right_text = std::get_if<std::string>(&right);
    if (left_text != nullptr && right_text != nullptr) {
        const int order = without_trailing_blanks(*left_text).compare(without_trailing_blanks(*right_text));
        return (order > 0) - (order < 0);
    }
    auto number = [](const SqliteValue& value) {
        if (const auto* integer = std::get_if<int64_t>(&value)) return static_cast<double>(*integer);
        return std::get<double>(value);
    };
    return (number(left) > number(right)) - (number(left) < number(right));
}

/// The directions of the sort keys of an SQLite text, every one of which names its place of NULL.
std::vector<bool> descending_keys(std::string_view sql) {
    std::vector<bool> descending;
    for (size_t at = sql.rfind(" ORDER BY "); at < sql.size(); ++at) {
        if (sql.compare(at, 17, " DESC NULLS FIRST") == 0) descending.push_back(true);
        if (sql.compare(at, 15, " ASC NULLS LAST") == 0) descending.push_back(false);
    }
    return descending;
}

/// Whether a row lies behind the retry point of the saved row, by the condition that the query continues with:
/// k1 > p1 OR (k1 = p1 AND (k2 > p2 OR ...)), the last key also equal with REPEAT LAST ROW, a direction turning
/// the comparisons; a NULL on either side makes a comparison unknown.
Truth behind(const SqliteRow& row, const SqliteRow& saved, const std::vector<bool>& descending, bool repeats,
             size_t key = 0) {
    auto comparison = [&](bool equal, bool strict) {
        if (std::holds_alternative<std::monostate>(row[key]) || std::holds_alternative<std::monostate>(saved[key]))
            return Truth::kUnknown;
        const int order = compared(row[key], saved[key]) * (descending[key] ? -1 : 1);
        return (equal && order == 0) || (strict && order > 0) ? Truth::kTrue : Truth::kFalse;
    };
    if (key + 1 == descending.size()) return comparison(repeats, true);
    const Truth strict = comparison(false, true);
    const Truth equal = comparison(true, false);
    return either(strict, both(equal, behind(row, saved, descending, repeats, key + 1)));
}

/// Where the tables are: the table definitions; whether DISABLE_COMBO_OPTIMIZATION keeps the engine from reading
/// tables in the process; and whether the environment has data languages, in the Unicode store that they need, and
/// the salespeople a description in each; the resources of the drivers; and whether Oracle holds a table.
struct Placement {
    const char* name;
    const char* table_definitions;
    bool combo_disabled = false;
    bool languages = false;
    const char* resources = "";
    bool oracle = false;
};

constexpr const char* kOneDriverInProcess = "*:*:db2lib\n";
constexpr const char* kOneDriver = "*:*:db2\n";
constexpr const char* kTwoDrivers = "tccom002:*:db2(SIDE=b)\n*:*:db2(SIDE=a)\n";
constexpr const char* kOracle = "*:*:oracle\n";
constexpr const char* kOracleBesideDb2 = "tccom002:*:oracle\n*:*:db2\n";
constexpr const char* kVarchar = "ora_use_varchar:1\n";
constexpr const char* kSqlServer = "*:*:msql\n";
constexpr const char* kInformix = "*:*:informix\n";

constexpr Placement kPlacements[] = {
    {"InProcess", kOneDriverInProcess},
    {"OverAPipe", kOneDriver},
    {"OnTwoDrivers", kTwoDrivers},
    {"InProcessWithoutCombo", kOneDriverInProcess, true},
    {"OverAPipeWithoutCombo", kOneDriver, true},
    {"OnTwoDriversWithoutCombo", kTwoDrivers, true},
    {"InProcessInLanguages", kOneDriverInProcess, false, true},
    {"OverAPipeInLanguages", kOneDriver, false, true},
    {"OnTwoDriversInLanguages", kTwoDrivers, false, true},
    {"InProcessWithoutComboInLanguages", kOneDriverInProcess, true, true},
    {"OverAPipeWithoutComboInLanguages", kOneDriver, true, true},
    {"OnTwoDriversWithoutComboInLanguages", kTwoDrivers, true, true},
    {"OnOracle", kOracle, false, false, "", true},
    {"OnOracleInVarchar", kOracle, false, false, kVarchar, true},
    {"OnOracleBesideDb2", kOracleBesideDb2, false, false, "", true},
    {"OnOracleInLanguages", kOracle, false, true, "", true},
    {"OnOracleInVarcharInLanguages", kOracle, false, true, kVarchar, true},
    {"OnSqlServer", kSqlServer},
    {"OnInformix", kInformix},
};

class EngineDifferential : public PlanDifferential, public testing::WithParamInterface<Placement> {
protected:
    EngineDifferential() : PlanDifferential(GetParam().languages ? Store::kUnicode : Store::kClassic) {}

    struct Query {
        uint32_t seed;
        bool ansi;
        QueryTexts texts;
        std::string text;             // with a host variable for each result column
        std::vector<bool> is_string;  // of each result column
        std::vector<Parameter> parameters;
        int32_t set_size = 0;   // 0 for none
        int32_t commit_at = 0;  // the row after which the program commits before its transaction is repeated
        bool repeats_last_row = false;
    };

    void SetUp() override {
        // Read by the program's runtime, which starts after it is set.
        if (GetParam().combo_disabled) setenv("DISABLE_COMBO_OPTIMIZATION", "1", 1);
        if (GetParam().languages) UseDataLanguages();
        add_reference_counters(environment);
        init_local_dd();
        sql_schema_cache_clear();
        environment.write("lib/tabledef6.2", GetParam().table_definitions);
        environment.append("lib/defaults/db_resource", GetParam().resources);
        ASSERT_EQ(qdm_logon("test"), 0) << environment.logs();
        sql_init();
        trans_id = qdm_start_session("main");
        install_program(environment, "program", kProgram);
        // The timestamp literals of the queries are read in the user's zone, which the judge takes for UTC.
        for (const auto& user : std::filesystem::directory_iterator(environment.path("lib/user")))
            environment.write("lib/user/" + user.path().filename().string(), read_file(user.path()) + "timezone:GMT\n");
    }
    void TearDown() override {
        test::log_off_for_good();
        unsetenv("DISABLE_COMBO_OPTIMIZATION");
    }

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
                    for (const qpd_column* column : table.stored_columns) {
                        // The salespeople's descriptions, one for each language.
                        values.push_back(column->multi_language() ? join(descriptions.at(rows.size() - 1), "\n")
                                                                  : stored_text(*schema, row, column->name_proper()));
                    }
                }
                ASSERT_NO_FATAL_FAILURE(create_table(trans_id, name, rows, static_cast<Compnr>(compnr), environment));
            }
        }
        sqlite.execute(
            formatted("UPDATE tccom001 SET cuno = printf('%%-%zus', cuno), name = printf('%%-%zus', name);"
                      "UPDATE tccom002 SET srep = printf('%%-%zus', srep), name = printf('%%-%zus', name), "
                      "note = printf('%%-%zus', note);",
                      kCodeLength, kNameLength, kCodeLength, kNameLength, kNoteLength));
        for (int32_t n = 0; n < languages; ++n)
            sqlite.execute(formatted("UPDATE tccom002 SET desc_%d = printf('%%-%zus', desc_%d);", n, kNameLength, n));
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
        if (query.ansi && FullJoinOnOtherThanColumns(query.texts.text)) return "";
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
            // A union without ALL keeps a multi-language column whole; the program reads its text.
            const bool is_string = descriptor->type == QUARL_STRING || descriptor->type == QUARL_ML_STRING;
            query.text.insert(ends.at(static_cast<size_t>(column)),
                              formatted(":%c%d", is_string ? 's' : 'n', column + 1));
            query.is_string.insert(query.is_string.begin(), is_string);
        }
        std::mt19937 random(query.seed * 2 + (query.ansi ? 1 : 0));
        auto chance = [&](uint32_t percent) { return random() % 100 < percent; };
        if (chance(40)) Parametrize(query, random);
        // WITH RETRY on an ordered query of one query specification, unless it sorts by an expression or groups
        // its rows, where the engine must refuse it.
        if (query.texts.ordered && clause_end(query.text, 0) == query.text.find(" ORDER BY ") && chance(30)) {
            const bool repeats_last_row = chance(50);
            const std::string text = query.text + (repeats_last_row ? " WITH RETRY REPEAT LAST ROW" : " WITH RETRY");
            sql_parse_state() = {};
            SQLStatement retrying;
            if (retrying.Prepare(text.c_str(), trans_id, mode) != 0) {
                char state[6] = "";
                char message[1024] = "";
                retrying.GetDiagRec(1, state, nullptr, message, sizeof message, nullptr, nullptr);
                if (std::string_view(state) != "42I75" && std::string_view(state) != "42I83")
                    return std::string(state) + " " + message + "\n" + text;
            } else {
                query.text = text;
                query.commit_at = static_cast<int32_t>(random() % 4) + 1;
                query.repeats_last_row = repeats_last_row;
                return "";
            }
        }
        // A set size, written as a number or bound to a host variable.
        if (chance(25)) {
            query.set_size = static_cast<int32_t>(random() % 8) + 1;
            if (chance(50)) {
                query.text += " AS SET WITH :rows ROWS";
                query.parameters.push_back({'i', "rows", std::to_string(query.set_size)});
            } else {
                query.text += formatted(" AS SET WITH %d ROWS", query.set_size);
            }
        }
        return "";
    }

    /// Turns some constants that the top-level WHERE clause compares with into parameters, numbered (":1") or
    /// named, bound by the program with the type of their constant.
    static void Parametrize(Query& query, std::mt19937& random) {
        const size_t where = top_level_where(query.text);
        if (where == std::string::npos) return;
        size_t end = clause_end(query.text, where);
        const bool numbered = random() % 2 == 0;
        bool quoted = false;
        for (size_t at = where; at < end; ++at) {
            if (query.text[at] == '\'') quoted = !quoted;
            if (quoted) continue;
            size_t operator_length = 0;
            for (const char* op : {" = ", " <> ", " < ", " > ", " <= ", " >= "})
                if (query.text.compare(at, std::strlen(op), op) == 0) operator_length = std::strlen(op);
            if (operator_length == 0) continue;
            const size_t literal = at + operator_length;
            Parameter parameter;
            const size_t length = literal_at(query.text, literal, parameter);
            if (length == 0 || random() % 100 >= 60) continue;
            const size_t number = query.parameters.size() + 1;
            parameter.name = numbered ? std::to_string(number) : "w" + std::to_string(number);
            query.text.replace(literal, length, ":" + parameter.name);
            end = end - length + parameter.name.size() + 1;
            at = literal + parameter.name.size();
            query.parameters.push_back(std::move(parameter));
        }
    }

    /// Whether SQLite stops the query because an INTEGER leaves 32 bits.
    bool OutOfRange(const Query& query) {
        try {
            sqlite.count(query.texts.sql);
        } catch (const SqliteError& error) {
            return std::string_view(error.what()).find("Numeric value out of range") != std::string_view::npos;
        }
        return false;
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

    /// Runs `count` queries on the seed's data in one program, and compares their rows with the judge's.
    void RunQueries(uint32_t seed, uint32_t count);

    int32_t trans_id = 0;
};

void EngineDifferential::RunQueries(uint32_t seed, uint32_t count) {
    constexpr int kFailuresShown = 5;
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
            input += static_cast<char>('0' + query.commit_at);
            input += static_cast<char>('0' + std::max(query.texts.language, 0));
            for (const bool is_string : query.is_string) input += is_string ? 's' : 'r';
            input += "\n" + query.text + "\n";
            for (const Parameter& parameter : query.parameters)
                input += parameter.kind + parameter.name + "\n" + parameter.value + "\n";
            input += ".\n";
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
        // An INTEGER that leaves 32 bits is "22003" in the engine and in the database, as in SQLite: the query fails,
        // whatever rows came before. The engine or the database may also meet one that SQLite's evaluation passes
        // by, as in a bound of BETWEEN that no row needs, or pass by one that SQLite meets, as in a column that
        // nobody reads: the rows are then those of the query whatever the value.
        if (out_of_range(found) && queries[n].texts.sql.find("w32(") != std::string::npos) continue;
        const bool wraps = OutOfRange(queries[n]);
        // Oracle has no text of no characters: a substring of none is NULL, which sorts apart from SQLite's empty
        // text. Its numbers are exact: integer arithmetic that leaves 32 bits in the engine and in SQLite gives the
        // exact number where nothing takes it back into an integer.
        static const std::regex kNoCharacters(R"(SUBSTR\([^()]*, 0\))");
        if (GetParam().oracle && (wraps || std::regex_search(queries[n].texts.sql, kNoCharacters))) continue;
        judge_integers_checked = !wraps;
        std::vector<std::string> expected = Judged(queries[n]);
        if (!queries[n].texts.ordered) {
            std::ranges::sort(found);
            std::ranges::sort(expected);
        }
        // A trim of a CHAR by another character than the blank keeps its trailing blanks in Oracle, and then differs
        // from the same text with the blanks of the CHAR, which an order, DISTINCT and UNION tell apart and the engine
        // does not: the rows are compared as a set, and a set of n rows or a repeated transaction, whose rows then
        // differ, not at all.
        static const std::regex kKeptBlanks(R"(TRIM\((LEADING|BOTH) |TRIM\(TRAILING '[^ ])");
        static const std::regex kDistinct(R"(DISTINCT|UNION (?!ALL))");
        if (GetParam().oracle && std::regex_search(queries[n].text, kKeptBlanks)) {
            if (queries[n].set_size > 0 || queries[n].commit_at > 0) continue;
            std::ranges::sort(found);
            std::ranges::sort(expected);
            if (std::regex_search(queries[n].text, kDistinct)) {
                found.erase(std::ranges::unique(found).begin(), found.end());
                expected.erase(std::ranges::unique(expected).begin(), expected.end());
            }
        }
        const auto commit_at = static_cast<size_t>(queries[n].commit_at);
        if (commit_at > 0 && expected.size() > commit_at) {
            // The rows up to the repeated one, then the rows that the query gives again behind the row of the commit.
            const std::vector<SqliteRow> raw = sqlite.query(queries[n].texts.sql);
            const std::vector<bool> descending = descending_keys(queries[n].texts.sql);
            std::vector<std::string> again(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(commit_at) + 1);
            for (size_t row = 0; row < raw.size(); ++row)
                if (behind(raw[row], raw[commit_at - 1], descending, queries[n].repeats_last_row) == Truth::kTrue)
                    again.push_back(expected[row]);
            expected = std::move(again);
        }
        const auto kept = static_cast<size_t>(queries[n].set_size);
        if (kept > 0 && expected.size() > kept) {
            if (queries[n].texts.ordered) {
                // The order runs over every result column: the first rows are determined.
                expected.resize(kept);
            } else if (found.size() == kept && std::ranges::includes(expected, found)) {
                // Any rows of the query may be the ones kept.
                expected = found;
            }
        }
        judge_integers_checked = true;
        EXPECT_EQ(found, expected) << "seed " << queries[n].seed << (queries[n].ansi ? " (ansi)" : "")
                                   << (wraps ? " (SQLite meets an INTEGER out of range)" : "") << "\n"
                                   << queries[n].text << "\nSQLite: " << queries[n].texts.sql;
        if (found != expected) ++failures;
    }
}

TEST_P(EngineDifferential, RandomQueriesOfBothModesGiveTheRowsThatSQLiteGives) {
    RunQueries(setting("TARV_ENGINE_SEED", 20261229), setting("TARV_ENGINE_QUERIES", 1000));
}

/// A seed's first query, which once gave other rows on Oracle: a regular-expression LIKE of a value that the join
/// reads from the outer table's row, which the variable-length mode bound without its trailing blanks.
TEST_P(EngineDifferential, AQueryThatOnceFailedGivesTheRowsThatSQLiteGives) {
    if (!GetParam().oracle) GTEST_SKIP() << "it failed on Oracle only";
    RunQueries(30079758, 1);
}

INSTANTIATE_TEST_SUITE_P(Placements, EngineDifferential, testing::ValuesIn(kPlacements),
                         [](const testing::TestParamInfo<Placement>& placement) { return placement.param.name; });

}  // namespace
}  // namespace tarv::test::differential
