// CONVERT_TZ and EXTRACT.
#pragma once

#include <cstdint>

#include "sql/plan/expressions/function.h"

namespace tarv {

/// CONVERT_TZ(timestamp, first zone, second zone), a TIMESTAMP. The plan checks the zones only for their type: the
/// evaluable function judges the names when the statement runs.
class SQLVTSCConvertTZ : public SQLVTSCFunction {
public:
    SQLVTSCConvertTZ() = default;
    SQLVTSCConvertTZ(SQLVTSCValueExprPtr timestamp, SQLVTSCValueExprPtr first_zone, SQLVTSCValueExprPtr second_zone);

    SQLVTSCFunctionPtr CloneEmpty() const override { return std::make_unique<SQLVTSCConvertTZ>(); }
    std::unique_ptr<SQLRSSCFunction> CreateRSFunction() const override;
    const char* GetFunctionName() const override { return "CONVERT_TZ"; }

    /// The type asked for is not looked at: the timestamp becomes a TIMESTAMP, the zones STRINGs.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_TIMESTAMP); }
    /// 42T32 for the first operand that is no TIMESTAMP or no STRING.
    void CheckTypes() override;
};

/// EXTRACT(field FROM a DATE or TIMESTAMP), an INTEGER.
class SQLVTSCExtract : public SQLVTSCFunction {
public:
    /// `field` is an SQLDatetimeField.
    explicit SQLVTSCExtract(int32_t field) : field(field) {}
    SQLVTSCExtract(int32_t field, SQLVTSCValueExprPtr argument);

    int32_t GetField() const { return field; }

    SQLVTSCFunctionPtr CloneEmpty() const override { return std::make_unique<SQLVTSCExtract>(field); }
    std::unique_ptr<SQLRSSCFunction> CreateRSFunction() const override;
    const char* GetFunctionName() const override { return "EXTRACT"; }

    /// The type asked for is not looked at: the argument takes its one type, a TIMESTAMP when it could be any. A
    /// time field of a DATE is the constant 0, which takes the EXTRACT's place.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_INTEGER); }
    /// EXTRACT(YEAR FROM argument); "<?>" for a field it does not know.
    void Dump() const override;
    /// The base's test and the same field.
    bool EqualsFunction(const SQLVTSCFunction& other) const override;
    /// 42T32 for an argument that is neither DATE nor TIMESTAMP.
    void CheckTypes() override;

private:
    int32_t field;
};

}  // namespace tarv
