/*
 * Turns a layout of XML elements into a tree of nodes, builds the elements of fetched rows from
 * that tree, and describes a cursor in a metadata element. xsBuildLayout parses the tree and links
 * the attributes to its nodes; xsNewTuple then takes values one at a time and builds a row's
 * elements when its first value arrives. The shared state is the current pointer of a node: the
 * row pass and the metadata pass both overwrite it, and values or descriptions go to the element
 * it points to. So the layout must exist before values arrive, and groups before column
 * descriptions.
 */
#include "builtins/database/xml_sql.h"
#include "db/common/row.h"
#include "env/time/time_zone.h"
#include "util/base64.h"
#include "util/calendar.h"
#include "util/numbers.h"
#include "util/strings.h"
#include "vm/trace_lines.h"
#include "xml/accessors.h"
#include "xml/tree.h"

// Result shapes: the layout tree of a cursor, the elements of each row, and the metadata that describes them.

namespace tarv::builtins::xml_sql {
namespace {

constexpr size_t kMaxLayoutName = 127;
constexpr size_t kMaxReference = 126;
constexpr size_t kTableNameLength = 8;
// A table name takes eight characters and a dot follows it: in abcde100.name the table is abcde100
// and the column name starts at offset 9.
constexpr size_t kColumnNameOffset = kTableNameLength + 1;
// The bits that take part in a lookup by name, so that an alias and a table of the same name stay
// two nodes.
constexpr uint32_t kNameFlags = kLayoutTableColumns | kLayoutAlias;
/// Deeper layouts would exhaust the stack of the walks over them.
constexpr int kMaxLayoutDepth = 1000;

using enum XmlDataType;

// Nodes go in at the front, so a list holds its newest node first, the reverse of the order in the
// layout. Attributes keep the address of the node returned here, so later insertions must not move
// it.
XSLayout& make_node(LayoutList& list, std::string_view name, uint32_t flags, std::string_view reference = {}) {
    return list.emplace_front(XSLayout{.name = std::string(name), .flags = flags, .reference = std::string(reference)});
}

/// The state of one parse of layout elements.
struct LayoutParse {
    LayoutList& top;
    // Set to true by a constructor element and not reset during the parse, so the caller supplies
    // the starting value.
    bool& has_constructors;
    // The low two bits of the holder's flags, or 0 without a holder. Modes 0 and 2 give table
    // nodes a tuple of their own, and mode 2 treats the elements as associations even without a
    // relation attribute.
    int mode;
    int depth = 0;
};

bool xsParseLayout(LayoutParse& parse, LayoutList* current, xml_node* element);

// Adds one layout element to the tree, or merges it into a node that is there already. The lookup
// covers the whole tree from parse.top, so a second element of the same name and kind reuses the
// first node wherever it stands, and its children are added to that node. False stops the whole
// parse.
bool parse_element(LayoutParse& parse, LayoutList* current, xml_node& element) {
    const std::string_view name = element.text();
    if (!within_characters(name, kMaxLayoutName, "Layout tag name")) return false;
    uint32_t flags = kLayoutTableColumns | (parse.mode == 0 || parse.mode == 2 ? uint32_t{kLayoutNewTuple} : 0U);
    std::string_view reference;
    const std::string_view type = xmlGetAttributeValue(&element, "type").value_or("");
    if (type == "constructor") {
        // Assigned, not added: a constructor loses the table and new-tuple bits, so it is not
        // found as a table and gets no tuple of its own.
        flags = kLayoutConstructor;
        const std::string_view href = xmlGetAttributeValue(&element, "href").value_or("");
        if (href.empty()) {
            xsReportError("Missing href attribute in constructor-tag");
            return false;
        }
        if (!href.starts_with('#')) {
            xsReportError("href attribute (%s) not correct", std::string(href).c_str());
            return false;
        }
        // The stored reference has no leading #, so an href of #lines is kept as lines.
        reference = href.substr(1);
        if (!within_characters(reference, kMaxReference, "href attribute")) return false;
        parse.has_constructors = true;
    } else if (type == "alias") {
        flags = kLayoutAlias;
    }
    const bool constructor = (flags & kLayoutConstructor) != 0;
    LayoutList& into = current ? *current : parse.top;
    // Constructors are not looked up, so two of them with the same name stay two nodes.
    XSLayout* node = constructor ? nullptr : xsFindLayoutNode(parse.top, name, flags & kNameFlags);

    if (parse.mode == 2 || xmlGetAttributeValue(&element, "relation") == "association") {
        // In mode 0 an association needs an enclosing element, because a row shows it as a link
        // inside that element.
        if (parse.mode == 0 && !current) {
            xsReportError("Association relation not allowed in top-level");
            return false;
        }
        if (node) {
            node->flags = (node->flags & ~kLayoutPlain) | kLayoutAssociation;
        } else {
            node = &make_node(into, name, flags | kLayoutAssociation, reference);
        }
        // This looks at the first child of whatever type, so text inside the tag is refused just
        // as a child element is.
        if (parse.mode == 0 && element.first_child) {
            xsReportError("Child tags are not permitted for association relation");
            return false;
        }
    } else if (!node) {
        node = &make_node(into, name, flags | kLayoutPlain, reference);
    }
    return !element.first_child || xsParseLayout(parse, &node->children, element.first_child);
}

bool xsParseLayout(LayoutParse& parse, LayoutList* current, xml_node* element) {
    // The depth counts child lists that lie inside each other. The top list enters at 0, so 1000
    // nested lists pass and the next one is refused. The walks that search, fill, describe and
    // free the tree recurse as deep and have no check of their own.
    if (parse.depth >= kMaxLayoutDepth) {
        xsReportError("Layout nested deeper than %d levels", kMaxLayoutDepth);
        return false;
    }
    ++parse.depth;
    bool parsed = true;
    for (; element && parsed; element = element->next) {
        parsed = element->type != XmlType::kElement || parse_element(parse, current, *element);
    }
    --parse.depth;
    return parsed;
}

/// The node of a name, made under the first top-level node when there is none.
XSLayout& node_for(LayoutList& top, std::string_view name, uint32_t flags) {
    if (XSLayout* const found = xsFindLayoutNode(top, name, flags)) return *found;
    // The front is the top-level node that was made last. The list must not be empty, which
    // xsBuildLayout checks before it links. The new node has no new-tuple bit, so in a row it
    // becomes an ordinary element inside its parent.
    return make_node(top.front().children, name, flags);
}

/// Gives every column and host variable the node that receives its values.
void link_attributes(std::list<XSAttribute>& attributes, LayoutList& top) {
    for (XSAttribute& attribute : attributes) {
        // A column belongs to the node of its table, found by the first eight characters of its
        // name; a host variable or field alias is matched by its whole name. Table and company
        // column attributes get no node here.
        if (attribute.kind == AttributeKind::kColumn) {
            attribute.name_offset = kColumnNameOffset;
            attribute.layout = &node_for(top, attribute.name.substr(0, kTableNameLength), kLayoutTableColumns);
        } else if (attribute.kind == AttributeKind::kOther) {
            attribute.layout = &node_for(top, attribute.name, kLayoutAlias);
        }
    }
}

// Rows.

xml_node* NewTuple(std::string_view name, const char* id) {
    XmlSqlRequest& request = xml_sql_request();
    // Nests tuple, old and the named element under the dataset and returns the innermost, which
    // receives the values. A failed step leaves the later pointers null, so the test of inner
    // covers the three creations.
    xml_node* const tuple = xmlNewElement("tuple", request.dataset, *request.context);
    xml_node* const old = tuple ? xmlNewElement("old", tuple, *request.context) : nullptr;
    xml_node* const inner = old ? xmlNewElement(name, old, *request.context) : nullptr;
    if (inner && (!id || xmlSetAttribute(tuple, "id", id))) return inner;
    // Removes the tuple together with what was made below it, so that it does not stay half built
    // in the dataset.
    if (tuple) xmlDeleteList(XmlRange::only(tuple), *request.context);
    xsReportError("NewTuple(%s) failed", std::string(name).c_str());
    return nullptr;
}

// Builds the elements of one row from the top down: the children of a node are made inside the
// element just stored in its current pointer. The constructor test must come first, because mode 2
// also sets the association bit on a constructor.
bool xsNewTupleElements(LayoutList& list, xml_node* parent) {
    XmlSqlRequest& request = xml_sql_request();
    for (XSLayout& node : list) {
        if (node.has(kLayoutConstructor)) {
            // A constructor adds no element, so its children go straight into the parent, or into
            // the dataset when there is no parent.
            node.current = parent ? parent : request.dataset;
        } else if (node.has(kLayoutAssociation)) {
            // An association becomes two things: a link in the parent and a separate tuple under
            // the dataset. With the counter at 4, the link gets href #5 and the tuple gets id 5.
            // The counter belongs to the request, so it runs on across rows and cursors.
            xml_node* const link = xmlNewElement(node.name, parent, *request.context);
            const std::string number = std::to_string(++request.associations);
            if (!link || !xmlSetAttribute(link, "href", "#" + number)) {
                xsReportError("xmlNewElement(%s) failed", node.name.c_str());
                return false;
            }
            node.current = NewTuple(node.name, number.c_str());
        } else if (node.has(kLayoutNewTuple)) {
            node.current = NewTuple(node.name, nullptr);
        } else {
            node.current = xmlNewElement(node.name, parent, *request.context);
            if (!node.current) xsReportError("xmlNewElement(%s) failed", node.name.c_str());
        }
        if (!node.current || !xsNewTupleElements(node.children, node.current)) return false;
    }
    return true;
}

XmlDataType xsDtOfType(ColumnType type);

/// The text of one value; nothing for a value that is left out.
class ValueText {
public:
    // Holds a reference, so the value must outlive this object. The bytes are passed to the method
    // of separately, because an array calls it once per element with the same type and decimals.
    ValueText(const SqlOutput& value, bool single) : value_(value), single_(single) {}

    // Integer zeros, blank strings and dates below 1 give no text, so the XML does not distinguish
    // them from values that did not arrive. A type without a case gives none either.
    std::optional<std::string> of(ConstRow bytes) const {
        switch (value_.type) {
            case QDM_CHAR:
            case QDM_ENUM:
            case QDM_SHORT:
            case QDM_LONG:
            case QDM_LONG_U:
            case QDM_LONG_V:
            case QDM_BSET: return integer_text(get_integer(value_.type, bytes));
            case QDM_FLOAT: return float_text(get_real(QDM_FLOAT, bytes));
            case QDM_DOUBLE: return double_text(get_real(QDM_DOUBLE, bytes));
            case QDM_STRING:
            case QDM_MBSTRING: return string_text(as_text(bytes));
            case QDM_DATE: return date_text(get_integer(QDM_DATE, bytes));
            case QDM_TIME: return time_text(get_integer(QDM_TIME, bytes));
            case QDM_RAW: return base64_encode_alloc(as_text(bytes));
            default: return std::nullopt;
        }
    }

private:
    // A count of 0 is taken as not given and replaced by kDefaultDecimals.
    int decimals() const { return value_.decimals == 0 ? kDefaultDecimals : value_.decimals; }

    static std::optional<std::string> integer_text(int32_t number) {
        return number == 0 ? std::nullopt : std::optional(std::to_string(number));
    }

    // A single value is tested for zero before rounding, an array element after it. If 0.001
    // rounds to 0 at two decimals, it is still written as a single value but left out as an array
    // element.
    std::optional<std::string> float_text(double number) const {
        if (single_ && number == 0) return std::nullopt;
        const double rounded = al_round_by_type2(number, decimals(), Rounding{value_.rounding});
        if (!single_ && rounded == 0) return std::nullopt;
        return al_dtoa(rounded, decimals());
    }

    // Doubles do not pass through al_round_by_type2, so the value's rounding mode has no effect on
    // them, and an exact zero alone is left out.
    std::optional<std::string> double_text(double number) const {
        return number == 0 ? std::nullopt : std::optional(al_dtoa(number, decimals()));
    }

    static std::optional<std::string> string_text(std::string_view text) {
        text = without_trailing_blanks(text);
        return text.empty() ? std::nullopt : std::optional(std::string(text));
    }

    static std::optional<std::string> date_text(int32_t day) {
        if (day < 1) return std::nullopt;
        const std::optional<CalendarDate> date = al_days_to_date(day);
        if (!date) return std::nullopt;
        return formatted("%04d-%02d-%02d", date->year, date->month, date->day);
    }

    static std::optional<std::string> time_text(int32_t seconds) {
        if (seconds == 0) return std::nullopt;
        const std::tm utc = tz_gmtime(seconds);
        // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 1 is
        // printed as 2024-02.
        return formatted("%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                         utc.tm_min, utc.tm_sec);
    }

    const SqlOutput& value_;
    bool single_;
};

// A column gets a child element named after the part behind the table name. Another kind writes
// its text straight into its node, since that node already bears the name.
void xsAddValue(const XSAttribute& attribute, xml_node& parent, const std::string& text) {
    XmlSqlRequest& request = xml_sql_request();
    if (attribute.kind == AttributeKind::kColumn) {
        const std::string name(attribute.element_name());
        if (!xmlNewDataElement(name, text, &parent, *request.context))
            xsReportError("xmlNewData(%s) failed", name.c_str());
    } else if (!xmlNewData(text, &parent, *request.context)) {
        xsReportError("xmlNewData(%s) failed", parent.text().data());
    }
}

// Splits the bytes evenly and keeps the index in the element name, so gaps stay visible. Twelve
// bytes with 3 elements give a size of 4; the values 5, 0 and 7 then become e0 with 5 and e2 with
// 7. The element count must not be 0.
void add_array(const XSAttribute& attribute, xml_node& current, const SqlOutput& value) {
    XmlSqlRequest& request = xml_sql_request();
    const ValueText texts(value, false);
    const size_t size = value.bytes.size() / value.elements;
    xml_node* column = attribute.kind == AttributeKind::kColumn ? nullptr : &current;
    for (size_t i = 0; i < value.elements; ++i) {
        const std::optional<std::string> text = texts.of(value.bytes.subspan(i * size, size));
        if (!text) continue;
        // The column element is made when the first array element has text, so an array of
        // left-out values leaves nothing in the row.
        if (!column) column = xmlNewElement(std::string(attribute.element_name()), &current, *request.context);
        if (!column) return;
        if (!xmlNewDataElement("e" + std::to_string(i), *text, column, *request.context)) return;
    }
}

// Metadata.

struct MetadataName {
    XmlDataType dt;
    const char* name;
};
constexpr MetadataName kMetadataNames[] = {
    {kString, "string"},
    {kI1, "i1"},
    {kUi1, "ui1"},
    {kI2, "i2"},
    {kUi2, "ui2"},
    {kI4, "i4"},
    {kUi4, "ui4"},
    {kI8, "i8"},
    {kUi8, "ui8"},
    {kR4, "r4"},
    {kR8, "r8"},
    {kBoolean, "boolean"},
    {kDateTime, "datetime"},
    {kDateTimeTz, "datetime.tz"},
    {kDate, "date"},
    {kTime, "time"},
    {kTimeTz, "time.tz"},
    {kFixed, "fixed"},
    {kBinBase64, "binbase64"},
    {kXmlNode, "xml.node"},
};

const char* metadata_name(XmlDataType dt) {
    for (const MetadataName& entry : kMetadataNames) {
        if (entry.dt == dt) return entry.name;
    }
    return "null";
}

// Serves the metadata and also guards the rows: xsNewTuple refuses a type that gives kUnknown
// here. A new column type therefore needs a case here and one in ValueText. QDM_TIME maps to a
// datetime because its text holds both date and time.
XmlDataType xsDtOfType(ColumnType type) {
    switch (type) {
        case QDM_CHAR:
        case QDM_ENUM: return kUi1;
        case QDM_SHORT: return kI2;
        case QDM_LONG:
        case QDM_LONG_U:
        case QDM_LONG_V:
        case QDM_BSET: return kI4;
        case QDM_FLOAT: return kR4;
        case QDM_DOUBLE: return kR8;
        case QDM_STRING:
        case QDM_MBSTRING: return kString;
        case QDM_DATE: return kDate;
        case QDM_TIME: return kDateTime;
        case QDM_RAW: return kBinBase64;
        default: return kUnknown;
    }
}

bool xsAddMetaDataGroups(LayoutList& list, xml_node* parent);
void xsAddMetaDataColumns(const XSCursor& cursor);

// Makes the group of one node and sets current, where xsNewMetaElement later puts the column
// descriptions. A constructor with a nested cursor gets no group: the groups of that cursor, and
// then its columns, go into the parent. A constructor without one is described as a group like a
// table.
bool add_group(XSLayout& node, xml_node* parent) {
    XmlSqlRequest& request = xml_sql_request();
    if (node.has(kLayoutConstructor) && node.nested) {
        node.current = parent;
        if (!xsAddMetaDataGroups(node.nested->layout, parent)) return false;
        xsAddMetaDataColumns(*node.nested);
        return true;
    }
    // An alias node shares the group around it, so the description of its field lands there.
    if (node.has(kLayoutAlias)) {
        java_trace("XML-SQL: skipped layout info for an alias.\n");
        node.current = parent;
        return true;
    }
    xml_node* const group = xmlNewElement("group", parent, *request.context);
    if (!group || !xmlSetAttribute(group, "name", node.name)) return false;
    // The grandparent tells the level. A top group lies in the metadata element, whose parent is
    // the dataset, and gets no occurs; a group inside that group does.
    if (xmlGetParent(parent) != request.dataset && !xmlSetAttribute(group, "occurs", "ZeroOrMore")) return false;
    if (node.has(kLayoutAssociation) && !xmlSetAttribute(group, "relation", "association")) return false;
    node.current = group;
    return true;
}

/// Each node, then its following siblings, then its children: the children of the last sibling come first.
bool xsAddMetaDataGroups(LayoutList& list, xml_node* parent) {
    for (XSLayout& node : list) {
        if (!add_group(node, parent)) return false;
    }
    // Needs the first loop to be complete, because the children go into the current element that
    // add_group stored.
    for (auto node = list.rbegin(); node != list.rend(); ++node) {
        if (!xsAddMetaDataGroups(node->children, node->current)) return false;
    }
    return true;
}

// Finds the field behind an alias in the select clause, where a part reads field:alias. In "select
// name:title from abcde100", the alias title gives name, which is completed to abcde100.name.
std::optional<std::string> xsResolveFieldAlias(std::string_view alias, std::string_view text) {
    for (const std::string_view part : clause_parts(text, "select ", " from ")) {
        const size_t colon = part.find(':');
        if (colon == std::string_view::npos || trim_left(part.substr(colon + 1)) != alias) continue;
        std::string field(trim_right(part.substr(0, colon)));
        // Ten characters are the shortest qualified name: eight for the table, the dot and one
        // more. A shorter field is taken to belong to the first table of the from clause.
        if (field.size() >= 10) return field;
        const size_t from = text.find(" from ");
        // The size of the text is a valid start for substr and yields an empty table name, whereas
        // npos would make it throw.
        const std::string_view table = trim_left(text.substr(from == std::string_view::npos ? text.size() : from + 6));
        return std::string(table.substr(0, kTableNameLength)) + "." + field;
    }
    return std::nullopt;
}

// The defaults for length, dims and array index are values that xsNewMetaElement does not write as
// attributes.
struct MetaElement {
    XmlDataType dt = kUnknown;
    int32_t length = 0;
    int32_t dims = 1;
    int32_t array_index = 0;
    bool of_element = false;
};

void describe_column(MetaElement& meta, const ColumnInfo& info) {
    meta.dt = xsDtOfType(info.type);
    if (meta.dt == kString || meta.dt == kBinBase64) meta.length = info.length;
    meta.dims = info.depth;
    meta.array_index = info.array_index;
    meta.of_element = info.of_element;
}

// Depends on link_attributes for the node and the name offset, and on add_group for the current
// element; without a valid element nothing is written.
void xsNewMetaElement(const XSAttribute& attribute, const MetaElement& meta) {
    XmlSqlRequest& request = xml_sql_request();
    if (!attribute.layout || !xml_node_is_valid(attribute.layout->current)) return;
    std::string_view name = std::string_view(attribute.given_name).substr(attribute.name_offset);
    // Cuts the index off an array element: abcde100.qty(3) is described as qty, with the 3 in
    // arrayIndex.
    if (meta.of_element) name = name.substr(0, name.find('('));
    xml_node* const element = xmlNewElement("element", attribute.layout->current, *request.context);
    if (!element) return;
    xmlSetAttribute(element, "name", name);
    xmlSetAttribute(element, "type", metadata_name(meta.dt));
    if (meta.length > 0) xmlSetAttribute(element, "length", std::to_string(meta.length));
    if (meta.dims > 1) xmlSetAttribute(element, "dims", std::to_string(meta.dims));
    if (meta.array_index > 0) xmlSetAttribute(element, "arrayIndex", std::to_string(meta.array_index));
}

void xsAddMetaDataColumns(const XSCursor& cursor) {
    // Attributes are added at the front of the list, so walking it backward describes them in the
    // order in which they were announced.
    for (auto it = cursor.query->attributes.rbegin(); it != cursor.query->attributes.rend(); ++it) {
        const XSAttribute& attribute = *it;
        MetaElement meta;
        if (attribute.kind == AttributeKind::kOther) {
            java_trace("XML-SQL: Got an alias (%s) for a field symbol, trying to resolve it\n",
                       attribute.given_name.c_str());
            const std::optional<std::string> field = xsResolveFieldAlias(attribute.given_name, cursor.query->text);
            // An alias that cannot be resolved has no description, though its values can still
            // appear in the rows.
            if (!field) continue;
            java_trace("XML-SQL: resolved field alias %s (it refers to field %s)\n", attribute.given_name.c_str(),
                       field->c_str());
            const std::optional<ColumnInfo> info = xsColumnInfo(*field);
            if (!info) continue;
            describe_column(meta, *info);
        } else if (attribute.kind == AttributeKind::kColumn) {
            meta.dt = xsDtOfType(attribute.type);
            if (const std::optional<ColumnInfo> info = xsColumnInfo(attribute.given_name)) describe_column(meta, *info);
        } else {
            continue;
        }
        xsNewMetaElement(attribute, meta);
    }
}

}  // namespace

// Searches depth first: a node, then what lies below it, then its next sibling. The bits in flags
// must all be set on the node, so the first match in this order wins.
XSLayout* xsFindLayoutNode(LayoutList& list, std::string_view name, uint32_t flags) {
    for (XSLayout& node : list) {
        if (node.name == name && (node.flags & flags) == flags) return &node;
        if (XSLayout* const found = xsFindLayoutNode(node.children, name, flags)) return found;
    }
    return nullptr;
}

// Makes a one-element layout from the query text behind from: "abcde100 a, abcde200" gives
// abcde100. The element has no parent and is made with the cache's context, so the caller owns it.
xml_node* xsDefaultLayout(std::string_view after_from) {
    after_from = trim_left(after_from);
    const std::string_view name = after_from.substr(0, after_from.find_first_of(" \t\r\n,"));
    if (!within_characters(name, kMaxLayoutName, "Table name after ' from '")) return nullptr;
    xml_node* const element = xmlNewElement(name, nullptr, *xml_sql_cache().context);
    if (!element) xsReportError("xmlNewElement(%s) failed", std::string(name).c_str());
    return element;
}

// Returns the linked tree, or nothing when parsing, linking or memory fails. An empty layout is
// refused before linking, because node_for needs a top-level node. Afterwards the attributes point
// into the tree, so it must live as long as they are used.
std::optional<LayoutList> xsBuildLayout(std::list<XSAttribute>& attributes, xml_node* first, bool& has_constructors,
                                        const XSLayout* holder) {
    LayoutList top;
    LayoutParse parse{top, has_constructors, holder ? static_cast<int>(holder->flags & 3) : 0};
    bool parsed = false;
    try {
        parsed = xsParseLayout(parse, nullptr, first);
    } catch (const std::bad_alloc&) {
        // The flag parsed is still false here, so the cleanup below covers this case too.
        xsReportError("Can't allocate XSLayout");
    }
    if (!parsed) {
        xsFreeLayout(top);
        return std::nullopt;
    }
    if (top.empty()) return std::nullopt;
    try {
        link_attributes(attributes, top);
    } catch (const std::bad_alloc&) {
        xsReportError("Can't allocate XSLayout");
        xsReportError("Internal memory problems");
        // Clears the pointers that were already set, so that no attribute refers to a node of the
        // freed tree.
        for (XSAttribute& attribute : attributes) attribute.layout = nullptr;
        xsFreeLayout(top);
        return std::nullopt;
    }
    return top;
}

void xsFreeLayout(LayoutList& layout) {
    for (XSLayout& node : layout) {
        // The pointer is emptied before the cursor is closed, so whatever the close runs finds no
        // cursor at this node.
        if (node.nested) xsCloseCursor(*std::exchange(node.nested, nullptr));
        xsFreeLayout(node.children);
    }
    layout.clear();
}

void xsNewTuple(const XSAttribute* attribute, const SqlOutput& value) {
    XmlSqlRequest& request = xml_sql_request();
    if (request.skipping || !attribute || !request.fetching) return;
    if (attribute->kind == AttributeKind::kCompanyColumn || attribute->kind == AttributeKind::kTable) return;
    // The first value of a row builds the elements of the whole layout. Tables and company columns
    // have returned above, so they do not start a row.
    if (request.new_row) {
        request.new_row = false;
        if (!xsNewTupleElements(request.fetching->layout, request.fetching->tuple_parent)) {
            xsReportError("Memory problems in xsNewTuple");
            return;
        }
    }
    // Tested after the row is started, so a row whose first value has no type still gets its
    // elements.
    if (value.type == QDM_NO_TYPE) return;
    if (value.type == QDM_BLOB) {
        xsReportError("Selecting a BLOB column is not implemented (%s)", attribute->name.c_str());
        return;
    }
    if (xsDtOfType(value.type) == kUnknown) {
        xsReportError("Illegal type %d in xmlExecuteSql for name '%s'", value.type, attribute->name.c_str());
        return;
    }
    xml_node* const current = attribute->layout ? attribute->layout->current : nullptr;
    if (!xml_node_is_valid(current)) return;
    // A count of 0 also goes this way, which keeps it out of the division in add_array.
    if (value.elements < 2) {
        if (const std::optional<std::string> text = ValueText(value, true).of(value.bytes)) {
            xsAddValue(*attribute, *current, *text);
        }
        return;
    }
    add_array(*attribute, *current, value);
}

// The order matters: nested cursors are bound first so that add_group can descend into them, then
// the groups set the current pointers, and the columns are written into those groups last.
void xsAddMetaData(XSCursor& cursor) {
    XmlSqlRequest& request = xml_sql_request();
    xml_node* const metadata = xmlNewElement("metadata", request.dataset, *request.context);
    if (!metadata) return;
    if (cursor.has_constructors && xsBindNestedCursors(cursor) != 0) {
        xsReportError("Error in xsBindNestedCursors");
        return;
    }
    if (!xsAddMetaDataGroups(cursor.layout, metadata)) {
        xsReportError("Error in xsAddMetaDataForCursor");
        return;
    }
    xsAddMetaDataColumns(cursor);
}

}  // namespace tarv::builtins::xml_sql
