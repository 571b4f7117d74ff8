// The first byte chooses the letter of a table role and whether its condition is for one company or for all; the
// rest is the condition's text. The role's condition is asked for twice, and must fail both times with the same
// role error or give a condition that filters the rows of a table; the update and delete check must follow the
// letter alone.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "db/client/roles.h"
#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "env/users/roles.h"
#include "env/users/user_record.h"
#include "env/users/users.h"
#include "sql/base/exceptions.h"
#include "sql/client/schema.h"
#include "sql/exec/fetch_provider.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/parse/scope.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/plan/roles/role_conditions.h"
#include "sql/plan/roles/roles_cache.h"
#include "sql/support/rows.h"
#include "support/environment.h"
#include "support/sample_dictionary.h"

namespace tarv {
namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

struct Dictionary {
    Dictionary() {
        test::install_sample_dictionary(environment);
        log_start_program("fuzz");
        al_init_user(0);
        init_local_dd();
        sql_schema_cache_clear();
        user_record().usertype = 'N';
        require(qpd_get_table("tccom001") != nullptr);
    }

    test::Environment environment;
};

/// tccom001 in every company: cuno, kind, limit, name, rcd_utc.
class Rows : public SQLFetchProvider {
public:
    std::unique_ptr<SQLRowSource> CreateFetch(std::string_view table, int32_t, const SQLIndexHint*) override {
        SQLSchemaPtr schema = sql_schema_get(table);
        std::vector<ColumnDescriptor> columns;
        for (int32_t column = 0; column < schema->GetNumCols(); ++column)
            columns.push_back(schema->GetColumnDescriptor(column));
        std::vector<test::SQLRow> rows;
        for (int32_t kind : {0, 1, -7, 2147483647})
            rows.push_back({test::sql_string("c" + std::to_string(kind)), test::sql_integer(kind),
                            test::sql_real(kind / 3.0), test::sql_string(kind > 0 ? "x" : ""), test::sql_timestamp(0)});
        return test::memory_table(columns, std::move(rows));
    }
};

struct Outcome {
    std::string state;
    std::string message;
    bool condition = false;
};

Outcome ask(SQLVTreeData& data, const SQLVTCreateRSContext& context) {
    try {
        SQLSearchCondPtr condition = SQLRolesCachedSearchCond::Get(data, "tccom001", 100, context);
        return {.condition = condition != nullptr};
    } catch (const SQLException& error) {
        require(error.GetNativeError() == 217);
        std::string state = error.GetSQLState();
        require(state == "QR000" || state == "QR001" || state == "QR002" || state == "QR003");
        require(error.GetMessage().starts_with("Syntax error in role 'fuzz': "));
        return {state, error.GetMessage()};
    }
}

/// Reads the table through the role's condition; evaluation may only fail with a data exception of the engine.
void read_rows(SQLVTreeData& data, Rows& rows) {
    SQLVTScopeStack scopes;
    SQLVTNodePtr node = std::make_unique<SQLVTTable>("tccom001", std::nullopt);
    SQLVTNode* table = node.get();
    node = table->MapColumnNamesToIds(std::move(node), scopes, data, 0, nullptr);
    node->AsTable()->SetCompnrSet(SQLVTCompnrSet(100));
    node->AsTable()->GetCompnrSet().FirstCompnr();
    SQLVTCreateRSContext context{.fetches = &rows, .role_conditions = &sql_roles_condition_source()};
    std::unique_ptr<SQLRowSource> tree = node->CreateRS(context);
    try {
        test::prepare_tree(*tree);
        size_t count = test::run_tree(*tree).size();
        require(count <= 4);
    } catch (const SQLException&) {
    }
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    static Dictionary dictionary;
    static Rows rows;
    if (size == 0) return 0;
    const char letter = "RMWD-"[data[0] % 5];
    const bool for_company = (data[0] & 0x80) != 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    sql_roles_cache_destroy();
    for (auto roles = role_get(RoleType::kTable); !roles.empty();) role_free(roles.front());
    al_role& role = *role_new(RoleType::kTable, "fuzz");
    role_perm entry{.level = perm_level_of_letter(letter), .condition_text = text};
    role_add_perm(role, std::string(for_company ? "tccom001:100" : "tccom001:*") + kConditionKeyMark,
                  PermissionVariants{entry});

    SQLVTreeData statement;
    SQLVTCreateRSContext context{.fetches = &rows};
    const Outcome first = ask(statement, context);
    const Outcome second = ask(statement, context);
    require(first.state == second.state && first.message == second.message && first.condition == second.condition);
    // A condition of "-" under no table letter grants nothing: "1 = 0".
    if (first.state.empty()) {
        require(first.condition);
        read_rows(statement, rows);
    }

    const bool update = letter != 'R';
    const bool remove = letter == 'D' || letter == '-';
    require(sql_role_get(kRoleUpdate, "tccom001", 100, 100) == (update ? 1 : 0));
    require(sql_role_get(kRoleDelete, "tccom001", 100, 100) == (remove ? 1 : 0));
    return 0;
}
