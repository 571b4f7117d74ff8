#include "builtins/libraries/method_arguments.h"

#include <algorithm>

#include "builtins/libraries/libraries.h"
#include "builtins/memory/based_storage.h"
#include "builtins/xml/arguments.h"
#include "builtins/xml/process_contexts.h"
#include "builtins/xml/typed_values.h"
#include "text/locale.h"
#include "vm/objects/symbol_storage.h"
#include "vm/values/multi_language.h"
#include "xml/tree.h"
#include "xml/writer.h"

namespace tarv::builtins {
namespace {

using enum XmlDataType;

/// Nothing when all is well.
using Problem = std::optional<std::string>;

constexpr int64_t kMaxValueBytes = 5253125;
constexpr int32_t kDateTextLength = 31;

constexpr const char* kScopeMismatch = "scope mismatch callByRef is false";
constexpr const char* kUnsupportedType = "Unsupported symbol type!";
constexpr const char* kNoMemory = "problems with memory allocation";

class ArgumentMaker {
public:
    ArgumentMaker(BuiltinCall& call, const ValueDescription& given, const object::Symbol& declaration,
                  bool by_reference)
        : call_(call),
          given_(given),
          flags_(flags_of_declaration(declaration)),
          declared_dimensions_(static_cast<int>(declaration.sizes.size())),
          by_reference_(by_reference),
          conversion_{given.dt, current_xml_context(call.process())} {}

    Problem push() {
        if (given_.dt == kUnknown) return given_.unknown_type_message();
        if (given_.ct == XmlContainer::kArray) return push_array();
        if (!(flags_ & sym::kType) || (flags_ & sym::ARRAY)) return kUnsupportedType;
        const bool is_number = flags_ & sym::kNumber;
        const bool is_tree = given_.ct == XmlContainer::kElements;
        if (is_tree && is_number) return push_copy_of_nodes();
        if (given_.comes_back && !by_reference_) return kScopeMismatch;
        return is_tree ? push_document() : is_number ? convert(push_number(0)) : push_string();
    }

private:
    Problem convert(mir_symbol& argument) {
        stored_ = xml_to_symbol(*given_.element, argument, conversion_).value_or(0);
        return stored_ > 0 ? Problem() : conversion_.message;
    }

    mir_symbol& push_number(int32_t number) {
        mir_symbol& argument = call_.push_temporary();
        flags_& sym::LONG ? argument.become_long(number) : argument.become_double(number);
        return argument;
    }

    Problem push_copy_of_nodes() {
        if (by_reference_) return "callByRef not allowed for CtElements to LONG arguments";
        const xml_node* const copy = xmlDuplicateList(XmlRange::only(given_.element), conversion_.context);
        push_number(handle_of(copy));
        return copy ? Problem() : "";
    }

    Problem push_document() {
        std::string document;
        const int64_t size = xml_write_string(document, XmlRange::only(given_.element), XmlLayout::kCompact);
        if (size < 0 || document.size() > xml_temporary_text_size()) {
            return "too large for internal buffer, use long argument";
        }
        mir_symbol& string = push_empty_string(given_.comes_back ? xml_temporary_text_size() : document.size());
        std::ranges::copy(document, mir_symbol_text(string).begin());
        return std::nullopt;
    }

    Problem push_string() {
        const std::optional<int32_t> characters = by_reference_ ? fixed_length() : std::nullopt;
        const int64_t room = characters ? bytes_for(*characters) : room_for_text();
        if (room < 1 || room > kMaxValueBytes) return kNoMemory;
        conversion_.fixed_length = characters.has_value();
        mir_symbol& string = push_empty_string(room);
        if (Problem problem = convert(string)) return problem;
        // A text that is to come back keeps room to grow. Binary data have no end but that of their field. A
        // multibyte string holds as many characters as its bytes allow for the widest, and is copied so while data
        // languages are active.
        if (given_.dt == kBinBase64) {
            mir_based_resize(call_.process(), string, stored_);
        } else if (!given_.comes_back) {
            mir_based_resize(call_.process(), string, static_cast<size_t>(bytes_for(static_cast<int32_t>(stored_))));
        }
        return std::nullopt;
    }

    std::optional<int32_t> fixed_length() const {
        if (given_.dt >= kDateTime && given_.dt <= kTimeTz) return kDateTextLength;
        if (given_.dt == kBinBase64 && given_.comes_back && !given_.goes_in) return 1;
        if (given_.dt != kString || !xmlGetAttributeValue(given_.element, "dims")) return std::nullopt;
        const std::optional<std::vector<int32_t>> extents = xdGetDimensions(*given_.element, kString);
        return extents && extents->size() == 1 ? std::optional(extents->front()) : std::nullopt;
    }

    int64_t room_for_text() const {
        return static_cast<int64_t>(std::max(xml_temporary_text_size(), xmlGetData(given_.element)->size() + 1));
    }

    int64_t bytes_for(int32_t characters) const {
        return int64_t{characters} * (flags_ & sym::TSS_STRING ? current_locale().internal_factor : 1);
    }

    mir_symbol& push_empty_string(size_t room) {
        mir_symbol& string = push_based_argument(call_, flags_ & (sym::STRING | sym::TSS_STRING));
        mir_based_resize(call_.process(), string, room);
        return string;
    }

    Problem push_array() {
        if (!xmlGetFChild(given_.element)) return "problems with calculating dimensions";
        std::vector<int32_t> extents = xdGetDimensions(*given_.element, given_.dt).value_or(std::vector<int32_t>());
        if (!(flags_ & sym::ARRAY) || extents.empty() || std::ssize(extents) != declared_dimensions_) {
            const int found = extents.empty() ? -1 : static_cast<int>(extents.size()) - (given_.dt == kString);
            return formatted("Number of dimensions doesn't match 4Gl %d Xml %d", declared_dimensions_, found);
        }
        mir_symbol* const array = xdNewArraySymbol(std::move(extents));
        if (!array) return kNoMemory;
        if (!xml_to_symbol(*given_.element, *array, conversion_)) return "problems with assinging info to memory";
        return std::nullopt;
    }

    /// The last extent of a string array is the length of its strings. Null when it would be empty, or too large.
    mir_symbol* xdNewArraySymbol(std::vector<int32_t> extents) {
        if (std::ranges::any_of(extents, [](int32_t extent) { return extent < 1 || extent > kMaxValueBytes; })) {
            return nullptr;
        }
        const bool of_strings = flags_ & sym::STRING;
        if (flags_ & sym::TSS_STRING) extents.back() = static_cast<int32_t>(bytes_for(extents.back()) + ml_length(0));
        mir_symbol& array = push_based_argument(
            call_, (flags_ & (sym::kType | sym::TSS_STRING)) | sym::ARRAY | (of_strings ? sym::FIXED : 0));
        const bool fits = build_dimension_table(array, extents) && mir_symbol_size(array) <= kMaxValueBytes;
        return fits && allocate_based(call_.process(), array, extents) ? &array : nullptr;
    }

    BuiltinCall& call_;
    const ValueDescription& given_;
    const uint32_t flags_;
    const int declared_dimensions_;
    const bool by_reference_;
    XmlConversion conversion_;
    size_t stored_ = 0;  // by the last conversion
};

}  // namespace

std::optional<std::string> xdXmlDeToSymbolStack(BuiltinCall& call, const ValueDescription& given,
                                                const FunctionEntry& function, size_t parameter) {
    const auto declared = function.routine->link.arguments[parameter];
    const object::Symbol& declaration = function.instance->object->file.symbols[declared.symbol];
    return ArgumentMaker(call, given, declaration, declared.by_reference).push();
}

xml_node* nodes_of_argument(const ValueDescription& given, const mir_symbol& argument) {
    const bool is_copy = given.ct == XmlContainer::kElements && argument.has(sym::kNumber);
    const bool is_parsed = given.ct == XmlContainer::kNone && given.dt == kXmlNode && argument.has(sym::LONG);
    xml_node* const first = is_copy || is_parsed ? xmlNodeByHashId(get_lval(argument)) : nullptr;
    return xml_node_is_valid(first) ? first : nullptr;
}

}  // namespace tarv::builtins
