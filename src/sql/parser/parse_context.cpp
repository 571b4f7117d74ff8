/*
 * Sets up the process-wide parse state and object stack for one parse, runs the grammar's parser
 * and puts the earlier ones back. Because each context restores what it found, contexts must end
 * in the reverse order of their creation.
 */
#include "sql/parser/parse_context.h"

#include <string>

#include "memory/allocator.h"
#include "sql/base/exceptions.h"
#include "sql/plan/nodes/hints.h"

namespace tarv {

// The outer stack and state are saved in the initializers, before the body overwrites the state;
// `objects_` is declared earlier than `outer_objects_`, so it exists when its address is
// installed.
SQLParseContext::SQLParseContext(std::string_view text, uint32_t flags, SQLVTreeData& tree_data)
    : flags_(flags),
      tree_data_(tree_data),
      outer_objects_(sql_set_current_object_stack(&objects_)),
      outer_state_(sql_parse_state()) {
    sql_parse_state() = {.flags = static_cast<int32_t>(flags), .tree_data = &tree_data, .subquery_level = 1};
    scanner_.SetInput(text);
}

SQLParseContext::~SQLParseContext() {
    if (parser_stack_ != nullptr) mal_free(parser_stack_);
    sql_set_current_hints(nullptr);
    sql_parse_state() = outer_state_;
    sql_set_current_object_stack(outer_objects_);
}

void* SQLParseContext::AllocateParserStack(size_t size) {
    // A zero-filled block with header from the default pool; the block it replaces is freed right after.
    void* block = mal_allocater(static_cast<int64_t>(size), kMalDefault | kMalHeader | kMalZero, 0);
    // A failed allocation leaves the old block recorded, so the destructor can still free it.
    if (block != nullptr) parser_stack_ = block;
    return block;
}

void SQLParseContext::FreeParserStack(void* block) {
    // When the stack grows, the new block is already recorded as the old one is freed; only
    // freeing the recorded block clears the pointer.
    if (block == parser_stack_) parser_stack_ = nullptr;
    mal_free(block);
}

void SQLParseContext::Error(std::string_view /*parser_message*/) const {
    std::string_view text = scanner_.CurrentText();
    if (text.empty()) throw SQLExSyntaxError("42I46", "Unexpected end of statement", scanner_.CurrentLine());
    throw SQLExSyntaxError("42I00", "Unexpected token '" + std::string(text) + "'", scanner_.CurrentLine());
}

std::unique_ptr<SQLVTObject> sql_parse_text(std::string_view text, uint32_t flags, SQLVTreeData& tree_data,
                                            SQLParserFunction parser) {
    SQLParseContext context(text, flags, tree_data);
    // The result is ignored because failures arrive as exceptions.
    parser(context);
    // What lies under the root is deleted with the context's stack.
    return context.Objects().PopAs<SQLVTObject>();
}

}  // namespace tarv
