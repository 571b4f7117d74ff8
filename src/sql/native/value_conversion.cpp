// Value expressions in native form: the leaves (columns, array elements, one language of a multi-language column,
// constants, reinterpreting casts, parameters, scalar subqueries) are built here; operators, functions and CASE forms
// go to the dialect after the limits of the native form (operator_conversion.cpp).
#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/indexing.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/expressions/reinterpret_cast.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/native/builder_support.h"
#include "sql/native/column_refs.h"
#include "sql/native/conversion.h"
#include "sql/native/operator_conversion.h"
#include "sql/native/scope_stack.h"
#include "sql/native/statement_factory.h"
#include "sql/native/subquery.h"

namespace tarv {
namespace {

// Null when the node is of another class. An object of a class derived from Node matches too, so
// the order of the tests in the dispatcher matters for related classes.
template <class Node>
const Node* as(const SQLRSSCValueExpr& node) {
    return dynamic_cast<const Node*>(&node);
}

// Nesting level 0 is the current query and negative levels are enclosing ones. With a top index of
// 1, level -1 gives 0, an enclosing query inside this statement, while level -2 gives -1, a query
// outside it, whose column becomes a parameter.
SQLRSNatValueExprPtr column_ref(const SQLRSSCColumnRef& node, SQLRSNatScopeStack& scopes) {
    const int32_t offset = node.GetNestingLevel();
    const int32_t level = scopes.TopIndex() + offset;
    if (level < 0) {
        // A column of a query that runs outside the statement: its value is bound at every execution.
        if (node.GetDescriptor().depth != 1) throw SQLExUnsupported("Array parameter not supported");
        return SQLRSNatStatementFactory::Instance().createColumnParameterRef(scopes, level, node.GetColumnId(),
                                                                             node.GetDescriptor());
    }
    // From here on the column belongs to this statement, at its own level or an enclosing one, and
    // is answered by the expression that the scope holds for it.
    SQLRSNatValueExprPtr native = scopes.Lookup(offset, node.GetColumnId());
    // Only references from an inner query are refused; at its own level a grouped result may be
    // used.
    if (offset < 0 && dynamic_cast<const SQLRSNatGroupedResult*>(native.get()) != nullptr) {
        throw SQLExUnsupported("Outer reference to a computed column of a grouped query not supported");
    }
    if (offset < 0 && native->IsColumnRef()) {
        // An outer reference that is no SQLRSNatColRef is passed on without the mark.
        if (auto* column = dynamic_cast<SQLRSNatColRef*>(native.get())) column->SetOuterColumnRef();
    }
    return native;
}

// Turns an array column with a constant index into a reference to the one DBMS column that holds
// that element. The index must be constant because it selects a column name while the statement is
// being built, not a value while it runs.
SQLRSNatValueExprPtr array_element(const SQLRSSCIndexing& node, SQLRSNatScopeStack& scopes) {
    const SQLRSSCValueExpr& array = node.GetLeft();
    const SQLRSSCValueExpr& index = node.GetRight();
    scopes.CheckNotSplitOrCompressed(array, "Index on compressed column not supported");
    if (!array.IsColumnRef()) throw SQLExUnsupported("Array expression is not a column reference");
    if (!index.IsIntegerConst()) throw SQLExUnsupported("Index of array expression is not an integer constant");
    // The cast is valid only because IsColumnRef was tested above.
    const auto& reference = static_cast<const SQLRSSCColumnRef&>(array);
    if (reference.GetNestingLevel() != 0) throw SQLExUnsupported("Outer array column reference used");
    // The scope may hold something other than an array reference for this column, such as a
    // computed expression; the cast then gives null and the element is refused.
    auto native = std::dynamic_pointer_cast<SQLRSNatArrayColRef>(scopes.Lookup(0, reference.GetColumnId()));
    if (!native) throw SQLExUnsupported("Array expression is not a column reference");
    SQLNatName name = native->GetElementName(static_cast<const SQLRSSCIntegerConst&>(index).GetValue().GetInteger());
    // Starts from the array's descriptor, so the type carries over. The name is cleared because it
    // is the array's, and the depth becomes 1: an element of an array of depth 5 is a single
    // value.
    ColumnDescriptor element = array.GetColumnDescriptor();
    element.name.clear();
    element.depth = 1;
    return std::make_shared<SQLRSNatColRef>(native->GetAlias(), std::move(name), std::move(element));
}

SQLRSNatValueExprPtr one_language(const SQLRSSCMLOneLang& node, SQLRSNatScopeStack& scopes) {
    const SQLRSSCValueExpr& argument = *node.GetArgument(0);
    // The nesting level may be read only once the argument is known to be a column reference, so
    // the order of the two tests matters. A level below 0 would become a parameter in column_ref,
    // which has no language columns to choose from.
    if (!argument.IsColumnRef() ||
        scopes.TopIndex() + static_cast<const SQLRSSCColumnRef&>(argument).GetNestingLevel() < 0) {
        throw SQLExUnsupported("MLOneLang on outer column reference/parameter");
    }
    const auto& reference = static_cast<const SQLRSSCColumnRef&>(argument);
    // Looked up here only to count its DBMS columns. The conversion below goes through column_ref
    // again, which also refuses grouped results of enclosing queries and marks outer references.
    const SQLRSNatValueExprPtr column = scopes.Lookup(reference.GetNestingLevel(), reference.GetColumnId());
    // With three data languages, up to six DBMS columns are accepted and seven are taken as a
    // split column.
    if (column->NumColumns() > 2 * al_lang_count()) throw SQLExUnsupported("MLOneLang on split column");
    // The view of one language prints that language's columns of a multi-language reference. A column that reaches
    // the statement otherwise, such as a derived table's column, has no such columns: it is refused, where a view
    // over it would print what it does not have.
    auto multi_language = std::dynamic_pointer_cast<SQLRSNatMLFColRef>(sql_nat_create_value_expr(argument, scopes));
    if (!multi_language) throw SQLExUnsupported("MLOneLang on a column that is not multi-language");
    return std::make_shared<SQLRSNatMLOneLang>(std::move(multi_language), node.GetLanguage());
}

/// Literals only of printable ASCII and shorter than 256 bytes; anything else is bound as a parameter.
bool writable_as_literal(std::string_view bytes) {
    if (bytes.size() >= 256) return false;
    for (const char c : bytes) {
        // Bytes are compared as unsigned values: 0x41 passes, while a tab (0x09) or the UTF-8 lead
        // byte 0xC3 does not. One such byte makes the whole string a parameter.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7f) return false;
    }
    return true;
}

SQLRSNatValueExprPtr string_const(const SQLRSSCStringConst& node, SQLRSNatScopeStack& scopes) {
    SQLRSNatStatementFactory& factory = SQLRSNatStatementFactory::Instance();
    const std::string_view bytes = node.GetValue().GetBytes();
    // Both paths keep the exact bytes; only the way they reach the database differs.
    if (!writable_as_literal(bytes)) return factory.createValueParameterRef(scopes, node.GetValue());
    SQLRSNatValueExprPtr literal = factory.createStrConst(bytes);
    // A dialect that writes no literal leaves the constant, and the piece around it, to the engine: every caller takes
    // a conversion's answer as a node, so none is not an answer.
    if (!literal) throw SQLExUnsupported("String constant not supported");
    return literal;
}

// The cast is carried out here rather than written into the statement, so only an integer constant
// will do. Casting 100 to days, for instance, asks the factory for an interval constant of 100
// days.
SQLRSNatValueExprPtr reinterpret_cast_(const SQLRSSCReinterpretCast& node, SQLRSNatScopeStack& scopes) {
    if (!node.GetOperand().IsIntegerConst()) throw SQLExUnsupported("unsupported expression in reinterpret cast");
    const int32_t value = static_cast<const SQLRSSCIntegerConst&>(node.GetOperand()).GetValue().GetInteger();
    SQLRSNatStatementFactory& factory = SQLRSNatStatementFactory::Instance();
    switch (node.GetCastType()) {
        // Becomes a bound value, just as a date constant does in the dispatcher below.
        case QUARL_DATE: {
            SQLValueStore date;
            date.SetDate(value);
            return factory.createValueParameterRef(scopes, date);
        }
        case QUARL_TIMESTAMP: return factory.createTimestampConst(scopes, int64_t{value});
        case QUARL_INTERVAL_DAYS: return factory.createIntervalDaysConst(scopes, value);
        case QUARL_INTERVAL_SECONDS: return factory.createIntervalSecondsConst(scopes, value);
        default: break;
    }
    // A target type outside these four is an internal error, not SQLExUnsupported, so it is not
    // reported as something merely without native form.
    sql_internal_error(__FILE__, __LINE__, "Unexpected type %d in SQLRSSCReinterpretCast::createNatValueExpr",
                       node.GetCastType());
}

SQLRSNatValueExprPtr scalar_subquery(const SQLRSSCScalarSubquery& node, SQLRSNatScopeStack& scopes) {
    // The subquery is converted on the same scope stack, so its references to enclosing queries of
    // this statement become columns there and not parameters.
    std::unique_ptr<SQLRSNatSubquery> subquery = sql_nat_create_subquery(node.Subquery(), &scopes);
    // A refusal comes back as null, but callers of a value conversion expect a node or an
    // exception, so it is turned into SQLExUnsupported.
    if (!subquery || subquery->GetSelectList().empty()) throw SQLExUnsupported("Scalar subquery not supported");
    // The item is checked before createNatQuery, because closing the subquery makes its items
    // describe the output columns of the query. The reference must not be used after that call.
    const SQLRSNatValueExpr& item = *subquery->GetSelectList().front()->GetExpression();
    if (item.NumColumns() > 1) throw SQLExUnsupported("Array column reference in scalar subquery not supported");
    if (item.IsSplitOrCompressed()) {
        throw SQLExUnsupported("Split or compressed column in scalar subquery not supported");
    }
    // Only an open subquery is closed. Calling this on one that already has a query would wrap
    // that query in a needless derived table.
    if (!subquery->GetQuery()) subquery->createNatQuery();
    // The new node holds the query itself, so the subquery object may go when this function
    // returns.
    return std::make_shared<SQLRSNatScalarSubquery>(subquery->GetQuery());
}

}  // namespace

// Tries the node classes one by one and answers a native node or throws. SQLExUnsupported says
// that the expression has no native form, while an internal error says that the tree itself is not
// as expected. Operands are converted by calling back here, as one_language does with its
// argument.
SQLRSNatValueExprPtr sql_nat_create_value_expr(const SQLRSSCValueExpr& expression, SQLRSNatScopeStack& scopes) {
    if (const auto* node = as<SQLRSSCColumnRef>(expression)) return column_ref(*node, scopes);
    if (const auto* node = as<SQLRSSCIndexing>(expression)) return array_element(*node, scopes);
    if (const auto* node = as<SQLRSSCMLOneLang>(expression)) return one_language(*node, scopes);
    // The language functions are refused by name before the operator conversion gets to see them.
    if (as<SQLRSSCMLLangOf>(expression)) throw SQLExUnsupported("LangOf function not yet natively supported");
    if (as<SQLRSSCMLCheckInLang>(expression)) {
        throw SQLExUnsupported("CheckInLang function not yet natively supported");
    }
    // Integer and real constants become nodes directly, without the factory and without a
    // parameter. Dates are bound as values, and for timestamps and raw bytes the factory chooses
    // the form.
    if (const auto* node = as<SQLRSSCIntegerConst>(expression)) {
        return std::make_shared<SQLRSNatIntConst>(node->GetValue().GetInteger());
    }
    if (const auto* node = as<SQLRSSCRealConst>(expression)) {
        return std::make_shared<SQLRSNatRealConst>(node->GetValue().GetNumber());
    }
    if (const auto* node = as<SQLRSSCStringConst>(expression)) return string_const(*node, scopes);
    if (const auto* node = as<SQLRSSCDateConst>(expression)) {
        return SQLRSNatStatementFactory::Instance().createValueParameterRef(scopes, node->GetValue());
    }
    if (const auto* node = as<SQLRSSCTimestampConst>(expression)) {
        return SQLRSNatStatementFactory::Instance().createTimestampConst(scopes, node->GetValue().GetTimestamp());
    }
    if (const auto* node = as<SQLRSSCRawConst>(expression)) {
        return SQLRSNatStatementFactory::Instance().createRawConst(scopes, node->GetValue().GetBytes());
    }
    if (const auto* node = as<SQLRSSCReinterpretCast>(expression)) return reinterpret_cast_(*node, scopes);
    if (const auto* node = as<SQLRSSCParameterRef>(expression)) {
        // Checked first because the parameter is dereferenced for the factory below.
        if (node->GetParameter() == nullptr) {
            sql_internal_error(__FILE__, __LINE__, "parameter reference without parameter");
        }
        return SQLRSNatStatementFactory::Instance().createParameterRef(scopes, *node->GetParameter());
    }
    if (const auto* node = as<SQLRSSCScalarSubquery>(expression)) return scalar_subquery(*node, scopes);
    // Comes last, for whatever is not a leaf. A null answer means that the operator conversion
    // does not know the class either, which ends in the internal error below.
    if (SQLRSNatValueExprPtr native = sql_nat_create_operator_expr(expression, scopes)) return native;
    sql_internal_error(__FILE__, __LINE__, "Method SQLRSSCValueExpr::createNatValueExpr called");
}

}  // namespace tarv
