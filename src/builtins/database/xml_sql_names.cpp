/*
 * Turns the names in a query into attributes and gives the SQL layer the variables and records for
 * them. The create methods of QueryBinder go through xsMapSymbol, which before execution decides
 * whether a name is a column, a host variable, a table or a table alias and stores an attribute in
 * the query; after execution it just looks stored attributes up. A fetched value reaches
 * AttributeVariable, which hands it with its attribute to the row builder. Column types come from
 * the dictionary, those of host variables from the parameter element.
 */
#include "builtins/database/xml_sql.h"
#include "db/client/client.h"
#include "db/common/names.h"
#include "db/dictionary/dictionary.h"
#include "util/strings.h"
#include "vm/trace_lines.h"
#include "xml/accessors.h"
#include "xml/search.h"

// The names that the SQL layer announces, and the variables and records that XML-SQL gives it for them.

namespace tarv::builtins::xml_sql {
namespace {

constexpr size_t kTableNameLength = 8;
constexpr size_t kColumnNameOffset = kTableNameLength + 1;
constexpr size_t kMaxFieldName = 18;

/// The kinds of the names that the SQL layer announces; a variable may also be used for update.
enum class NameKind { kVariable = 1, kTable = 2, kForUpdate = 4 };

/// A fetched value goes into the row's XML; none may be read.
class AttributeVariable final : public SqlVariable {
public:
    // Points into the attribute list of the query, so the query must outlive the variable.
    explicit AttributeVariable(const XSAttribute* attribute) : attribute_(attribute) {}

    std::optional<SqlInput> get() override {
        xsReportError("Get value of variable '%s' not allowed; use host variables", attribute_->given_name.c_str());
        return std::nullopt;
    }

    void put(const SqlOutput& value) override { xsNewTuple(attribute_, value); }

private:
    const XSAttribute* attribute_;
};

/// A table selected as a whole: its columns have brought their values already.
class AttributeRecord final : public SqlRecord {
public:
    void put_row(ConstRow) override {}
    bool takes_row() const override { return false; }
    void lock_row(SqlRowLock) override { xsReportError("For update call in query not allowed"); }
};

// The length is tested first, so that reading the ninth character stays inside the name.
bool is_dictionary_field(std::string_view name) {
    return name.size() > kTableNameLength && name[kTableNameLength] == '.' && qpd_is_field_name(name);
}

// Needs at least nine characters, because substr throws when its start lies past the end; callers
// ensure this with is_dictionary_field. An unknown table gives null.
const qpd_column* dictionary_column(std::string_view name) {
    const KeepQdmErrno kept;
    const qpd_table* const table = qpd_get_table(name.substr(0, kTableNameLength));
    return table ? qpd_find_column(*table, name.substr(kColumnNameOffset)) : nullptr;
}

// Finds the table behind an alias in the from clause. In the part "abcde100 a" the alias is read
// from offset 9 and the table is the first eight characters. A part without a space has no alias,
// and the size test keeps substr in range.
std::optional<std::string> xsResolveTableAlias(const XSQuery& query, std::string_view alias) {
    for (const std::string_view part : clause_parts(query.text, " from ", " where ")) {
        if (part.find(' ') == std::string_view::npos || part.size() < kColumnNameOffset) continue;
        if (part.substr(kColumnNameOffset) == alias) return std::string(part.substr(0, kTableNameLength));
    }
    return std::nullopt;
}

ColumnType host_variable_type(std::string_view name);

// Adds at the front, which xsAddMetaDataColumns relies on when it walks backward. Both names start
// out equal; map_table changes the given name for an alias.
XSAttribute& xsNewAttribute(XSQuery& query, std::string_view name, ColumnType type, AttributeKind kind) {
    return query.attributes.emplace_front(
        XSAttribute{.given_name = std::string(name), .name = std::string(name), .type = type, .kind = kind});
}

// Compares from the first underscore on, so abcde100._compnr of type QDM_SHORT matches, but a name
// with an earlier underscore does not. Such a column gets no layout node and no XML.
bool is_company_column(std::string_view name, ColumnType type) {
    const size_t underscore = name.find('_');
    return type == QDM_SHORT && underscore != std::string_view::npos && name.substr(underscore) == "_compnr";
}

XSAttribute* map_variable(XSQuery& query, std::string_view name, int& kind_byte) {
    if (const std::optional<ColumnInfo> info = xsColumnInfo(name)) {
        kind_byte = info->type;
        const AttributeKind kind =
            is_company_column(name, info->type) ? AttributeKind::kCompanyColumn : AttributeKind::kColumn;
        return &xsNewAttribute(query, name, info->type, kind);
    }
    // A name that the dictionary does not describe is not refused here: it becomes a host variable
    // or a field alias.
    return &xsNewAttribute(query, name, host_variable_type(name), AttributeKind::kOther);
}

XSAttribute* map_table(XSQuery& query, std::string_view name) {
    const KeepQdmErrno kept;
    // The dictionary is asked first, so a real table wins over an alias spelled the same way.
    if (qpd_get_table(name)) return &xsNewAttribute(query, name, QDM_STRING, AttributeKind::kTable);
    const std::optional<std::string> table = xsResolveTableAlias(query, name);
    if (!table) {
        xsReportError("Table name %.*s not allowed and not an alias", static_cast<int>(name.size()), name.data());
        return nullptr;
    }
    java_trace("XML-SQL: Resolved alias %.*s to table name %s\n", static_cast<int>(name.size()), name.data(),
               table->c_str());
    XSAttribute& attribute = xsNewAttribute(query, *table, QDM_STRING, AttributeKind::kTable);
    // Keeps the real table in name and the alias in given_name, because xsMapSymbol later compares
    // the name that the SQL layer uses.
    attribute.given_name = name;
    return &attribute;
}

/// A variable used for update and a FOR_UPDATE name are refused: XML-SQL only reads.
XSAttribute* map_name(XSQuery& query, std::string_view name, int kind, bool for_update, int& kind_byte) {
    const int length = static_cast<int>(name.size());
    switch (static_cast<NameKind>(kind)) {
        case NameKind::kVariable:
            if (!for_update) return map_variable(query, name, kind_byte);
            xsReportError("FOR UPDATE on %.*s not allowed", length, name.data());
            return nullptr;
        case NameKind::kTable: return map_table(query, name);
        case NameKind::kForUpdate: xsReportError("FOR_UPDATE on %.*s not allowed", length, name.data()); return nullptr;
    }
    // Reached when the integer cast to NameKind matches none of its values.
    xsReportError("Unexpected type %d", kind);
    return nullptr;
}

/// The value type of an element by its dt attribute; a string for no element.
ColumnType xsTypeOfElement(const xml_node* element) {
    if (!element) return QDM_STRING;
    // The 32-bit and 64-bit integer kinds and booleans share QDM_LONG, and times with or without a
    // date share QDM_TIME. A kind without a case is treated as a string.
    switch (xmlGetDt(element).type) {
        using enum XmlDataType;
        case kI1:
        case kUi1: return QDM_CHAR;
        case kI2:
        case kUi2: return QDM_SHORT;
        case kI4:
        case kUi4:
        case kI8:
        case kUi8:
        case kBoolean: return QDM_LONG;
        case kR4: return QDM_FLOAT;
        case kR8:
        case kFixed: return QDM_DOUBLE;
        case kDateTime:
        case kDateTimeTz:
        case kTime:
        case kTimeTz: return QDM_TIME;
        case kDate: return QDM_DATE;
        case kBinBase64: return QDM_RAW;
        default: return QDM_STRING;
    }
}

/// The type of a host variable: that of the first element of its name below the parameter element.
ColumnType host_variable_type(std::string_view name) {
    // Without a parameter element, or without an element of this name in it, the type is a string.
    xml_node* const parameters = xml_sql_request().parameters;
    return xsTypeOfElement(parameters ? xmlFindFirst(parameters, name) : nullptr);
}

}  // namespace

// Returns the trimmed, comma-separated parts between two keywords: "select a, b from t" gives a
// and b. A missing start gives no parts, and a missing stop takes the rest of the text. The
// keywords must match exactly, case included. The parts are views, so the text must outlive them.
std::vector<std::string_view> clause_parts(std::string_view text, std::string_view start, std::string_view stop) {
    const size_t begin = text.find(start);
    if (begin == std::string_view::npos) return {};
    text.remove_prefix(begin + start.size());
    text = text.substr(0, text.find(stop));
    std::vector<std::string_view> parts;
    for (const std::string_view part : split(text, ',')) parts.push_back(trim(part));
    return parts;
}

XSAttribute* xsMapSymbol(XSQuery& query, std::string_view name, int kind, bool for_update) {
    // Once the query has run no attribute is added: the name must match a given name, and the kind
    // and the update flag are not looked at. Before that, a name announced twice gets two
    // attributes.
    if (query.executed) {
        for (XSAttribute& attribute : query.attributes) {
            if (attribute.given_name == name) return &attribute;
        }
        xsReportError("Can't map attribute '%.*s'", static_cast<int>(name.size()), name.data());
        return nullptr;
    }
    int kind_byte = kind;
    XSAttribute* const attribute = map_name(query, name, kind, for_update, kind_byte);
    if (!attribute) {
        xsReportError("Undefined symbol %.*s (type %d) used in query", static_cast<int>(name.size()), name.data(),
                      kind_byte);
    }
    return attribute;
}

// Describes a dictionary column or one element of an array column; nothing means that the
// dictionary has no such column. For abcde100.qty(3), with a column size of 12 and a depth of 3,
// the length is 4, the depth 1 and the array index 3.
std::optional<ColumnInfo> xsColumnInfo(std::string_view name) {
    if (is_dictionary_field(name)) {
        const qpd_column* const column = dictionary_column(name);
        if (!column) return std::nullopt;
        return ColumnInfo{.type = column->type, .length = column->size, .depth = column->dept};
    }
    const size_t open = name.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    const std::string text(name);
    java_trace("XML-SQL: column %s possibly refers to an array field\n", text.c_str());
    const std::string_view field = name.substr(0, open);
    if (field.size() > kMaxFieldName || !is_dictionary_field(field)) return std::nullopt;
    const qpd_column* const column = dictionary_column(field);
    if (!column) return std::nullopt;
    // A depth of 0 counts as 1, so that the division is defined.
    const int32_t element_length = column->size / std::max<int32_t>(column->dept, 1);
    java_trace("XML-SQL: got info for column %s, adjusted size,depth from %d,%d to %d,%d\n", std::string(field).c_str(),
               column->size, column->dept, element_length, 1);
    return ColumnInfo{.type = column->type,
                      .length = element_length,
                      .depth = 1,
                      .array_index = leading_long(name.substr(open + 1)),
                      .of_element = true};
}

void QueryBinder::report_error(int line, std::string_view text) {
    request_binder().report_error(line, text);
}

// Null means that the name was refused, which xsMapSymbol has then reported.
std::shared_ptr<SqlVariable> QueryBinder::create_variable(std::string_view name) {
    const XSAttribute* const attribute = xsMapSymbol(query_, name, static_cast<int>(NameKind::kVariable));
    return attribute ? std::make_shared<AttributeVariable>(attribute) : nullptr;
}

// The attribute registers the table with the query; the record itself keeps no link to it, because
// the values arrive through the variables of the columns.
std::shared_ptr<SqlRecord> QueryBinder::create_record(std::string_view name) {
    return xsMapSymbol(query_, name, static_cast<int>(NameKind::kTable)) ? std::make_shared<AttributeRecord>()
                                                                         : nullptr;
}

// Before execution map_name refuses this, so the result is null; afterwards a name that is already
// stored is found like another variable.
std::shared_ptr<SqlVariable> QueryBinder::create_variable_for_update(std::string_view name) {
    const XSAttribute* const attribute =
        xsMapSymbol(query_, name, static_cast<int>(NameKind::kVariable), /*for_update=*/true);
    return attribute ? std::make_shared<AttributeVariable>(attribute) : nullptr;
}

std::shared_ptr<SqlRecord> QueryBinder::create_record_for_update(std::string_view name) {
    return xsMapSymbol(query_, name, static_cast<int>(NameKind::kForUpdate)) ? std::make_shared<AttributeRecord>()
                                                                             : nullptr;
}

}  // namespace tarv::builtins::xml_sql
