#pragma once

#include <memory>
#include <utility>

#include "sql/native/statement_factory.h"
#include "sql/native/value_expr.h"

namespace tarv {

/// A dialect whose parameter markers are of class `Marker`, a parameter reference that prints them its own way: a
/// statement's parameter, a value that the marker carries itself, and a column of an enclosing query. `Base` is the
/// factory whose other operations the dialect takes, and whose constructors it offers.
template <class Marker, class Base = SQLRSNatStatementFactory>
class SQLRSNatMarkerFactory : public Base {
public:
    using Base::Base;

    SQLRSNatValueExprPtr createValueParameterRef(SQLRSNatScopeStack&, const SQLValueStore& value) override {
        auto marker = std::make_shared<Marker>(nullptr, 0, -1, ColumnDescriptor{});
        marker->GetValue().Assign(value);
        return marker;
    }
    SQLRSNatValueExprPtr createColumnParameterRef(SQLRSNatScopeStack&, int32_t level, int32_t column,
                                                  ColumnDescriptor descriptor) override {
        return std::make_shared<Marker>(nullptr, level, column, std::move(descriptor));
    }
    SQLRSNatValueExprPtr createParameterRef(SQLRSNatScopeStack&, SQLParameter& parameter) override {
        return std::make_shared<Marker>(&parameter, 0, 0, ColumnDescriptor{});
    }
};

}  // namespace tarv
