#include "sql/plan/nodes/node.h"

#include "sql/base/exceptions.h"
#include "sql/exec/rowsource/hints_operator.h"

namespace tarv {

namespace {

// The statement modes that decide the mapping flags.
constexpr int32_t kModeAnsi = 0x10;
constexpr int32_t kModeIndexedNames = 0x20;
constexpr int32_t kModeIdentifierNames = 0x40;
constexpr int32_t kModeRcdUtcNull = 0x80;
constexpr int32_t kModeMLStringsInLanguage = 0x200;

}  // namespace

uint32_t sql_map_flags(int32_t mode) {
    uint32_t flags = kMapTopLevel;
    if ((mode & kModeIndexedNames) != 0) flags |= kMapIndexedNames;
    flags |= (mode & kModeAnsi) != 0 ? kMapAnsi : kMapBlobAllowed;
    if ((mode & kModeIdentifierNames) != 0) flags |= kMapIdentifierNames;
    if ((mode & kModeRcdUtcNull) != 0) flags |= kMapRcdUtcNull;
    if ((mode & kModeMLStringsInLanguage) == 0) flags |= kMapMLStringAsIs;
    return flags;
}

SQLVTNode::SQLVTNode() = default;

SQLVTNode::~SQLVTNode() = default;

bool SQLVTNode::IsGroupByQuery() const {
    sql_internal_error(__FILE__, __LINE__, "SQLVTNode::IsGroupByQuery() called");
}

void SQLVTNode::Check() {
    CheckArrayUse();
    CheckTypes();
    CheckIntegrity();
}

std::unique_ptr<SQLRowSource> SQLVTNode::CreateRS(const SQLVTCreateRSContext& context) const {
    return CreateRSWithHints(context);
}

std::unique_ptr<SQLRowSource> SQLVTNode::CreateRSWithHints(const SQLVTCreateRSContext& context) const {
    std::unique_ptr<SQLRowSource> row_source = DoCreateRS(context);
    if (hints == nullptr) return row_source;
    return std::make_unique<SQLRSHints>(std::move(row_source), *hints);
}

void sql_map_names(SQLVTNodePtr& node, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                   const SQLWhereUsedHook* hook) {
    SQLVTNode* self = node.get();
    node = self->MapColumnNamesToIds(std::move(node), scopes, data, flags, hook);
}

void sql_simplify(SQLVTNodePtr& node) {
    SQLVTNode* self = node.get();
    node = self->Simplify(std::move(node));
}

}  // namespace tarv
