// A statement parameter bound into a bind variable of the driver's query description.
#pragma once

#include <cstdint>

#include "driver/framework/query/bind_variable.h"

namespace tarv {
class SQLParameter;
}

namespace tarv::driver {

/// Carries the current value of a parameter into its bind variable before every execution. Until the first copy, and
/// again after `Reshape`, the variable is fitted to whatever value comes: an integer or a real, a text or raw bytes of
/// the value's length. Once copied, a cursor may hold the variable's shape, so a value that needs another one is
/// refused: "QP010" (304) for an integer or real of the other kind, "22001" for a longer text or raw value, "22026"
/// for a shorter one; the owner then closes the cursor, reshapes every bind and copies again.
///
/// A fixed bind (an update's new value) keeps the layout of its column: it is never reshaped, a text may be cut at
/// blanks beyond the column's length, and an integer goes into a real column as a double.
class SQLRSValueBind {
public:
    /// The variable belongs to the query description that holds it; the parameter to the statement.
    SQLRSValueBind(SQLParameter& parameter, qps_bind_var& variable, bool fixed = false);

    /// Fits the variable to the parameter's present value and makes the bind unbound; a fixed bind stays as it is.
    void Reshape();
    /// `sql_fetch_parameters_copy`: the present value into the variable; the bind is bound afterwards. Throws as the
    /// class says, and then stays as it was; a text longer than the driver's longest string is "22001" always.
    void Copy();

    bool IsBound() const { return bound; }
    SQLParameter& GetParameter() const { return parameter; }
    const qps_bind_var& GetVariable() const { return variable; }

private:
    /// Refuses with `refusal` when bound, else reshapes.
    template <class Refusal>
    void Fit();
    void CopyText();
    void CopyRaw();
    int32_t Capacity() const { return variable.size(); }
    void Shape(ValueType type, int32_t size);

    SQLParameter& parameter;
    qps_bind_var& variable;
    QpCode savedKind;  // of the value that the variable holds when it is not NULL
    bool fixed;
    bool bound = false;
};

}  // namespace tarv::driver
