#include "compiler/listing/object_listing.h"

#include <span>

#include "compiler/listing/instruction_listing.h"
#include "util/calendar.h"

namespace tarv::compiler {
namespace {

using namespace object;

struct FlagWord {
    uint32_t bit;
    const char* word;
};

constexpr FlagWord kObjectFlags[] = {
    {object_flag::kNoTransactions, "NOTRANSACTIONS"},
    {object_flag::kProfile, "PROFILE"},
    {object_flag::kDebug, "DEBUG"},
    {object_flag::kDll, "DLL"},
    {object_flag::kSticky, "STICKY"},
};

constexpr FlagWord kStorageWords[] = {
    {flag::kCommon, " common"}, {flag::kExtern, " extern"},  {flag::kStatic, " static"},  {flag::kGlobal, " global"},
    {flag::kRefArg, " ref"},    {flag::kConstArg, " const"}, {flag::kDdName, " DD_NAME"}, {flag::kTable, " table"},
};

struct SectionLabel {
    Section section;
    const char* label;
};

constexpr SectionLabel kSectionLabels[] = {
    {Section::kPrototypes, "prototypes\t"}, {Section::kUsedDlls, "used DLL's\t"}, {Section::kCode, "object\t\t"},
    {Section::kSymbols, "symtab\t\t"},      {Section::kFunctions, "funtab\t\t"},  {Section::kBuiltins, "glob fun\t"},
    {Section::kStrings, "strings\t\t"},     {Section::kDoubles, "doubles\t\t"},   {Section::kDomains, "domains\t\t"},
    {Section::kIdents, "idents\t\t"},
};

/// A variable, an argument or a function's result.
struct Declarator {
    uint32_t flags;
    std::string_view domain;
    std::string_view name;
    std::span<const uint32_t> sizes;
    int where_used = 0;
};

const char* type_word(uint32_t flags) {
    using namespace flag;
    switch (flags & (kLong | kDouble | kString | kTssString | kBoolean | kEnum | kBitset)) {
        case kBoolean:
        case kBoolean | kLong: return " boolean";
        case kLong: return " long";
        case kDouble: return " double";
        case kString:
        case kString | kTssString: return " string";
        case kEnum:
        case kBitset:
        case kEnum | kBitset: return " bset";
        default: return "";
    }
}

std::string list_symbol_type(uint32_t flags, std::string_view domain) {
    if (flags & flag::kConstArg) flags &= ~flag::kRefArg;
    std::string text;
    for (const auto& [bit, word] : kStorageWords) {
        if (flags & bit) text += word;
    }
    return text + (domain.empty() ? type_word(flags) : " domain " + std::string(domain));
}

std::string list_symbol_dims(const Declarator& declarator) {
    std::span<const uint32_t> sizes = declarator.sizes;
    const bool domain_gives_length = !declarator.domain.empty() && (declarator.flags & flag::kString);
    if (domain_gives_length && !sizes.empty()) sizes = sizes.subspan(1);
    if (sizes.empty()) return {};
    std::vector<std::string> texts;
    for (const uint32_t size : sizes) texts.push_back((declarator.flags & flag::kRefArg) ? "" : std::to_string(size));
    return "(" + join(texts, ",") + ")";
}

std::string list_symbol_attrs(const Declarator& declarator) {
    const uint32_t flags = declarator.flags;
    std::string text;
    if (flags & flag::kFixed) text += " fixed";
    if ((flags & flag::kBased) && !(flags & flag::kRefArg)) text += " based";
    if (flags & flag::kTssString) text += " mb";
    if (flags & flag::kWhereUsed) text += formatted(" whereused %d", declarator.where_used);
    return text;
}

std::string declaration(const Declarator& declarator) {
    return list_symbol_type(declarator.flags, declarator.domain) + " " + std::string(declarator.name) +
           list_symbol_dims(declarator) + list_symbol_attrs(declarator);
}

std::string list_prototype(const Prototype& prototype) {
    std::vector<std::string> parameters;
    for (const Argument& argument : prototype.arguments) {
        const std::string text =
            declaration({argument.flags, argument.domain, argument.name, argument.sizes, argument.where_used});
        parameters.push_back(parameters.size() < prototype.min_arguments ? text : " [" + text + " ]");
    }
    if (prototype.max_arguments == Prototype::kOpenEnded) parameters.emplace_back(" ...");
    return "function" + list_symbol_type(prototype.flags, prototype.domain) + " " + prototype.name + "(\n\t" +
           join(parameters, ",\n\t") + " )\n\n";
}

std::string format_date_iso(uint32_t day) {
    return al_format_date(static_cast<al_daynum>(day), "YYYY-MM-DD");
}

class ObjectLister {
public:
    ObjectLister(const LoadedObject& object, std::string& out) : object_(object), file_(object.file), out_(out) {}

    void list_general_info() {
        const Header& header = file_.header;
        out_ += rule("GENERAL INFO");
        field("Object\t\t", object_.name);
        field("Pathname\t", object_.path);
        title("OBJECT HEADER");
        field("Magic\t\t", header.magic);
        field("relno\t\t", static_cast<uint32_t>(header.relno));
        field("TIV\t\t", header.tiv());
        field("bytesheader\t", header.bytesheader);
        field("startdate\t", format_date_iso(header.startdate));
        field("enddate\t\t", format_date_iso(header.enddate));
        field("options\t\t", header.options);
        list_object_flags();
        field("count_extern\t", header.count_extern);
        field("obj_revision\t", header.obj_revision);
        field("fsm\t\t", header.fsm);
        for (const auto& [section, label] : kSectionLabels) {
            const auto [start, size, count] = header.section(section);
            field(label, formatted("start: %-6u size: %-6u count: %d", start, size, count));
        }
    }

    void list_object_flags() {
        std::string text;
        for (const auto& [bit, word] : kObjectFlags) {
            if (file_.header.has(bit)) text += formatted("%u=%s  ", bit, word);
        }
        field("object_flags\t", text);
    }

    void list_usage() {
        if (!file_.usage) return;
        title("DLL USAGE DESCRIPTION");
        out_ += *file_.usage + '\n';
    }

    void list_dll_prototypes(bool with_descriptions) {
        if (!file_.prototypes.empty()) title("DLL PROTOTYPES");
        for (const Prototype& prototype : file_.prototypes) {
            out_ += list_prototype(prototype);
            if (with_descriptions && prototype.description) out_ += *prototype.description + '\n';
        }
    }

    void list_used_dlls(bool with_hints) {
        if (file_.used_dlls.empty()) return;
        title("USED DLL'S");
        for (const std::string& dll : file_.used_dlls) field("Used DLL\t", dll);
        if (!with_hints || file_.functions.empty()) return;
        title("DLL HINTS");
        for (const Function& function : file_.functions) {
            if (function.dll != 0)
                out_ += formatted("function %-25s %s\n", function.name.c_str(), hint(function).c_str());
        }
    }

    void list_symbol_table() {
        title("SYMBOL TABLE");
        for (size_t number = 0; number < file_.symbols.size(); ++number) {
            const Symbol& symbol = file_.symbols[number];
            const std::string_view domain = symbol.domain == 0 ? std::string_view() : file_.domains[symbol.domain - 1];
            out_ += formatted("%-3zu", number) +
                    declaration({symbol.flags, domain, symbol_name(file_, number), symbol.sizes}) + '\n';
        }
    }

    void list_function_table() {
        title("FUNCTION TABLE");
        for (size_t number = 0; number < file_.functions.size(); ++number) {
            out_ += formatted("%-3zu %s", number, function_name(file_, number).c_str());
            if (file_.functions[number].dll != 0) out_ += '\t' + hint(file_.functions[number]);
            out_ += '\n';
        }
    }

    void list_strings() {
        if (!file_.strings.offsets().empty()) title("STRING CONSTANTS");
        for (const uint32_t offset : file_.strings.offsets())
            out_ += '"' + std::string(file_.strings.at(offset)) + "\"\n";
    }

    void list_texts(std::string_view name, const std::vector<std::string>& texts) {
        if (!texts.empty()) title(name);
        for (const std::string& text : texts) out_ += text + '\n';
    }

    void list_compnr_checks() {
        title("COMPNR CHECKS");
        for (size_t index = 0; index < file_.compnr_checks.size(); ++index) {
            field(formatted("Compnr check %zu\t", index + 1), file_.compnr_checks[index]);
        }
    }

    void title(std::string_view name) { out_ += '\n' + rule(name); }

private:
    static std::string rule(std::string_view name) {
        constexpr size_t kIndent = 27;
        constexpr size_t kWidth = 72;
        return padded(std::string(kIndent, '-') + std::string(name), kWidth, '-') + '\n';
    }

    void field(std::string_view label, std::string_view text) { (((out_ += label) += "= ") += text) += '\n'; }
    void field(std::string_view label, uint32_t number) { field(label, std::to_string(static_cast<int32_t>(number))); }

    std::string hint(const Function& function) const {
        return "(Hint: Located in DLL: " + file_.used_dlls[function.dll - 1] + ")";
    }

    const LoadedObject& object_;
    const ObjectFile& file_;
    std::string& out_;
};

}  // namespace

void list_object_info(const LoadedObject& object, ListingMask mask, Diagnostics& diagnostics, std::string& out) {
    const ObjectFile& file = object.file;
    ObjectLister lister(object, out);
    if (mask & kListHeader) lister.list_general_info();
    if (lists_flags_apart(mask)) {
        lister.title("OBJECT FLAGS");
        lister.list_object_flags();
    }
    if (mask & kListDescriptions) lister.list_usage();
    if (mask & kListPrototypes) lister.list_dll_prototypes(mask & kListDescriptions);
    if (mask & kListUsedDlls) lister.list_used_dlls(!(mask & kListSymbols));
    if (mask & kListSymbols) {
        lister.list_symbol_table();
        lister.list_function_table();
        lister.list_texts("GLOBAL FUNCTIONS", file.builtins);
        lister.list_strings();
        lister.list_texts("DOUBLE CONSTANTS", file.doubles);
    }
    if (mask == kListAll) lister.list_texts("DOMAINS", file.domains);
    if (mask & kListIdents) lister.list_texts("OBJECT IDENTS", file.idents);
    if (mask == kListAll) lister.list_compnr_checks();
    if (mask & kListCode) {
        lister.title("ASSEMBLER CODE");
        list_code_range(file, diagnostics, out, true);
    }
}

}  // namespace tarv::compiler
