/*
 * Moves a parameter's value into the holder of its bind variable, after checking that the
 * variable's kind, and for text and raw bytes its length, suits the value. Copy picks the path by
 * value type; on a mismatch an open bind goes through Fit, which reshapes the variable or refuses.
 * Both paths depend on savedKind, which Shape keeps in step with the variable's type, and on
 * bound, which Copy sets last and Reshape clears.
 */
#include "driver/agent/value_bind.h"

#include <algorithm>

#include "driver/common/server_property.h"
#include "sql/base/exceptions.h"
#include "sql/wire/parameter.h"

namespace tarv::driver {
namespace {

// The cast gives the byte the char value that find compares with, whether char is signed or not.
constexpr char kWideCharacter = static_cast<char>(0x9B);
constexpr int32_t kInvalidParameterType = 304;

// Whatever is neither floating, text, raw nor blob counts as kLong. Text and raw share kString, so
// their lengths and text types need checks of their own.
QpCode kind_of(ValueType type) {
    if (is_floating(type)) return QpCode::kDouble;
    if (is_text(type) || type == ValueType::kRaw || type == ValueType::kBlob) return QpCode::kString;
    return QpCode::kLong;
}

bool unicode_store() {
    return (dbs_properties().sql_flags & kSqlUnicodeText) != 0;
}

bool has_wide_characters(std::string_view text) {
    return text.find(kWideCharacter) != std::string_view::npos;
}

/// The text type of a variable for `text`: single-byte only in the Unicode store, and without four-byte characters.
ValueType text_type(std::string_view text) {
    return unicode_store() && !has_wide_characters(text) ? ValueType::kString : ValueType::kTstring;
}

/// An empty text is bound as one blank.
std::string_view bound_text(const SQLValueStore& value) {
    // Reshape and CopyText both measure the text through this function, so the size shaped and the
    // size compared agree: an empty text counts as 1 byte in both.
    return value.GetLength() == 0 ? std::string_view(" ") : value.GetBytes();
}

class InvalidParameterType : public SQLException {
public:
    InvalidParameterType() : SQLException("QP010", kInvalidParameterType, {}) {}
};

}  // namespace

SQLRSValueBind::SQLRSValueBind(SQLParameter& parameter, qps_bind_var& variable, bool fixed)
    : parameter(parameter), variable(variable), savedKind(kind_of(variable.type())), fixed(fixed) {}

// The shape counter goes up only when the type, the size or the column link really changes, so
// reshaping to the same layout leaves it alone.
void SQLRSValueBind::Shape(ValueType type, int32_t size) {
    savedKind = kind_of(type);
    if (!variable.column && variable.free_type == type && variable.free_size == size) return;
    variable.column = nullptr;
    variable.free_type = type;
    variable.free_size = size;
    ++variable.shape;
}

void SQLRSValueBind::Reshape() {
    if (fixed) return;
    const SQLValueStore& value = parameter.GetValueStore();
    // A NULL gives no layout to fit to, so the variable keeps its old one, but the bind still
    // becomes unbound below.
    if (!value.IsNullValue()) {
        switch (value.GetType()) {
            case QUARL_INTEGER:
                if (savedKind != QpCode::kLong) Shape(ValueType::kLong, sizeof(int32_t));
                break;
            case QUARL_REAL:
                if (savedKind != QpCode::kDouble) Shape(ValueType::kDouble, sizeof(double));
                break;
            case QUARL_STRING: {
                const std::string_view text = bound_text(value);
                Shape(text_type(text), static_cast<int32_t>(text.size()));
                break;
            }
            case QUARL_RAW: Shape(ValueType::kRaw, value.GetLength()); break;
            default: break;
        }
    }
    bound = false;
}

// When this returns, the variable has been fitted to the present value, and the callers go on to
// assign without checking again. They keep fixed binds away from it, because Reshape does nothing
// for those.
template <class Refusal>
void SQLRSValueBind::Fit() {
    if (bound) throw Refusal();
    Reshape();
}

void SQLRSValueBind::Copy() {
    const SQLValueStore& value = parameter.GetValueStore();
    qps_holder& holder = *variable.holder;
    // NULL fits every layout, so nothing is checked. The bind still becomes bound, and the next
    // value that is not NULL must suit the layout left here.
    if (value.IsNullValue()) {
        holder.assign(qp_value::null());
        bound = true;
        return;
    }
    switch (value.GetType()) {
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS: holder.assign(qp_value::of(value.GetDate())); break;
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: holder.assign(qp_value::of(static_cast<int32_t>(value.GetTimestamp()))); break;
        case QUARL_INTEGER:
            // A fixed bind keeps its column's type, which the database layer converts to.
            if (savedKind != QpCode::kLong && !fixed) Fit<InvalidParameterType>();
            holder.assign(qp_value::of(value.GetInteger()));
            break;
        case QUARL_REAL:
            if (savedKind != QpCode::kDouble && !fixed) Fit<InvalidParameterType>();
            holder.assign(qp_value::of(qp_double{value.GetReal()}));
            break;
        case QUARL_STRING: CopyText(); break;
        case QUARL_RAW: CopyRaw(); break;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", static_cast<int>(value.GetType()));
    }
    bound = true;
}

void SQLRSValueBind::CopyText() {
    std::string_view text = bound_text(parameter.GetValueStore());
    if (savedKind != QpCode::kString) fixed ? throw InvalidParameterType() : Fit<InvalidParameterType>();
    // Read only after the kind check, because Fit may just have given the variable a new size.
    const auto capacity = static_cast<size_t>(Capacity());
    if (text.size() > capacity) {
        if (!fixed) {
            Fit<SQLExDEStringDataRightTruncation>();
        } else if (text.find_first_not_of(' ', capacity) == std::string_view::npos) {
            text = text.substr(0, capacity);
        } else {
            throw SQLExDEStringDataRightTruncation();
        }
    } else if (text.size() < capacity) {
        if (!fixed) Fit<SQLExDEStringDataLengthMismatch>();
    } else if (!fixed && unicode_store() && text_type(text) != variable.type()) {
        Fit<SQLExDEStringDataRightTruncation>();
    }
    const int32_t longest = dbs_properties().max_string_length;
    // A limit of zero or less means no limit. It applies to fixed binds too, after their blanks
    // are cut.
    if (longest > 0 && std::cmp_greater(text.size(), longest)) throw SQLExDEStringDataRightTruncation();
    variable.holder->assign(qp_value::of(text));
}

void SQLRSValueBind::CopyRaw() {
    const std::string_view bytes = parameter.GetValueStore().GetBytes();
    if (savedKind != QpCode::kString) fixed ? throw InvalidParameterType() : Fit<InvalidParameterType>();
    const auto capacity = static_cast<size_t>(Capacity());
    if (bytes.size() > capacity) {
        // A fixed bind cannot grow beyond its column.
        fixed ? throw SQLExDEStringDataRightTruncation() : Fit<SQLExDEStringDataRightTruncation>();
    } else if (bytes.size() < capacity && !fixed) {
        Fit<SQLExDEStringDataLengthMismatch>();
    }
    variable.holder->assign(qp_value::of(bytes));
}

}  // namespace tarv::driver
