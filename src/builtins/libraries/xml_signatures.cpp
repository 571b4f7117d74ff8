#include "builtins/libraries/xml_signatures.h"

#include "builtins/xml/arguments.h"
#include "builtins/xml/process_contexts.h"
#include "builtins/xml/typed_values.h"
#include "db/dictionary/dictionary.h"
#include "vm/machine.h"
#include "vm/objects/object.h"
#include "xml/tree.h"

namespace tarv::builtins {
namespace {

namespace flag = object::flag;

constexpr size_t kMaxLibraryName = 255;

XmlDataType data_type_of(const object::Declaration& declared) {
    if (const qpd_domain* const domain = declared.domain.empty() ? nullptr : qpd_lookup_domain(declared.domain)) {
        return domain->type == QDM_RAW ? XmlDataType::kUnknown : xml_data_type_of(domain->type);
    }
    switch (declared.flags & (flag::kLong | flag::kDouble | flag::kString)) {
        case flag::kLong: return XmlDataType::kI4;
        case flag::kDouble: return XmlDataType::kR8;
        case flag::kString: return XmlDataType::kString;
        default: return XmlDataType::kUnknown;
    }
}

class SignatureWriter {
public:
    explicit SignatureWriter(xml_context& context) : context_(context) {}

    xml_node* describe(const oic_object& library, std::string_view name) {
        xml_node* const root = xmlNewElement("DllSignature", nullptr, context_);
        if (!root) return nullptr;
        add(*root, "dllName", name);
        for (const object::Prototype& function : library.file.prototypes) xdMethodSignature(*root, function);
        return root;
    }

private:
    void xdMethodSignature(xml_node& root, const object::Prototype& function) {
        xml_node* const method = xmlNewElement("MethodSignature", &root, context_);
        if (!method) return;
        add(*method, "methodName", function.name);
        xdTypeSignature(*method, function);
        for (const object::Argument& argument : function.arguments) xdParameterSignature(*method, argument);
    }

    void xdParameterSignature(xml_node& method, const object::Argument& argument) {
        xml_node* const parameter = xmlNewElement("Parameter", &method, context_);
        if (!parameter) return;
        const bool comes_back = (argument.flags & (flag::kRefArg | flag::kConstArg)) == flag::kRefArg;
        add(*parameter, "parameterName", argument.name);
        add(*parameter, "scope", comes_back ? "inout" : "in");
        xdTypeSignature(*parameter, argument);
        if (argument.sizes.empty()) return;
        add(*parameter, "arrayDepth", std::to_string(argument.sizes.size()));
        if (argument.sizes.front() > 1) {
            add(*parameter, "elementSize", std::to_string(argument.sizes.front()));
        } else if (argument.flags & (flag::kString | flag::kTssString)) {
            add(*parameter, "elementSize", std::to_string(xml_temporary_text_size()));
        }
    }

    void xdTypeSignature(xml_node& element, const object::Declaration& declared) {
        const XmlDataType type = data_type_of(declared);
        if (type != XmlDataType::kUnknown) add(element, "datatype", xml_data_type_name(type));
        add(element, "domain", declared.domain);
    }

    void add(xml_node& parent, std::string_view name, std::string_view text) {
        xmlNewDataElement(name, text, &parent, context_);
    }

    xml_context& context_;
};

BuiltinResult library_signature(BuiltinCall& call) {
    const std::string name = call.stripped_arg(0, kMaxLibraryName);
    const LoadResult loaded =
        machine().objects.object_in_core(name, {.quiet = Quiet::kYes, .extent = ObjectExtent::kPrototypes});
    if (!loaded.object) return call.return_long(0);
    return return_node(call, SignatureWriter(current_xml_context(call.process())).describe(*loaded.object, name));
}

constexpr builtin_entry kSignatureBuiltins[] = {
    {"xmldllsignature", library_signature, "long (const string library())",
     "An XML element describing the functions of the named library and their arguments; 0 when it cannot be made."},
};

}  // namespace

BuiltinFamily xml_signature_builtins() {
    return {"libraries described in XML", kSignatureBuiltins};
}

}  // namespace tarv::builtins
