#pragma once

#include <optional>
#include <vector>

#include "compiler/unit.h"

namespace tarv::compiler {

struct case_entry {
    expr_desc value;
    std::vector<Op> code;  // of the value
    Position body;
};

/// An "on case" whose clauses have been compiled.
struct CaseList {
    expr_desc selector{};
    Position selector_end = 0;
    std::vector<case_entry> entries;  // constants of one kind ascend
    std::optional<Position> default_body;
};

/// The constants that a table can hold.
enum class CaseKind { kInteger, kString, kOther };
CaseKind case_kind(Type type);

/// Emits the code that picks a clause: one table when all values are constants, else a comparison for each.
void case_dispatch(Unit& unit, const CaseList& list);

}  // namespace tarv::compiler
