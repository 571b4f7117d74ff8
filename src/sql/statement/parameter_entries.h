// The parameter entries of a prepared statement and the seven bind operations. Each entry keeps its own copy of a
// prepared parameter, with the type and the integer flag that the validation gave it; a bind stores a value there
// after the statement's state, the parameter number and the type were checked, and marks the entry bound. Exec
// copies the bound values into the prepared parameters. Every refusal is one diagnostic record and the result -1.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sql/statement/statement_state.h"
#include "sql/wire/parameter.h"

namespace tarv {

struct SQLParameterEntry {
    /// The prepared statement's parameter; not owned.
    SQLParameter* prepared = nullptr;
    /// The bound value, typed as the prepared parameter.
    std::unique_ptr<SQLParameter> value;
    /// Null for a positional parameter.
    std::optional<std::string> name;
    bool bound = false;
};

class SQLParameterEntries {
public:
    /// One unbound entry for each of `parameters`, in order, with its name or none.
    void Build(std::span<SQLParameter* const> parameters, std::span<const std::optional<std::string>> names);
    /// Points kept entries at a new parse's `parameters`, refreshing their names, declared types and lengths and
    /// keeping their values and bound flags; entries of another count are built anew.
    void Refresh(std::span<SQLParameter* const> parameters, std::span<const std::optional<std::string>> names);
    void Discard() { entries_.clear(); }

    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    const SQLParameterEntry& Entry(int32_t number) const { return entries_.at(static_cast<size_t>(number)); }

    int32_t BindNull(const SQLStatementCall& call, int32_t number);
    int32_t BindInteger(const SQLStatementCall& call, int32_t number, int32_t value);
    int32_t BindReal(const SQLStatementCall& call, int32_t number, double value);
    int32_t BindDate(const SQLStatementCall& call, int32_t number, int32_t day_number);
    int32_t BindTimestamp(const SQLStatementCall& call, int32_t number, int64_t seconds);
    int32_t BindString(const SQLStatementCall& call, int32_t number, const char* bytes, uint32_t length);
    int32_t BindRaw(const SQLStatementCall& call, int32_t number, const char* bytes, uint32_t length);

    /// Adds a "QP010" record for a value of type `value_type` bound to entry `number`.
    void ReportParameterTypeMismatch(pSQLDiagRecList& records, int32_t number, int32_t value_type) const;

    /// Adds one "HYS05" record for each unbound entry, in order; answers whether all were bound.
    bool ReportUnbound(pSQLDiagRecList& records) const;
    /// Gives every prepared parameter its entry's value, through the prepared parameter's type check (which throws
    /// SQLExInvalidParameterType); with parameter tracing each is traced first.
    void AssignToPrepared() const;

private:
    /// "'name'" or "number <position from 1>", as messages name a parameter.
    std::string Naming(int32_t number) const;
    /// The sequence and number checks; null after adding their record.
    SQLParameterEntry* Checked(const SQLStatementCall& call, int32_t number, const char* operation);
    /// Runs `store` on the checked entry's value and reports what it throws.
    template <class StoreValue>
    int32_t Assign(const SQLStatementCall& call, int32_t number, const char* operation, int32_t value_type,
                   bool report_other_errors, StoreValue store);

    std::vector<SQLParameterEntry> entries_;
};

}  // namespace tarv
