// The first byte chooses the parse flags, the rest is a statement text, which is parsed in the normal and in the
// ANSI parse mode. A text may only be refused, by an SQL error or the object stack's; what parses is also mapped and
// checked over the sample dictionary. After each parse the parser's state is as it was before.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "env/users/users.h"
#include "sql/base/exceptions.h"
#include "sql/client/schema.h"
#include "sql/parser/parser.h"
#include "sql/plan/nodes/hints.h"
#include "sql/plan/nodes/node.h"
#include "sql/plan/parse/object_stack.h"
#include "sql/plan/parse/parse_state.h"
#include "sql/plan/parse/scope.h"
#include "support/environment.h"
#include "support/sample_dictionary.h"

namespace tarv {
namespace {

struct Dictionary {
    Dictionary() {
        test::install_sample_dictionary(environment);
        log_start_program("fuzz");
        al_init_user(0);
        init_local_dd();
        sql_schema_cache_clear();
    }

    test::Environment environment;
};

void require(bool condition) {
    if (!condition) std::abort();
}

void parse(std::string_view text, uint32_t flags) {
    SQLVTreeData data;
    try {
        std::unique_ptr<SQLVTObject> root = SQLParseStatement(text, flags, data);
        require(root != nullptr);
        SQLVTNodePtr plan(static_cast<SQLVTNode*>(root.release()));
        SQLVTScopeStack scopes;
        uint32_t map_flags = kMapTopLevel | ((flags & kParseAnsi) != 0 ? uint32_t{kMapAnsi} : 0u);
        sql_map_names(plan, scopes, data, map_flags, nullptr);
        plan->Check();
    } catch (const SQLException&) {
    } catch (const StackException&) {
    }
    require(sql_current_object_stack() == nullptr);
    require(sql_current_hints() == nullptr);
    require(sql_parse_state().tree_data == nullptr && sql_parse_state().subquery_level == 1);
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tarv::Dictionary dictionary;
    if (size == 0) return 0;
    // Implicit FROM, dropped repeats, indexed names, UTC timestamps and the clear-unreferenced node by turns.
    uint32_t flags = data[0] & (0x1 | 0x2 | 0x4 | 0x40);
    if ((data[0] & 0x80) != 0) flags |= 0x100;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    tarv::parse(text, flags);
    tarv::parse(text, flags | tarv::kParseAnsi);
    return 0;
}
