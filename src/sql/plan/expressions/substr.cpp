/*
 * Implements the substring node and the node that may be an indexing or a substring, together with
 * the parser's factory that chooses between them. The second node asks its operand's depth
 * whenever the two readings differ, so casting, type flags, checks and evaluation branch on
 * IsIndexing, while name resolution, copying and comparing treat both alike. Both nodes change
 * their operands in place and answer themselves from Cast and ResolveNames. Errors about operand
 * types, requested types and array use carry different states, and the helpers at the top keep the
 * shared ones uniform.
 */
#include "sql/plan/expressions/substr.h"

#include <string>

#include "sql/base/names.h"
#include "sql/exec/expressions/indexing.h"
#include "sql/exec/expressions/substr.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/dump.h"
#include "sql/plan/expressions/indexing.h"

namespace tarv {

namespace {

// A mask that clears two flags and lets the rest through, so operands inherit every other setting
// of the caller.
constexpr uint32_t kWithoutMLAndBlob = ~static_cast<uint32_t>(kMapMLStringAsIs | kMapBlobAllowed);
constexpr const char* kStartNotInteger = "Invalid type for operand of substring operator. Expected type INTEGER";
constexpr const char* kNotAString = "Invalid type for operand of substring operator. Expected type STRING or RAW";

// The STRING and RAW that a substring of `string` delivers into `flags`; 42T06 at `at` when `flags` stays empty.
void add_substring_types(SQLVTSCValueExpr& string, SQLVTTypeFlags& flags, const SQLVTObject& at) {
    // Collected in a separate set so that the operand's other types are not passed on: an operand
    // that can be INTEGER or STRING adds just STRING. The emptiness test below looks at the
    // caller's `flags`, so types already in it also prevent the error.
    const SQLVTTypeFlags types = string.GetTypeFlags();
    if (types.Contains(QUARL_STRING)) flags.Add(QUARL_STRING);
    if (types.Contains(QUARL_RAW)) flags.Add(QUARL_RAW);
    if (flags.IsEmpty()) at.RaiseSyntaxError("42T06", kNotAString);
}

// For "indexing" the text begins "Type conflict on indexing expression." and ends with the name of
// the requested type. Being noreturn, it lets callers continue without an else branch.
[[noreturn]] void raise_type_conflict(const SQLVTObject& at, const char* state, const char* what, uint32_t type) {
    std::string message = "Type conflict on ";
    message += what;
    message += " expression. Type ";
    message += sql_type_name(static_cast<int32_t>(type));
    message += " expected";
    at.RaiseSyntaxError(state, std::move(message));
}

bool is_string_or_raw(uint32_t type) {
    return type == QUARL_STRING || type == QUARL_RAW;
}

// Leaves the closing parenthesis to the caller, because Substr still has a third operand to write.
// The operands are asked to dump even when there is no log.
void dump_pieces(const char* word, const SQLVTSCValueExpr& first, const SQLVTSCValueExpr& second) {
    if (SQLLogger* log = sql_dump_log()) *log << word;
    first.Dump();
    if (SQLLogger* log = sql_dump_log()) *log << ",";
    second.Dump();
}

}  // namespace

// STRING or RAW: the string takes the type, start and length become INTEGERs. 42T09 for any other type.
SQLVTSCValueExprPtr SQLVTSCSubstr::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) {
    // The type is refused before any operand is cast, so a failing call leaves the operands as
    // they were.
    if (!is_string_or_raw(type)) raise_type_conflict(*this, "42T09", "substring", type);
    sql_cast(string, type, 1);
    sql_cast(start, QUARL_INTEGER, 1);
    if (length != nullptr) sql_cast(length, QUARL_INTEGER, 1);
    return self;
}

SQLVTSCValueExprPtr SQLVTSCSubstr::Clone() const {
    // Named locals fix the order of copying, string before start; the order in which function
    // arguments are evaluated is not fixed by the language.
    SQLVTSCValueExprPtr string_copy = string->Clone();
    SQLVTSCValueExprPtr start_copy = start->Clone();
    return std::make_unique<SQLVTSCSubstr>(std::move(string_copy), std::move(start_copy), sql_clone(length));
}

SQLValueExprPtr SQLVTSCSubstr::CreateRS(const SQLVTCreateRSContext& context) const {
    // Created one by one in written order, for the same reason as in Clone. A null length reaches
    // the evaluable substring as null and means up to the end.
    SQLValueExprPtr string_value = string->CreateRS(context);
    SQLValueExprPtr start_value = start->CreateRS(context);
    SQLValueExprPtr length_value = length != nullptr ? length->CreateRS(context) : nullptr;
    return std::make_unique<SQLRSSCSubstr>(std::move(string_value), std::move(start_value), std::move(length_value));
}

// STRING and RAW as the string can deliver them; 42T06 when `flags` stays empty.
void SQLVTSCSubstr::AddTypeFlags(SQLVTTypeFlags& flags) {
    add_substring_types(*string, flags, *this);
}

// Substr(string,start,length), NULL for no length.
void SQLVTSCSubstr::Dump() const {
    dump_pieces("Substr(", *string, *start);
    if (SQLLogger* log = sql_dump_log()) *log << ",";
    if (length != nullptr) {
        length->Dump();
    } else if (SQLLogger* log = sql_dump_log()) {
        *log << "NULL";
    }
    if (SQLLogger* log = sql_dump_log()) *log << ")";
}

void SQLVTSCSubstr::MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) {
    string->MapColumnIds(level, ranges);
    start->MapColumnIds(level, ranges);
    if (length != nullptr) length->MapColumnIds(level, ranges);
}

// The operands see multi-language columns in the statement language and may not be BLOB columns; a combined
// column raises 42I10.
SQLVTSCValueExprPtr SQLVTSCSubstr::ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                                uint32_t flags, const SQLWhereUsedHook* hook, int32_t) {
    const uint32_t operand_flags = flags & kWithoutMLAndBlob;
    sql_resolve_names(string, scopes, data, operand_flags, hook, 0);
    sql_resolve_names(start, scopes, data, operand_flags, hook, 0);
    if (length != nullptr) sql_resolve_names(length, scopes, data, operand_flags, hook, 0);
    // The refusals follow the resolution of all operands, so an unknown name in the length is
    // reported before a combined column used as the string.
    sql_refuse_combined_column(*string, "42I10", "' used in expression");
    sql_refuse_combined_column(*start, "42I10", "' used in expression");
    if (length != nullptr) sql_refuse_combined_column(*length, "42I10", "' used in expression");
    return self;
}

bool SQLVTSCSubstr::EqualsSubstr(const SQLVTSCSubstr& other) const {
    return sql_same_expression(*string, *other.string) && sql_same_expression(*start, *other.start) &&
           sql_same_expression(length.get(), other.length.get());
}

void SQLVTSCSubstr::CheckTypes() {
    // The operands check themselves first, so an error deeper in the expression is the one
    // reported. The string's own type is not tested here; AddTypeFlags and Cast deal with it.
    string->CheckTypes();
    start->CheckTypes();
    if (length != nullptr) length->CheckTypes();
    const bool start_integer = start->GetTypeFlags().Contains(QUARL_INTEGER);
    const bool length_integer = length == nullptr || length->GetTypeFlags().Contains(QUARL_INTEGER);
    if (!start_integer || !length_integer) RaiseSyntaxError("42T06", kStartNotInteger);
}

void SQLVTSCSubstr::CheckArrayUse() {
    string->CheckArrayUse();
    start->CheckArrayUse();
    if (length != nullptr) length->CheckArrayUse();
    // Any depth other than 1 is refused in all three operands, the string included; an array
    // operand is acceptable only to the other node, which then acts as an indexing.
    if (string->GetDepth() != 1 || start->GetDepth() != 1 || (length != nullptr && length->GetDepth() != 1))
        RaiseSyntaxError("42I50", "Array value not allowed in substring expression");
}

SQLVTSCValueExprPtr SQLVTSCSubstrOrIndexing::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) {
    if (IsIndexing()) {
        // For an indexing, the operand's type flags are those of its elements. The requested type
        // is compared with them and the operand is not cast, so a promotion accepted here leaves
        // the array as it is.
        const SQLVTTypeFlags elements = operand->GetTypeFlags();
        if (!elements.Contains(type) && !(promotion != 0 && elements.IsPromotable(type)))
            raise_type_conflict(*this, "42T10", "indexing", type);
    } else {
        if (!is_string_or_raw(type)) raise_type_conflict(*this, "42T09", "substring", type);
        sql_cast(operand, type, promotion);
    }
    // Reached for both readings, as an index and a start must each be an INTEGER.
    sql_cast(argument, QUARL_INTEGER, 1);
    return self;
}

SQLVTSCValueExprPtr SQLVTSCSubstrOrIndexing::Clone() const {
    SQLVTSCValueExprPtr operand_copy = operand->Clone();
    return std::make_unique<SQLVTSCSubstrOrIndexing>(std::move(operand_copy), argument->Clone());
}

SQLValueExprPtr SQLVTSCSubstrOrIndexing::CreateRS(const SQLVTCreateRSContext& context) const {
    SQLValueExprPtr operand_value = operand->CreateRS(context);
    SQLValueExprPtr argument_value = argument->CreateRS(context);
    // This is where the undecided form finally becomes one or the other: an operand of depth 2
    // gives an indexing, one of depth 1 a substring whose null length runs to the end.
    if (IsIndexing()) return std::make_unique<SQLRSSCIndexing>(std::move(operand_value), std::move(argument_value));
    return std::make_unique<SQLRSSCSubstr>(std::move(operand_value), std::move(argument_value), nullptr);
}

void SQLVTSCSubstrOrIndexing::AddTypeFlags(SQLVTTypeFlags& flags) {
    if (IsIndexing()) {
        // The element types pass through unfiltered, since an array may hold other types than
        // STRING and RAW.
        operand->AddTypeFlags(flags);
        return;
    }
    add_substring_types(*operand, flags, *this);
}

void SQLVTSCSubstrOrIndexing::Dump() const {
    dump_pieces("SubstrOrIndexing(", *operand, *argument);
    if (SQLLogger* log = sql_dump_log()) *log << ")";
}

void SQLVTSCSubstrOrIndexing::MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) {
    operand->MapColumnIds(level, ranges);
    argument->MapColumnIds(level, ranges);
}

SQLVTSCValueExprPtr SQLVTSCSubstrOrIndexing::ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes,
                                                          SQLVTreeData& data, uint32_t flags,
                                                          const SQLWhereUsedHook* hook, int32_t) {
    // IsIndexing is not consulted here: both readings resolve the same way, and the operand loses
    // the two masked flags even if it later proves to be an array.
    sql_resolve_names(operand, scopes, data, flags & kWithoutMLAndBlob, hook, 0);
    sql_resolve_names(argument, scopes, data, flags, hook, 0);
    sql_refuse_combined_column(*operand, "42I09", "' in indexing or substring expression");
    sql_refuse_combined_column(*argument, "42I09", "' in indexing or substring expression");
    return self;
}

bool SQLVTSCSubstrOrIndexing::EqualsSubstrOrIndexing(const SQLVTSCSubstrOrIndexing& other) const {
    return sql_same_expression(*operand, *other.operand) && sql_same_expression(*argument, *other.argument);
}

void SQLVTSCSubstrOrIndexing::CheckTypes() {
    operand->CheckTypes();
    argument->CheckTypes();
    const SQLVTTypeFlags operand_types = operand->GetTypeFlags();
    const bool integer_argument = argument->GetTypeFlags().Contains(QUARL_INTEGER);
    if (IsIndexing()) {
        if (!integer_argument) RaiseSyntaxError("42T07", "Invalid type for array index. Expected type INTEGER");
        // Returns before the STRING or RAW test, which applies to the substring reading alone; an
        // array of INTEGERs may be indexed.
        return;
    }
    if (!integer_argument) RaiseSyntaxError("42T06", kStartNotInteger);
    if (!operand_types.Contains(QUARL_STRING | QUARL_RAW)) RaiseSyntaxError("42T06", kNotAString);
}

void SQLVTSCSubstrOrIndexing::CheckArrayUse() {
    argument->CheckArrayUse();
    // Depth 1 is demanded of the argument and not of the operand, whose greater depth is what
    // selects the indexing. The depth of the operand merely picks the wording of the error.
    if (argument->GetDepth() == 1) return;
    RaiseSyntaxError("42I50", IsIndexing() ? "Index in array indexing operator is an array value"
                                           : "Start of substring is an array value");
}

SQLVTSCValueExprPtr sql_make_substr_or_indexing(SQLVTSCValueExprPtr operand, SQLVTSCValueExprPtr first,
                                                SQLVTSCValueExprPtr index, SQLVTSCValueExprPtr length) {
    // Read now because `operand` is moved away in every branch below and would be null afterwards.
    const int32_t line = operand->lineNumber;
    SQLVTSCValueExprPtr result;
    if (index != nullptr) {
        // The index applies first and the substring to its result: operand a, first 2, index 3 and
        // length 4 give the substring of element 3 of a, from 2 with length 4. The inner node
        // needs its own line, as the assignment at the end reaches just the outer one. A null
        // length is passed on and means to the end.
        auto element = std::make_unique<SQLVTSCIndexing>(std::move(operand), std::move(index));
        element->lineNumber = line;
        result = std::make_unique<SQLVTSCSubstr>(std::move(element), std::move(first), std::move(length));
    } else if (length != nullptr) {
        result = std::make_unique<SQLVTSCSubstr>(std::move(operand), std::move(first), std::move(length));
    } else {
        // With neither index nor length, a single expression fits both readings, and the choice
        // waits for the operand's depth.
        result = std::make_unique<SQLVTSCSubstrOrIndexing>(std::move(operand), std::move(first));
    }
    result->lineNumber = line;
    return result;
}

}  // namespace tarv
