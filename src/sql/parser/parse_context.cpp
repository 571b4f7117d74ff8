#include "sql/parser/parse_context.h"

#include <string>

#include "sql/base/exceptions.h"

namespace tarv {

SQLParseContext::SQLParseContext(std::string_view text, uint32_t flags, SQLVTreeData& tree_data)
    : flags_(flags), tree_data_(tree_data), outer_objects_(sql_set_current_object_stack(&objects_)) {
    scanner_.SetInput(text);
}

SQLParseContext::~SQLParseContext() {
    sql_set_current_object_stack(outer_objects_);
}

void SQLParseContext::Error(std::string_view /*parser_message*/) const {
    std::string_view text = scanner_.CurrentText();
    if (text.empty()) throw SQLExSyntaxError("42I46", "Unexpected end of statement", scanner_.CurrentLine());
    throw SQLExSyntaxError("42I00", "Unexpected token '" + std::string(text) + "'", scanner_.CurrentLine());
}

std::unique_ptr<SQLVTObject> sql_parse_text(std::string_view text, uint32_t flags, SQLVTreeData& tree_data,
                                            SQLParserFunction parser) {
    SQLParseContext context(text, flags, tree_data);
    parser(context);
    // What lies under the root is deleted with the context's stack.
    return context.Objects().PopAs<SQLVTObject>();
}

}  // namespace tarv
