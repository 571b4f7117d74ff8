/*
 * Infers the type of a statement parameter from the contexts that use it. The decision is stored
 * in the shared parameter and not in the reference, so a cast through one reference binds the
 * others, and the order of casts matters. The weak mark records that a decision may still be
 * narrowed.
 */
#include "sql/plan/expressions/parameter_ref.h"

#include <string>

#include "sql/base/names.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/plan/expressions/dump.h"
#include "sql/wire/parameter.h"

namespace tarv {

namespace {

// What a caller can bind to a parameter.
constexpr uint32_t kBindableTypes = QUARL_INTEGER | QUARL_STRING | QUARL_REAL | QUARL_DATE | QUARL_TIMESTAMP |
                                    QUARL_INTERVAL_DAYS | QUARL_INTERVAL_SECONDS | QUARL_RAW;

void decide_type(SQLParameter& parameter, uint32_t type) {
    parameter.SetType(static_cast<int32_t>(type), 0, 1);
}

}  // namespace

SQLVTSCValueExprPtr SQLVTSCParameterRef::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) {
    const uint32_t current = static_cast<uint32_t>(parameter->GetType());
    // For example, REAL with promotion 1 makes an undefined parameter a weak REAL. INTEGER with
    // promotion 0 then narrows it to a firm INTEGER. REAL with promotion 1 is accepted afterwards
    // without a change, but STRING raises 42T13.
    if (current == QUARL_UNDEFINED) {
        decide_type(*parameter, type);
        parameter->SetWeak(promotion != 0);
    } else if (current == type) {
        // A strict request makes the type firm. A later request with promotion does not make it
        // weak again.
        if (promotion == 0) parameter->SetWeak(false);
    } else if (parameter->IsWeak() && type == QUARL_INTEGER && current == QUARL_REAL) {
        decide_type(*parameter, type);
        if (promotion == 0) parameter->SetWeak(false);
    } else if (!(promotion != 0 && type == QUARL_REAL && current == QUARL_INTEGER)) {
        std::string message = "Type conflict on parameter. Parameter type is ";
        message += sql_type_name(static_cast<int32_t>(current));
        message += ", type ";
        message += sql_type_name(static_cast<int32_t>(type));
        message += " expected";
        RaiseSyntaxError("42T13", std::move(message));
    }
    return self;
}

SQLVTSCValueExprPtr SQLVTSCParameterRef::Clone() const {
    // The copy shares the parameter, so a type decided through either one holds for both.
    return std::make_unique<SQLVTSCParameterRef>(parameter);
}

SQLValueExprPtr SQLVTSCParameterRef::CreateRS(const SQLVTCreateRSContext&) const {
    return std::make_unique<SQLRSSCParameterRef>(parameter);
}

void SQLVTSCParameterRef::AddTypeFlags(SQLVTTypeFlags& flags) {
    // With all bindable types reported, type checks elsewhere accept a parameter, and the choice
    // is left to Cast.
    flags.Add(kBindableTypes);
}

void SQLVTSCParameterRef::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "ParameterRef(";
    parameter->Print();
    if (SQLLogger* log = sql_dump_log()) *log << ")";
}

bool SQLVTSCParameterRef::EqualsParameterRef(const SQLVTSCParameterRef& other) const {
    return parameter->GetId() == other.parameter->GetId();
}

}  // namespace tarv
