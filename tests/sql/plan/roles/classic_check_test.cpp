// Generated role files, read by the client's own role loader, against the client's check of a row: the rows that a
// table leaf reads through the roles' conditions are those that the client lets be read. The client's check answers
// for actions, not for reading, so the judge reads files whose letters are one step higher (R becomes M, M W, W and
// D D): reading needs R exactly where an update of the raised letters needs M.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "db/client/permissions.h"
#include "db/common/commands.h"
#include "db/dictionary/defaults.h"
#include "platform/file.h"
#include "sql/parser/parser.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/roles/roles_fixture.h"
#include "sql/support/rows.h"
#include "util/process_state.h"

namespace tarv::test {
namespace {

// Both companies are tested, so each generated file is judged once through the mapping and once
// directly.
constexpr int32_t kCompanies[] = {100, 200};  // 100 is mapped to 200
// The rows have the kinds 1 to 4, while conditions compare with 0 to 5, so values below and above
// all rows occur as well.
constexpr int32_t kKinds = 4;

// The two vectors run in parallel: lines[i] holds the entries of names[i], each ended by a new
// line, and is empty for a role without entries.
struct RoleFiles {
    std::vector<std::string> names;
    std::vector<std::string> lines;  // one text of entry lines for each role
};

// Makes random but repeatable role files. The draws come from one seeded engine, so a seed gives
// the same files again with the same library, and adding or moving a draw changes what every seed
// produces.
class Generator {
public:
    explicit Generator(uint32_t seed) : random(seed) {}

    // Up to three roles with up to five entries each. No entries at all is a wanted case: such a
    // role grants nothing by itself.
    RoleFiles Roles() {
        RoleFiles files;
        int32_t roles = Pick(1, 3);
        for (int32_t role = 0; role < roles; ++role) {
            files.names.push_back("role" + std::to_string(role));
            std::string lines;
            for (int32_t entries = Pick(0, 5); entries > 0; --entries) lines += Entry() + "\n";
            files.lines.push_back(lines);
        }
        return files;
    }

    /// One role of letters without conditions.
    RoleFiles PlainRole() {
        static const char* const kNames[] = {"tccom001", "tccom", "tc", "*"};
        std::string lines;
        for (int32_t entries = Pick(0, 3); entries > 0; --entries)
            lines += std::string(kNames[Pick(0, 3)]) + ":" + Company() + ":" + "RMWD-"[Pick(0, 4)] + "\n";
        return {{"plain"}, {lines}};
    }

private:
    // Both ends are included, so Pick(0, 2) has three results and "== 0" holds one time in three.
    int32_t Pick(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); }

    // A third of the entries are for any company, and the rest are split evenly between the two.
    std::string Company() { return Pick(0, 2) == 0 ? "*" : std::to_string(kCompanies[Pick(0, 1)]); }

    std::string Entry() {
        static const char* const kNames[] = {"tccom001", "tccom001", "tccom", "tc", "*"};
        const char letter = "RMWD--"[Pick(0, 5)];
        // Two entries in three carry a condition, and those always name the full table.
        if (Pick(0, 2) != 0) return std::string("tccom001:") + Company() + ":" + letter + ":" + Condition(Pick(0, 2));
        // Most plain letters say "-", so that the conditions decide often.
        const char plain = Pick(0, 2) == 0 ? letter : '-';
        // An entry without a condition can name a prefix or "*" too. It grants something in 1/3 *
        // 4/6, or 2 of 9 cases; the others say "-".
        return std::string(kNames[Pick(0, 4)]) + ":" + Company() + ":" + plain;
    }

    std::string Comparison() {
        static const char* const kOperators[] = {"=", "<>", "<", ">", "<=", ">="};
        // One comparison in four tests the name, which is "odd" or "even" by the row's kind; the
        // others test the kind itself.
        if (Pick(0, 3) == 0)
            return std::string("name ") + (Pick(0, 1) ? "=" : "<>") + (Pick(0, 1) ? " \"odd\"" : " \"even\"");
        return std::string("kind ") + kOperators[Pick(0, 5)] + " " + std::to_string(Pick(0, kKinds + 1));
    }

    // The depth goes down by one at each join and stops the recursion at 0, so a depth of 2 gives
    // at most four comparisons.
    std::string Condition(int32_t depth) {
        if (depth == 0 || Pick(0, 2) == 0) return Comparison();
        std::string left = Condition(depth - 1);
        std::string right = Condition(depth - 1);
        std::string joined = left + (Pick(0, 1) ? " AND " : " OR ") + right;
        // Half of the joins stay without brackets on purpose. "a OR b" joined with "AND c" then
        // reads as a OR (b AND c), so both sides also have to agree on which operator binds
        // tighter.
        return Pick(0, 1) ? "(" + joined + ")" : joined;
    }

    std::mt19937 random;
};

// Raises the letter of each entry by one step and leaves names, companies and conditions as they
// are. The letter stands right after the second colon of a line: in "tc:*:R" the colons are at 2
// and 4, the letter is at 5, and the result is "tc:*:M".
std::string raised(const std::string& lines) {
    std::string out = lines;
    for (size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) {
        size_t letter = out.find(':', out.find(':', at) + 1) + 1;
        const char from = out[letter];
        // The choice is made from the letter as it was read, so it moves one step only. D and "-"
        // stay the same.
        out[letter] = from == 'R' ? 'M' : from == 'M' ? 'W' : from == 'W' ? 'D' : from;
        // Without a further new line, find gives npos, and npos + 1 wraps to 0, which would start
        // again at the first line and never end.
        if (out.find('\n', at) == std::string::npos) break;
    }
    return out;
}

// Runs the same role files through the engine and through the client and gives each answer as a
// string of kinds: "24" means that the rows of kind 2 and 4 can be read, and an empty string means
// none. Load has to come before any of the read methods.
class ClassicCheck : public RoleTables {
protected:
    ClassicCheck() {
        EXPECT_TRUE(
            platform::set_file_times(environment.write("lib/compnr6.2", "tccom001:200:100\n"), 0, 1'000'000'000));
        for (int32_t compnr : kCompanies) {
            // Both companies get the same four rows, so a difference between their results comes
            // from the roles. The kind is the second value of a row, the one that EngineReads
            // picks out.
            std::vector<SQLRow>& rows = fetches.rows[{"tccom001", compnr}];
            for (int32_t kind = 1; kind <= kKinds; ++kind)
                rows.push_back({sql_string("c" + std::to_string(kind)), sql_integer(kind), sql_real(kind),
                                sql_string(kind % 2 == 0 ? "even" : "odd"), sql_timestamp(0)});
        }
    }

    /// A fresh process state with the roles of the files loaded by the client.
    void Load(const RoleFiles& files, bool raise) {
        // The files have to be on disk before the client's loader runs at the end of this method.
        for (size_t role = 0; role < files.names.size(); ++role)
            environment.write(role_file_name(RoleType::kTable, files.names[role]),
                              files.names[role] + ":\n" + (raise ? raised(files.lines[role]) : files.lines[role]));
        // The state of the previous run is dropped first and then built up again, because one test
        // loads hundreds of role sets in the same process.
        forget_process_state();
        log_start_program("test");
        al_init_user(0);
        init_local_dd();
        // The schema and the role conditions are cached outside the process state, so they are
        // cleared separately. Otherwise the roles of an earlier run could answer for this one.
        sql_schema_cache_clear();
        sql_roles_cache_destroy();
        user_record().usertype = 'N';
        // The user's roles are one string with a colon after each name, such as "role0:role1:".
        std::string names;
        for (const std::string& name : files.names) names += name + ":";
        user_record().roles = names;
        // A failed assertion leaves only this method; the calling test goes on and reports its own
        // failures as well.
        ASSERT_TRUE(dbc_load_db_roles()) << environment.logs();
    }

    // Reads the table leaf alone, without parser or statement, so a difference found here lies in
    // the leaf or its role conditions.
    std::string EngineReads(int32_t compnr) {
        SQLVTScopeStack own_scopes;
        SQLVTreeData statement;
        SQLVTNodePtr node = std::make_unique<SQLVTTable>("tccom001", std::nullopt);
        // The call below gives the node away in its own argument, so the object to call is kept in
        // a plain pointer. The mapping returns the node to use from then on.
        SQLVTNode* table = node.get();
        node = table->MapColumnNamesToIds(std::move(node), own_scopes, statement, 0, nullptr);
        // No statement works out the companies here, so the set is given by hand. QueryReads gets
        // it from the statement instead.
        node->AsTable()->SetCompnrSet(SQLVTCompnrSet(compnr));
        node->AsTable()->GetCompnrSet().FirstCompnr();
        SQLVTCreateRSContext with_roles = context();
        with_roles.role_conditions = &sql_roles_condition_source();
        std::unique_ptr<SQLRowSource> tree = node->CreateRS(with_roles);
        prepare_tree(*tree);
        std::string kinds;
        for (const SQLRow& row : run_tree(*tree)) kinds += value_text(row[1]);
        return kinds;
    }

    /// The kinds that an SQL query reads in the session's company `compnr`, through the roles.
    std::string QueryReads(const std::string& text, int32_t compnr) {
        SQLVTreeData statement;
        // The parser hands over a pointer to a more general type. It is released, cast and owned
        // again at once, so nothing else holds the plan.
        SQLVTNodePtr plan(static_cast<SQLVTNode*>(SQLParseStatement(text, 0, statement).release()));
        SQLVTScopeStack levels;
        sql_map_names(plan, levels, statement, kMapTopLevel, nullptr);
        plan->Check();
        // The company must have its value before the company sets of the tables are calculated,
        // and both must be done before the plan runs.
        SQLParameter::AssignChecked(statement.GetCompanyParameter(), compnr);
        statement.CalculateMinimalTableCompnrSets();
        SQLVTCreateRSContext with_roles = context();
        with_roles.role_conditions = &sql_roles_condition_source();
        std::string rows = run_plan(*plan, with_roles);
        // Each row is printed on a line of its own, so "1\n3\n" becomes "13", the form the other
        // two methods give. This works because each kind is a single digit.
        std::erase_if(rows, [](char c) { return c == '\n' || c == ' '; });
        return rows;
    }

    // The client judges one row at a time, so the rows are rebuilt here as record text, with the
    // same values as in the constructor. They go in ascending kind, which makes the strings
    // comparable.
    static std::string ClientReads(int32_t compnr) {
        const qpd_table& table = *qpd_get_table("tccom001");
        std::string kinds;
        for (int32_t kind = 1; kind <= kKinds; ++kind) {
            // A copy of the table's default row, so that the columns not filled below have valid
            // contents.
            std::string row(as_text(table.default_row));
            fill_default(*qpd_find_column(table, "cuno"), row, "c" + std::to_string(kind));
            fill_default(*qpd_find_column(table, "kind"), row, std::to_string(kind));
            fill_default(*qpd_find_column(table, "name"), row, kind % 2 == 0 ? "even" : "odd");
            // The check takes both the company asked for and the one it is mapped to: 100 and 200
            // for the first, 200 twice for the second.
            int32_t physical = compnr_map_number("tccom001", compnr);
            // The update needs M, and in the raised files M stands where the original had R. The
            // result is thus the right to read in the original files.
            if (check_action_allowed(table, row, DB_BUFFERED_UPDATE, compnr, physical)) kinds += std::to_string(kind);
        }
        return kinds;
    }
};

TEST_F(ClassicCheck, GeneratedRolesReadTheRowsThatTheClientAllows) {
    uint32_t seed = 20261229;
    if (const char* given = std::getenv("TARV_ROLES_SEED"))
        seed = static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
    int32_t runs = 300;
    if (const char* given = std::getenv("TARV_ROLES_CASES")) runs = std::atoi(given);
    for (int32_t run = 0; run < runs; ++run) {
        // Each run has a generator of its own, seeded with seed + run. A failing case is repeated
        // alone by setting TARV_ROLES_SEED to the printed seed and TARV_ROLES_CASES to 1.
        Generator generator(seed + static_cast<uint32_t>(run));
        RoleFiles files = generator.Roles();
        std::string described;
        for (size_t role = 0; role < files.names.size(); ++role)
            described += files.names[role] + ":\n" + files.lines[role];
        // The engine's answers are collected first, under the files as generated, since the second
        // load replaces the roles in the whole process.
        Load(files, false);
        std::vector<std::string> engine;
        std::vector<std::string> queried;
        for (int32_t compnr : kCompanies) {
            engine.push_back(EngineReads(compnr));
            queried.push_back(QueryReads("SELECT kind FROM tccom001 ORDER BY kind", compnr));
            // A self-join reads the table twice, each time through the roles.
            ASSERT_EQ(QueryReads("SELECT a.kind FROM tccom001 a, tccom001 b WHERE a.kind = b.kind ORDER BY 1", compnr),
                      queried.back());
        }
        // From here only the client is asked. The engine must not run under the raised letters,
        // which no longer stand for reading.
        Load(files, true);
        for (size_t company = 0; company < std::size(kCompanies); ++company) {
            std::string client = ClientReads(kCompanies[company]);
            // The message shows the files before raising, as the engine read them.
            ASSERT_EQ(engine[company], client)
                << "seed " << seed + static_cast<uint32_t>(run) << ", company " << kCompanies[company] << "\n"
                << described;
            ASSERT_EQ(queried[company], client) << "seed " << seed + static_cast<uint32_t>(run);
        }
    }
}

// Update and delete are rights that the client's check answers for directly, so the files are
// loaded unraised. The engine may differ from the client in one way only: it may allow a statement
// that the client refuses, provided its role condition lets no row through.
TEST_F(ClassicCheck, TheUpdateAndDeleteCheckOfOneRoleIsTheClients) {
    for (uint32_t run = 0; run < 300; ++run) {
        Generator generator(run);
        RoleFiles files = generator.PlainRole();
        Load(files, false);
        const qpd_table& table = *qpd_get_table("tccom001");
        for (int32_t compnr : kCompanies) {
            int32_t physical = compnr_map_number("tccom001", compnr);
            for (auto [mode, action] :
                 {std::pair(kRoleUpdate, DB_BUFFERED_UPDATE), {kRoleDelete, DB_BUFFERED_DELETE}}) {
                int32_t engine = sql_role_get(mode, "tccom001", compnr, physical);
                // The entries have no conditions, so the contents of the row do not matter and the
                // default row will do.
                int32_t client = check_action_allowed(table, table.default_row, action, compnr, physical) ? 1 : 0;
                // Only this direction is excused. An engine that refuses what the client allows
                // falls through to the comparison below and fails.
                if (engine == 1 && client == 0) {
                    // Where the roles grant nothing, the engine lets the statement run over no rows.
                    SQLVTreeData statement;
                    SQLVTSCSearchCondPtr rows = sql_role_cond_build(statement, "tccom001", compnr);
                    ASSERT_NE(rows, nullptr) << files.lines[0];
                    // The two conditions are compared by their dumps; the one built for the table
                    // must look exactly like the constant false condition.
                    EXPECT_EQ(dump_text([&] { rows->Dump(); }), dump_text([] { sql_role_cond_false()->Dump(); }))
                        << "company " << compnr << "\n"
                        << files.lines[0];
                    continue;
                }
                EXPECT_EQ(engine, client) << "mode " << mode << ", company " << compnr << "\n" << files.lines[0];
            }
        }
    }
}

}  // namespace
}  // namespace tarv::test
