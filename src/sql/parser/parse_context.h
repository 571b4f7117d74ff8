// The working state of one statement parse and the parse entry. The grammar's parser runs over a context: it reads
// its tokens through Lex, reports a syntax error or its stacks' exhaustion through Error, and finds the parse flags,
// the statement's tree data, the subquery level and the start line of the construct being read here. Objects that
// no larger object owns yet wait on the parse's object stack, which deletes them when the parse fails.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "sql/parser/scanner.h"
#include "sql/plan/object.h"
#include "sql/plan/parse/object_stack.h"
#include "sql/plan/parse/parse_state.h"
#include "sql/plan/parse/tree_data.h"

namespace tarv {

/// The parse flags that the scanner and the grammar test; the statement-level productions test others.
inline constexpr uint32_t kSQLParseAnsiMode = 0x10;
inline constexpr uint32_t kSQLParseUtcTimestamps = 0x100;

/// The parser's state and value stacks: their room at the start, and the most they may grow to. Past that the
/// parser reports "memory exhausted" through Error.
inline constexpr int32_t kSQLParserInitialDepth = 200;
inline constexpr int32_t kSQLParserMaxDepth = 10000;

/// The deepest subquery level whose set-function marks are kept.
inline constexpr int32_t kSQLMaxMarkedSubqueryLevel = 10;

class SQLParseContext {
public:
    SQLParseContext(std::string_view text, uint32_t flags, SQLVTreeData& tree_data);
    SQLParseContext(const SQLParseContext&) = delete;
    SQLParseContext& operator=(const SQLParseContext&) = delete;
    ~SQLParseContext();

    /// The next token, in the start condition that the flags choose; its text is CurrentText.
    int32_t Lex() { return scanner_.Next((flags_ & kSQLParseAnsiMode) != 0); }
    std::string_view CurrentText() const { return scanner_.CurrentText(); }
    std::string_view CurrentValue() const { return scanner_.CurrentValue(); }
    int32_t CurrentLine() const { return scanner_.CurrentLine(); }
    const SQLScanner& Scanner() const { return scanner_; }

    /// The parser's error routine: the message it gives is not used. Throws SQLExSyntaxError (native error 302, the
    /// current line): 42I00 "Unexpected token '<text>'" while a token is current, else 42I46 "Unexpected end of
    /// statement".
    [[noreturn]] void Error(std::string_view parser_message) const;

    uint32_t Flags() const { return flags_; }
    bool AnsiMode() const { return (flags_ & kSQLParseAnsiMode) != 0; }
    SQLVTreeData& TreeData() { return tree_data_; }
    pSQLVTObjectDelStack& Objects() { return objects_; }

    /// The subquery level, which the parse aid reads from the process's parse state: 1 for the statement's own
    /// query expression, one more inside each predicate subquery.
    int32_t SubqueryLevel() const { return sql_parse_state().subquery_level; }
    void SetSubqueryLevel(int32_t level) { sql_parse_state().subquery_level = level; }

    int32_t construct_start_line = 0;
    /// Two marks for each subquery level from 0 to 10, set by the set-function productions: a set function, and
    /// one other than COUNT.
    std::array<std::array<bool, 2>, kSQLMaxMarkedSubqueryLevel + 1> set_function_marks{};

    /// The index numbers of the USE INDEX hint being read.
    int32_t index_hint_count = 0;
    std::array<int8_t, 4> index_hint_numbers{};

    /// The parser's stacks once they outgrow their first room: one block at a time, from the pool allocator.
    /// A parse that ends by an exception leaves its block to the context, which frees it.
    void* AllocateParserStack(size_t size);
    void FreeParserStack(void* block);

private:
    SQLScanner scanner_;
    uint32_t flags_;
    SQLVTreeData& tree_data_;
    pSQLVTObjectDelStack objects_;
    pSQLVTObjectDelStack* outer_objects_;
    SQLParseState outer_state_;
    void* parser_stack_ = nullptr;
};

/// The grammar's parser over a context; it leaves the root object on the object stack and throws on every failure.
using SQLParserFunction = int (*)(SQLParseContext& context);

/// Parses `text` with `parser` and hands over the root object that the top production left. Every failure leaves by
/// exception: SQLExSyntaxError, or StackExOverflow or StackExUnderflow of the object stack; no object built so far
/// survives it, and the tree data keeps what the parse had put into it.
std::unique_ptr<SQLVTObject> sql_parse_text(std::string_view text, uint32_t flags, SQLVTreeData& tree_data,
                                            SQLParserFunction parser);

}  // namespace tarv
