/*
 * Turns the bytes of an object file into an object that the machine can run. Decoding comes first
 * and goes as deep as the requested extent; a whole object must then pass its layout check,
 * checksum and code verification before its strings are fitted to the dictionary and its run-time
 * tables are built. The later steps rely on the earlier ones, so their order matters. Faults end
 * as a LoadFailure for the caller. Two tables translate stored flag words, one into the machine's
 * flags and one into names for traces.
 */
#include "vm/objects/reader.h"

#include "env/log/log.h"
#include "object/codec.h"
#include "text/locale.h"
#include "util/numbers.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/machine.h"
#include "vm/messages.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

namespace flag = object::flag;
using object::ReadFault;

// A stored bit without a row here, such as kGlobal or kConstant, is dropped by oic_convert_flags,
// so a flag that the machine must see needs a row of its own.
constexpr std::pair<uint32_t, uint32_t> kFlagConversions[] = {
    {flag::kLong, sym::LONG},         {flag::kDouble, sym::DOUBLE},        {flag::kString, sym::STRING},
    {flag::kExtern, sym::EXTERN},     {flag::kArray, sym::ARRAY},          {flag::kFixed, sym::FIXED},
    {flag::kBased, sym::BASED},       {flag::kTssString, sym::TSS_STRING}, {flag::kCommon, sym::COMMON},
    {flag::kFunction, sym::FUNCTION}, {flag::kDdName, sym::DD_NAME},       {flag::kBoolean, sym::BOOLEAN},
    {flag::kExtended, sym::EXT_SYM},  {flag::kTable, sym::TABLE},
};

// Names come out in the order of these rows. kCombined has two of them and so shows up as both
// COMBINED and ZUV_COMBINED.
constexpr std::pair<uint32_t, std::string_view> kStoredFlagNames[] = {
    {flag::kLong, "LONG"},
    {flag::kDouble, "DOUBLE"},
    {flag::kString, "STRING"},
    {flag::kExtended, "EXT_SYM"},
    {flag::kArray, "ARRAY"},
    {flag::kFixed, "FIXED"},
    {flag::kDdName, "DD_NAME"},
    {flag::kFunction, "FUNCTION"},
    {flag::kExtern, "EXTERN"},
    {flag::kBased, "BASED"},
    {flag::kCommon, "COMMON"},
    {flag::kCombined, "COMBINED"},
    {flag::kTssString, "TSS_STRING"},
    {flag::kTable, "ZUV_TABLE"},
    {flag::kFourByteSizes, "ZUV_FOUR_BYTE"},
    {flag::kTwoByteSizes, "ZUV_TWO_BYTE"},
    {flag::kBoolean, "ZUV_BOOLTYPE"},
    {flag::kKeyword, "ZUV_KEYWORD"},
    {flag::kCombined, "ZUV_COMBINED"},
    {flag::kConstant, "ZUV_CONSTANT"},
    {flag::kBoolExpr, "ZUV_BOOL"},
    {flag::kWhereUsed, "ZUV_WHERE_USED"},
    {flag::kRefArg, "ZUV_REF_ARG"},
    {flag::kIdentName, "ZUV_IDENT_NAME"},
    {flag::kGlobal, "ZUV_GLOBAL"},
    {flag::kDomain, "ZUV_DOMA"},
    {0x10000, "ZUV_USED_61"},
    {0x20000, "ZUV_DECLARED_61"},
    {0x1000000, "ZUV_OPTIONAL_61"},
    {0x2000000, "ZUV_REF_TO_DLL_61"},
};

// Control can come back from mir_fatal, so the failure value is still needed to stop the load.
LoadFailure report_damage(const oic_object& object, const std::string& what) {
    mir_fatal(mr_text(MR_OBJ_CURP), (object.name + ": " + what).c_str());
    return LoadFailure::kUnreadable;
}

LoadFailure report(const oic_object& object, const ReadFault& fault) {
    const char* const name = object.name.c_str();
    const auto number = static_cast<int>(fault.number);
    constexpr auto kLatest = static_cast<int>(object::Release::k72);
    switch (fault.kind) {
        // No message here: exec_start_object, for one, tells the user about this failure itself,
        // unless it must be quiet.
        case ReadFault::Kind::kNotAnObject: return LoadFailure::kNotAnObject;
        case ReadFault::Kind::kShortHeader: mir_fatal("Corrupted Object header %s\n", name); break;
        case ReadFault::Kind::kUnknownRelease:
            // Release numbers hold two digits, which the message shows apart: 61 becomes 6 and 1,
            // next to the latest release split the same way.
            mir_fatal(mr_text(MR_RELEASE), name, number / 10, number % 10, kLatest / 10, kLatest % 10);
            break;
        case ReadFault::Kind::kUnknownExtension:
            mir_fatal("Corrupted Extended Object header %s (version %d, expected %d)\n", name, number,
                      object::ExtendedHeader::kVersionWithTiv);
            break;
        default: return report_damage(object, fault.text);
    }
    return LoadFailure::kUnreadable;
}

// An empty result means success. The header extent fills nothing but file.header, while the other
// two are given the whole file to fill.
std::optional<ReadFault> decode(object::ObjectFile& file, std::string_view image, ObjectExtent extent) {
    if (extent == ObjectExtent::kHeader) return object::read_object_header(image, file.header);
    if (extent == ObjectExtent::kPrototypes) return object::read_prototypes(image, file);
    return object::read_object_file(image, file);
}

void print_object_header(const oic_object& object) {
    const object::Header& header = object.file.header;
    trace_print("\n");
    trace_print("---------------------------OBJECT HEADER--------------------------------\n");
    trace_print("Object\t= %s\n", object.name.c_str());
    trace_print("Pathname\t= %s\n", object.full_path.c_str());
    trace_print("Magic\t\t= %s\n", header.magic.c_str());
    trace_print("relno\t\t= %d\n", static_cast<int>(header.relno));
    trace_print("obj_revision\t= %d\n", header.obj_revision);
    // The octal form shows the low 16 bits only, the hexadecimal one the whole word: 0x1000F is
    // printed as 17 (0x1000f).
    trace_print("object_flags\t= %o (0x%0x)\n", header.object_flags & 0xFFFF, header.object_flags);
}

void print_idents(const object::ObjectFile& file) {
    trace_print("Idents:\n");
    for (const std::string& ident : file.idents) trace_print("\t\"%s\"\n", ident.c_str());
}

// Unused extension data is mentioned but does not make the load fail. That of the header goes to
// the log; that of a prototype or of one of its arguments becomes a warning to the user, one for
// each such declaration.
void note_ignored_data(const object::ObjectFile& file) {
    const object::ExtendedHeader& extension = file.header.extension;
    if (file.header.relno == object::Release::k72 && extension.version == 1 && extension.length != 0) {
        log_mesg("OBJECTHDR", 0, "Extended Object header with %d bytes ignored\n", extension.length);
    }
    const auto note = [](const object::Declaration& declaration) {
        if (!(declaration.flags & flag::kExtended)) return;
        tell_user(MessageKind::kWarning, "Extended Symbol with %zu bytes ignored\n", declaration.extension.size() + 1);
    };
    for (const object::Prototype& prototype : file.prototypes) {
        note(prototype);
        std::ranges::for_each(prototype.arguments, note);
    }
}

// The first size of a string is its length and the others are array bounds, so only the first is
// replaced: sizes {10, 3} and a domain length of 15 give {15, 3}. Symbols that are not strings
// stay as declared.
void adapt_to_domain(object::Symbol& symbol, const DomainInfo& domain) {
    if (!(symbol.flags & flag::kString)) return;
    if (domain.type == DomainInfo::Type::kMultibyteString && !is_latin1_locale()) symbol.flags |= flag::kTssString;
    if (!symbol.sizes.empty()) symbol.sizes.front() = domain.length;
}

/// Strings that were declared by a domain get the length that it has now.
bool adapt_to_dictionary(object::ObjectFile& file, Quiet quiet) {
    // Every domain is looked up before a symbol is touched, so a missing one leaves the symbols as
    // they were read. The entries keep the order of file.domains, because symbols refer to them by
    // number.
    std::vector<DomainInfo> domains;
    for (const std::string& name : file.domains) {
        // Without a database no domain is found: an object that names one fails to load, while one
        // that names none gets through.
        const std::optional<DomainInfo> domain = ports().database ? ports().database->find_domain(name) : std::nullopt;
        if (!domain) {
            if (quiet == Quiet::kNo) mir_fatal(mr_text(MR_UNK_PDOM), name.c_str());
            return false;
        }
        domains.push_back(*domain);
    }
    for (object::Symbol& symbol : file.symbols) {
        // Domain numbers count from 1, so 1 picks domains[0]. With 0, or a number past the end,
        // the symbol keeps its declared length.
        if (symbol.domain >= 1 && symbol.domain <= domains.size()) adapt_to_domain(symbol, domains[symbol.domain - 1]);
    }
    return true;
}

/// A release without function names still names its exports; the others go by their number.
void name_functions(object::ObjectFile& file) {
    for (const object::Prototype& prototype : file.prototypes) {
        // This index counts from 0, unlike the number in the made-up names below. A name that the
        // function already has wins over the prototype's.
        std::string& name = file.functions[prototype.function].name;
        if (name.empty()) name = prototype.name;
    }
    // Must follow the loop over the prototypes, or exported functions would get numbers instead of
    // their names. Named functions are counted too, so a nameless third function is always <3>.
    for (size_t number = 1; object::Function & function : file.functions) {
        if (function.name.empty()) function.name = formatted("<%zu>", number);
        ++number;
    }
}

// Entry n of doubles, builtins and subscript_counts belongs to entry n of the matching list in the
// file. The entries are appended, so an object may pass through here only once.
void prepare_to_run(oic_object& object) {
    object::ObjectFile& file = object.file;
    name_functions(file);
    for (const std::string& text : file.doubles) object.doubles.push_back(al_atof(text));
    for (const std::string& name : file.builtins) object.builtins.push_back(machine().builtins.find(name));
    for (const object::Symbol& symbol : file.symbols) {
        object.subscript_counts.push_back(static_cast<uint8_t>(symbol.subscript_count()));
    }
    for (uint32_t position = 0; position < file.code.size(); ++position) {
        // A byte that is not reached may equal one of these opcodes by chance, so the map decides
        // which positions count. The map has been through object::verify by now.
        if (object.map.depth[position] == object::CodeMap::kNotReached) continue;
        const auto opcode = static_cast<object::Opcode>(file.code[position]);
        if (opcode == object::Opcode::SWITCH_T) {
            object.switches.emplace(position, *object::decode_switch_table(file.code, position));
        } else if (opcode == object::Opcode::CAT_N) {
            object.concatenations.emplace(position, *object::decode_concatenation(file.code, position));
        }
    }
    // Stops a process whose call of exit has returned.
    file.code.push_back(static_cast<uint8_t>(object::Opcode::LAST));
}

}  // namespace

LoadFailure oic_read_object(oic_object& object, std::string_view image, LoadOptions options) {
    object::ObjectFile& file = object.file;
    if (const std::optional<ReadFault> fault = decode(file, image, options.extent)) return report(object, *fault);
    if (debug_on(dbg::kObjects)) print_object_header(object);
    note_ignored_data(file);
    // A partial read ends here: its layout, checksum and code have not been checked, and its
    // run-time tables stay empty.
    if (options.extent != ObjectExtent::kWhole) return LoadFailure::kNone;

    // Comes before the checksum, which is taken over the image with the help of the same header.
    if (const std::optional<std::string> fault = object::verify_layout(image, file.header)) {
        return report_damage(object, *fault);
    }
    if (const uint32_t sum = object::checksum_of(image, file.header); sum != file.header.checksum) {
        mir_fatal(mr_text(MR_COR_TOT), object.name.c_str(), sum, file.header.checksum);
        return LoadFailure::kUnreadable;
    }
    if (const std::optional<std::string> fault = object::verify(file, object.map)) return report_damage(object, *fault);
    // In quiet mode a missing domain gives the failure without a message.
    if (!adapt_to_dictionary(file, options.quiet)) return LoadFailure::kUnreadable;
    if (debug_on(dbg::kObjects)) print_idents(file);
    prepare_to_run(object);
    return LoadFailure::kNone;
}

uint32_t oic_convert_flags(uint32_t stored_flags) {
    uint32_t flags = 0;
    for (const auto& [stored, converted] : kFlagConversions) {
        if (stored_flags & stored) flags |= converted;
    }
    return flags;
}

// A word of 0, or one with unlisted bits only, gives an empty text; kLong with kArray gives
// LONG|ARRAY.
std::string oic_flag_names(uint32_t stored_flags) {
    std::vector<std::string_view> names;
    for (const auto& [bit, name] : kStoredFlagNames) {
        if (stored_flags & bit) names.push_back(name);
    }
    return join(names, "|");
}

}  // namespace tarv
