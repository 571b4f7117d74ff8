#pragma once

#include <compare>

#include "compiler/code/case_dispatch.h"

namespace tarv::compiler {

/// "on case". The clauses are compiled where they stand, and the code that picks one comes behind them.
class CaseStatement : public Block {
public:
    explicit CaseStatement(Unit& unit) : Block(unit, {"'ENDCASE' on 'ON CASE'", true, false}) {}

    void set_selector(const expr_desc& selector);
    void begin_case(const expr_desc& value);
    void begin_default();
    void end_clause();

private:
    void finish() override;
    void check_value(Type type);
    std::strong_ordering compare(const expr_desc& a, const expr_desc& b) const;
    void report_duplicate(const expr_desc& value);
    /// Where the value belongs in the list.
    std::vector<case_entry>::iterator place_of(const expr_desc& value);

    CaseList list_;
    JumpList to_dispatch_{};
    bool last_clause_leaves_ = false;
};

}  // namespace tarv::compiler
