/*
 * Compiles a case statement as the selector, a jump, the clauses and then the dispatch code.
 * set_selector has to come first, end_clause after each clause body, and finish last. In between,
 * the entry list gathers the case values with the positions of their bodies, and case_dispatch
 * reads it at the end.
 */
#include "compiler/parser/case_statement.h"

#include <algorithm>

#include "compiler/parser/type_checks.h"

namespace tarv::compiler {

using namespace object::flag;

void CaseStatement::set_selector(const expr_desc& selector) {
    list_.selector = selector;
    list_.selector_end = code_.position();
    to_dispatch_ = code_.branch_forward(Opcode::BRA);
}

void CaseStatement::begin_case(const expr_desc& value) {
    check_value(value.type & ~kEnumerated);
    // The code of the value is cut out of the stream, so the clause body begins where that code
    // stood.
    list_.entries.insert(place_of(value), {value, code_.cut(value.code_start), value.code_start});
}

void CaseStatement::begin_default() {
    if (list_.default_body) unit_.diagnostics.compile_error("Duplicate default in case.");
    list_.default_body = code_.position();
}

void CaseStatement::end_clause() {
    last_clause_leaves_ = std::exchange(unit_.unreachable, false);
}

void CaseStatement::finish() {
    // What follows is unreachable only if the last clause leaves, no break jumps there and a
    // default takes the remaining values. This has to be worked out before the next line adds to
    // breaks_.
    unit_.unreachable = last_clause_leaves_ && breaks_.empty() && list_.default_body;
    // Keeps the last clause from running into the dispatch code.
    code_.jump_list_append(breaks_, code_.branch_forward(Opcode::BRA));
    code_.patch_here(to_dispatch_);
    case_dispatch(unit_, list_);
    code_.patch_here(breaks_);
}

void CaseStatement::check_value(Type type) {
    const Type wanted = list_.selector.type & ~kEnumerated;
    if (list_.selector.type == 0 || type == wanted) return;
    const char* const text = wanted == kLong      ? "Case value should have type LONG"
                             : wanted == kString  ? "Case value should have type STRING"
                             : wanted == kBoolean ? "Case value should have type BOOLEAN"
                                                  : "Illegal case value";
    // Equal types have returned above, so what passes here is LONG against BOOLEAN, in either
    // direction.
    if ((type | wanted) != (kLong | kBoolean)) return unit_.diagnostics.compile_error("%s", text);
    report_boolean_cast(unit_, wanted == kLong ? Warning::kBooleanToNumeric : Warning::kNumericToBoolean, text);
}

std::strong_ordering CaseStatement::compare(const expr_desc& a, const expr_desc& b) const {
    const TextList& strings = unit_.symbols.string_pool.list();
    // The constant of a string is its index in the pool, so the texts are compared instead.
    if (a.type == kString) return strings[a.constant] <=> strings[b.constant];
    // Numbers are ordered as unsigned: -1 counts as 4294967295 and comes after 1.
    return static_cast<uint32_t>(a.constant) <=> static_cast<uint32_t>(b.constant);
}

void CaseStatement::report_duplicate(const expr_desc& value) {
    const std::string text =
        value.type == kString ? unit_.symbols.string_pool.list()[value.constant] : std::to_string(value.constant);
    unit_.diagnostics.compile_error("Duplicate value '%s' in case.", text.c_str());
}

std::vector<case_entry>::iterator CaseStatement::place_of(const expr_desc& value) {
    if (!value.is_constant) return list_.entries.begin();
    const CaseKind kind = case_kind(value.type);
    const auto is_alike = [&](const expr_desc& other) { return other.is_constant && case_kind(other.type) == kind; };
    // Searches the run of like constants at the front of the list: 4 goes between 2 and 5. A
    // non-constant value is put at the front and so ends that run, and the next constant starts a
    // new one before it.
    const auto place = std::ranges::find_if(list_.entries, [&](const case_entry& entry) {
        return !is_alike(entry.value) || (kind != CaseKind::kOther && compare(entry.value, value) >= 0);
    });
    if (place != list_.entries.end() && is_alike(place->value) && compare(place->value, value) == 0) {
        report_duplicate(value);
    }
    return place;
}

}  // namespace tarv::compiler
