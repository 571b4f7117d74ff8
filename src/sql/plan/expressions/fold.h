// UPPER and LOWER.
#pragma once

#include <cstdint>

#include "sql/plan/expressions/function.h"

namespace tarv {

/// The case folding of a STRING: UPPER for a non-zero flag, LOWER for 0.
class SQLVTSCFold : public SQLVTSCFunction {
public:
    explicit SQLVTSCFold(int32_t to_upper) : to_upper(to_upper) {}
    SQLVTSCFold(int32_t to_upper, SQLVTSCValueExprPtr argument);

    int32_t IsUpper() const { return to_upper; }

    SQLVTSCFunctionPtr CloneEmpty() const override { return std::make_unique<SQLVTSCFold>(to_upper); }
    std::unique_ptr<SQLRSSCFunction> CreateRSFunction() const override;
    const char* GetFunctionName() const override { return to_upper != 0 ? "UPPER" : "LOWER"; }

    /// The type asked for is not looked at: the argument takes its one type, a STRING when it could be several.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_STRING); }
    /// 42T32 for an argument that cannot be a STRING.
    void CheckTypes() override;

private:
    int32_t to_upper;
};

}  // namespace tarv
