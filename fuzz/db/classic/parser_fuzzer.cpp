// Any text is parsed into a whole tree or reported as wrong.

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "db/classic/parser/parser.h"
#include "db/dictionary/dictionary.h"
#include "env/log.h"
#include "env/users.h"
#include "support/environment.h"

namespace tarv::classic {
namespace {

class DeafCaller : public SqlBinder {
    void report_error(int, std::string_view) override {}
    void where_used(std::string_view, UsedName) override {}
};

struct Dictionary {
    Dictionary() {
        std::filesystem::copy(test::source_path("tests/db/classic/dictionary"), environment.path("application"),
                              std::filesystem::copy_options::recursive);
        log_start_program("test");
        al_init_user(0);
        init_local_dd();
        for (const char* table : {"tccom001", "tccom010", "tdsls040"}) {
            if (!qpd_get_table(table)) std::abort();
        }
    }

    test::Environment environment;
};

void require_whole(const qp_operand* operand) {
    if (!operand) return;
    if (operand->type == QpCode::kNone) std::abort();
    for (const qp_operand* part : operand->parts) require_whole(part);
    if (!operand->subexpr) return;
    for (const qp_operand* part : operand->subexpr->operands) require_whole(part);
}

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
    qp_query query(caller, 1, "");
    query.where_used_mode = true;
    qpc_parse(query, {reinterpret_cast<const char*>(data), size});
    if (query.error_count != 0) return 0;
    for (const qp_select* block : query.blocks) {
        if (block->tables.empty()) std::abort();
        require_whole(block->where);
        require_whole(block->having);
    }
    return 0;
}
