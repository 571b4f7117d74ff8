/*
 * Binds the parameters of a cursor to its SQL statement. xsBindParameters takes the child elements
 * in turn; bind_parameter finds a value, converts it by the element's dt and binds it under the
 * folded name. A top cursor has its values in the elements themselves. A nested cursor takes them
 * from the current rows of the cursors above it, which must have been built by then, or from the
 * parameters of the outermost cursor. The first failure ends the work.
 */
#include <variant>
#include "builtins/database/xml_sql.h"
#include "builtins/xml/typed_values.h"
#include "db/client/client.h"
#include "db/common/names.h"
#include "db/dictionary/dictionary.h"
#include "text/locale.h"
#include "util/base64.h"
#include "util/strings.h"
#include "vm/trace_lines.h"
#include "xml/accessors.h"
#include "xml/pattern.h"
#include "xml/search.h"

// The parameters of an XML-SQL cursor: each child of its parameter element binds the host variable of its name.

namespace tarv::builtins::xml_sql {
namespace {

using enum XmlDataType;

constexpr size_t kMaxParameterName = 128;
constexpr size_t kMaxFieldName = 18;
constexpr size_t kMaxSetTo = 32;
constexpr size_t kMaxValueText = 2047;
constexpr size_t kTableNameLength = 8;
constexpr size_t kColumnNameOffset = kTableNameLength + 1;
constexpr int32_t kDefaultStringLength = 128;
// Kept apart from -1, so that a caller can tell an unknown dt from the other failures.
constexpr int kUnknownType = -2;

/// Decoded base64: bound as raw bytes, a zero byte among them.
struct RawBytes {
    // A type of its own, because a plain std::string in the variant would be bound as text.
    std::string bytes;
};

/// A value as it is bound.
using BoundValue = std::variant<int32_t, double, std::string, RawBytes>;

int bind_value(SQLClassicHandle& statement, std::string_view name, const BoundValue& value) {
    if (const RawBytes* const raw = std::get_if<RawBytes>(&value))
        return sql_bind_raw_input(statement, name, raw->bytes);
    if (const std::string* const text = std::get_if<std::string>(&value)) {
        return sql_bind_input(statement, name, std::string_view(*text));
    }
    if (const double* const number = std::get_if<double>(&value)) return sql_bind_input(statement, name, *number);
    // The integer alternative is what remains here; it also carries booleans, dates and times.
    return sql_bind_input(statement, name, std::get<int32_t>(value));
}

/// ASCII and the Latin-1 capitals, the multiplication sign aside.
std::string parameter_name(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        const auto byte = static_cast<unsigned char>(c);
        // Adding 32 gives the small letter in both ranges: 65 becomes 97, and 196 becomes 228. One
        // leading colon is dropped afterwards, so :NAME is bound as name.
        if (is_upper(c) || (byte >= 192 && byte <= 222 && byte != 215)) c = static_cast<char>(byte + 32);
    }
    if (folded.starts_with(':')) folded.erase(0, 1);
    return folded;
}

/// The dictionary field that a dd attribute names.
const qpd_column* named_field(std::string_view dd) {
    // The size is tested before the ninth character is read, and it also keeps both substr calls
    // below in range.
    if (dd.size() <= kTableNameLength || dd[kTableNameLength] != '.' || !qpd_is_field_name(dd)) return nullptr;
    const KeepQdmErrno kept;
    const qpd_table* const table = qpd_get_table(dd.substr(0, kTableNameLength));
    return table ? qpd_find_column(*table, dd.substr(kColumnNameOffset)) : nullptr;
}

// A value is the first child of its element, so an element without content counts as having no
// value.
xml_node* first_child_of_found(xml_node* found) {
    return found ? found->first_child : nullptr;
}

// Goes from the nearest cursor outward and takes the first row in which the column has content.
// Integer zeros and blank strings have no element in a row, so for them the search moves on to the
// next cursor up.
xml_node* xsValueFromRow(const XSCursor& cursor, std::string_view table, std::string_view column) {
    for (const XSCursor* up = &cursor; up; up = up->parent) {
        // The cast is needed because xsFindLayoutNode takes a mutable list; the node is just read
        // here.
        XSLayout* const node = xsFindLayoutNode(const_cast<LayoutList&>(up->layout), table, kLayoutTableColumns);
        if (!node || !xml_node_is_valid(node->current)) continue;
        if (xml_node* const value = first_child_of_found(xmlFindFirst(node->current, column))) return value;
    }
    return nullptr;
}

xml_node* xsValueFromRequest(const XSCursor& cursor, std::string_view name) {
    const XSCursor* top = &cursor;
    while (top->parent) top = top->parent;
    if (!top->parameters || !top->parameters->first_child) return nullptr;
    // The name becomes part of a pattern, so a name that does not parse as one gives no value.
    const std::optional<XmlPattern> pattern = XmlPattern::xml_parse_pattern("<" + std::string(name) + ">");
    if (!pattern) return nullptr;
    xml_node* found = nullptr;
    pattern->xml_match_pattern({top->parameters->first_child, nullptr}, [&](xml_node& element) {
        found = &element;
        return false;
    });
    return first_child_of_found(found);
}

/// The largest or smallest value of a dt kind.
BoundValue xsExtremeValue(const xml_node& element, XmlDataType dt, bool largest) {
    struct Limits {
        std::initializer_list<XmlDataType> kinds;
        int32_t largest, smallest;
    };
    // These kinds are bound as 32-bit integers. The largest unsigned value is written as -1, which
    // has the same bits as 4294967295, and kI8 gets the 32-bit limits. The smallest date is 1, the
    // first day number that the row output writes.
    static const Limits kIntegers[] = {
        {{kI1}, 127, -128},
        {{kUi1}, 255, 0},
        {{kI2}, 32767, -32768},
        {{kUi2}, 65535, 0},
        {{kI4, kI8}, INT32_MAX, INT32_MIN},
        {{kUi4, kUi8, kBoolean}, -1, 0},
        {{kDate}, 3652059, 1},
        {{kDateTime, kDateTimeTz, kTime, kTimeTz}, INT32_MAX, 0},
    };
    for (const Limits& limits : kIntegers) {
        if (std::ranges::find(limits.kinds, dt) != limits.kinds.end()) {
            return largest ? limits.largest : limits.smallest;
        }
    }
    if (dt == kR4) return largest ? 9.999999999999e+31 : -9.999999999999e+31;
    if (dt == kR8 || dt == kFixed) return largest ? 9.999999999999e+75 : -9.999999999999e+75;

    const qpd_column* const field = named_field(xmlGetAttributeValue(&element, "dd").value_or(""));
    // The kinds left over become a string with the size of the dd field, or 128 characters when
    // there is no such field. The string has its full length before TssStringSetUltim is called on
    // it.
    std::string text(field ? field->size : kDefaultStringLength, ' ');
    const bool multibyte = field && field->type == QDM_MBSTRING;
    const LimitKind kind = largest ? (multibyte ? LimitKind::kDatabaseMax : LimitKind::kSingleByteDatabaseMax)
                                   : (multibyte ? LimitKind::kDatabaseMin : LimitKind::kSingleByteDatabaseMin);
    TssStringSetUltim(text, kind);
    return text;
}

std::optional<std::string> value_text(xml_node* value) {
    // A missing value gives empty text, which is still bound; text beyond the limit gives nothing,
    // and the binding fails.
    std::string text = value ? xmlGetData(value).value_or("") : "";
    if (!within_limit(text, kMaxValueText, "Parameter value")) return std::nullopt;
    return text;
}

template <class Number>
Number converted(xml_node* value, XmlDataType dt) {
    // The symbol gets its type before the conversion. A missing value and one that does not
    // convert both give 0, so the binding goes on.
    mir_symbol number;
    if constexpr (std::is_same_v<Number, double>) {
        number.become_double(0);
    } else {
        number.become_long(0);
    }
    if (!value) return 0;
    XmlConversion conversion{dt, *xml_sql_request().context};
    if (!xml_to_symbol(*value, number, conversion).value_or(0)) return 0;
    if constexpr (std::is_same_v<Number, double>) {
        return number.as_double();
    } else {
        return number.as_long();
    }
}

std::optional<BoundValue> string_value(const xml_node& element, const std::string& name, xml_node* value) {
    std::optional<std::string> text = value_text(value);
    if (!text) return std::nullopt;
    java_trace("XML-SQL: Bound string variable %s to: %s\n", name.c_str(), text->c_str());
    const qpd_column* const field = named_field(xmlGetAttributeValue(&element, "dd").value_or(""));
    // Text is aligned just for a field that is not combined and whose domain sets an adjustment;
    // otherwise it is bound as it stands, blanks included.
    if (field && field->type != QDM_COMBINED && field->domain && field->domain->adjust != 0) {
        *text = xsAlignParameter(*text, *field->domain);
    }
    return std::move(*text);
}

std::optional<BoundValue> typed_value(const xml_node& element, const std::string& name, xml_node* value,
                                      XmlDataType dt) {
    // Integers, booleans, dates and times all end in the default case and are bound as a long. An
    // unknown dt would end there too, so bind_parameter has to refuse it first.
    switch (dt) {
        case kString: return string_value(element, name, value);
        case kR4:
        case kR8:
        case kFixed: {
            const double number = converted<double>(value, dt);
            java_trace("XML-SQL: Bound double variable %s to: %lf\n", name.c_str(), number);
            return number;
        }
        case kBinBase64: {
            const std::optional<std::string> text = value_text(value);
            if (!text) return std::nullopt;
            std::string bytes = base64_decode_alloc(*text);
            java_trace("XML-SQL: Bound binbase64 (QDM_RAW) variable %s to: %s\n", name.c_str(), bytes.c_str());
            return RawBytes{std::move(bytes)};
        }
        default: {
            const int32_t number = converted<int32_t>(value, dt);
            java_trace("XML-SQL: Bound long variable %s to: %d\n", name.c_str(), number);
            return number;
        }
    }
}

/// Where a parameter's value comes from: the request, or the rows of the cursors above a nested one.
xml_node* value_node(const XSCursor& cursor, xml_node& element, std::string_view name) {
    // A top cursor reads its own element. Below that, an element without dd is looked up by name
    // in the request, and one with dd reads a row: abcde100.name means table abcde100 and column
    // name.
    if (!cursor.parent) return element.first_child;
    const std::string_view dd = xmlGetAttributeValue(&element, "dd").value_or("");
    if (dd.empty()) return xsValueFromRequest(*cursor.parent, name);
    const std::string table(dd.substr(0, kTableNameLength));
    // A dd without a column part gives an empty column name, as substr would throw for a start
    // past the end.
    const std::string column(dd.size() > kColumnNameOffset ? dd.substr(kColumnNameOffset) : "");
    java_trace("XML-SQL: Data to be bound retrieved from data field, table is %s, column is %s\n", table.c_str(),
               column.c_str());
    return xsValueFromRow(*cursor.parent, table, column);
}

/// 0, kUnknownType, or -1.
int bind_parameter(XSCursor& cursor, xml_node& element) {
    const std::string_view name = element.text();
    const std::string_view dd = xmlGetAttributeValue(&element, "dd").value_or("");
    const std::string_view set_to = xmlGetAttributeValue(&element, "setTo").value_or("");
    if (!within_characters(name, kMaxParameterName, "Parameter name") ||
        !within_characters(dd, kMaxFieldName, "dd attribute") ||
        !within_characters(set_to, kMaxSetTo, "setTo attribute")) {
        return -1;
    }
    const std::string variable(name);
    xml_node* const value = value_node(cursor, element, name);
    const XmlDataType dt = xmlGetDt(&element).type;
    if (dt == kUnknown) return kUnknownType;

    std::optional<BoundValue> bound;
    // The setTo attribute counts when there is no value: min gives the smallest value, and other
    // text, even empty, gives the largest. Without setTo a missing value is bound as 0 or as empty
    // text.
    if (!value && xmlGetAttributeValue(&element, "setTo")) {
        bound = xsExtremeValue(element, dt, set_to != "min");
    } else {
        bound = typed_value(element, variable, value, dt);
    }
    if (!bound) return -1;
    // The name is folded for the statement alone; the lookups above use it as it is written.
    return bind_value(*cursor.query->statement, parameter_name(name), *bound) < 0 ? -1 : 0;
}

}  // namespace

// Strips leading blanks and then pads on the left by the domain's adjust letter. With a clen of
// 10, abc gets 7 blanks for r and 3 for m, since 7 / 2 is 3; nothing is added behind the text.
// Text longer than clen makes the room negative and is not cut. Another letter returns the text
// with its own blanks.
std::string xsAlignParameter(std::string_view text, const qpd_domain& domain) {
    const std::string_view stripped = trim_left(text, " ");
    const int32_t room = domain.clen - static_cast<int32_t>(stripped.size());
    switch (domain.adjust) {
        case 'l': return std::string(stripped);
        case 'm':
            return room / 2 > 0 ? std::string(static_cast<size_t>(room / 2), ' ') + std::string(stripped)
                                : std::string(stripped);
        case 'r':
            return room > 0 ? std::string(static_cast<size_t>(room), ' ') + std::string(stripped)
                            : std::string(stripped);
        default: return std::string(text);
    }
}

// Returns 0 or the result of the first parameter that fails, leaving those after it unbound. The
// cursor must have a parameter element, and a statement as soon as that holds a child element.
int xsBindParameters(XSCursor& cursor) {
    for (xml_node* element = cursor.parameters->first_child; element; element = element->next) {
        if (element->type != XmlType::kElement) continue;
        if (const int result = bind_parameter(cursor, *element); result != 0) return result;
    }
    return 0;
}

}  // namespace tarv::builtins::xml_sql
