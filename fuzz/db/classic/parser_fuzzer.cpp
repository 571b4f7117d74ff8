// Any text is reported as wrong, or parsed into a whole tree whose views can be described to two drivers.

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "db/classic/eval/view_description.h"
#include "db/classic/interface.h"
#include "db/classic/plan/planner.h"
#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "env/users/users.h"
#include "support/environment.h"

namespace tarv::classic {
namespace {

// Parses the input as a query against a small dictionary that is made once, and walks the
// resulting tree for missing pieces. A whole tree then goes on to the planner, and the views of a
// plan that succeeds are described. Errors found by the parser end in a caller that drops them,
// since refused text is a normal outcome.
class DeafCaller : public SqlBinder {
    void report_error(int, std::string_view) override {}
    void where_used(std::string_view, UsedName) override {}
};

struct Dictionary {
    Dictionary() {
        std::filesystem::copy(test::source_path("tests/db/classic/dictionary"), environment.path("application"),
                              std::filesystem::copy_options::recursive);
        environment.write("lib/tabledef6.2", "tccom010:*:db2(A=1)\n*:200:db2(A=2)\n*:*:db2\n");
        log_start_program("test");
        al_init_user(0);
        init_local_dd();
        // A set-up that lacks a table stops at once; otherwise queries on it would merely be
        // refused and the later steps go untested unnoticed.
        for (const char* table : {"tccom001", "tccom010", "tdsls040"}) {
            if (!qpd_get_table(table)) std::abort();
        }
    }

    test::Environment environment;
};

// An absent operand is accepted, as when an operator has no second one. A present one must have a
// type, and so must everything below it, through both its parts and its subexpression.
void require_whole(const qp_operand* operand) {
    if (!operand) return;
    if (operand->type == QpCode::kNone) std::abort();
    for (const qp_operand* part : operand->parts) require_whole(part);
    if (!operand->subexpr) return;
    for (const qp_operand* part : operand->subexpr->operands) require_whole(part);
}

// Nodes of one chain share the connective of its head, while a nested chain is held to its own
// head. A node is either a leaf or has a chain, never both or neither. Leaves pass a null chain
// down, which must count as empty.
void require_whole(qp_node* chain) {
    for (const qp_node& node : QpChain(chain)) {
        if (node.connective != chain->connective || node.is_leaf() == (node.chain != nullptr)) std::abort();
        require_whole(node.chain);
        if (!node.is_leaf()) continue;
        require_whole(node.oper->first);
        require_whole(node.oper->second);
    }
}

}  // namespace
}  // namespace tarv::classic

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv::classic;
    static const Dictionary dictionary;
    DeafCaller caller;
    const auto query = SqlParse({reinterpret_cast<const char*>(data), size}, 0, kParseWhereUsed, caller);
    if (!query) return 0;
    for (const qp_select* block : query->blocks) {
        if (block->tables.empty()) std::abort();
        require_whole(block->where);
        require_whole(block->having);
    }
    const tarv::QueryErrorScope errors(*query);
    const tarv::QuietLog quiet;
    query->compnr = 100;
    // Planning may fail for a well-formed tree, so that is no crash; the views are described only
    // after it succeeds.
    if (!(query->top().has(kSelectStatement) ? qp_plan_query(*query) : qpc_prepare_update_view(*query))) return 0;
    for (const db_view* view : query->plan.views) qp_dbv_describe(*view);
    return 0;
}
