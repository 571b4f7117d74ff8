/*
 * Converts headers, prototypes, symbols, function entries and descriptions between their in-memory
 * form and the byte records of an object. A writer and its reader make the same choices from the
 * header and the flag word, such as whether a name or a size follows, so a change to one needs the
 * same change in the other. Release 7.2 stores a symbol's flag word whole, other releases a
 * one-byte index into b_flags(). Readers mostly report trouble by failing the ByteReader, whereas
 * writers return false when a value has no place in the format.
 */
#include "object/records.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace tarv::object {
namespace {

constexpr size_t kMagicSize = 12;
// These bits have the same values as kKeyword and kCombined. In a symbol's record they are read as
// widths, which is why read_symbol takes them out again.
constexpr uint32_t kSizeBits = flag::kTwoByteSizes | flag::kFourByteSizes;

// A 6.1 prototype keeps its state words in the flag word.
constexpr uint32_t kUsed61 = 0x10000;
// The same bit as flag::kExtended, so the state words must leave the flag word before its flags
// are tested.
constexpr uint32_t kDeclared61 = 0x20000;
constexpr uint32_t kOptional61 = 0x1000000;
constexpr uint32_t kRefToDll61 = 0x2000000;

uint32_t pack_state_words(uint32_t flags, const StateWords& state) {
    return flags | (state.declared ? kDeclared61 : 0) | (state.optional ? kOptional61 : 0) |
           (state.ref_to_dll ? kRefToDll61 : 0);
}

uint32_t unpack_state_words(uint32_t flags, StateWords& state) {
    state.used = flags & kUsed61;
    state.declared = flags & kDeclared61;
    state.optional = flags & kOptional61;
    state.ref_to_dll = flags & kRefToDll61;
    return flags & ~(kUsed61 | kDeclared61 | kOptional61 | kRefToDll61);
}

/// A text behind a length that counts its NUL.
template <class Length>
bool write_counted(ByteWriter& out, std::string_view text) {
    // The NUL is counted, so "abc" gets the length 4 and the longest text for a 16-bit length is
    // 65534 bytes. A longer text is still written, behind a length that has wrapped, so after a
    // false result the output must not be used.
    out.write<Length>(text.size() + 1);
    out.c_string(text);
    return text.size() < std::numeric_limits<Length>::max();
}

template <class Length>
std::string read_counted(ByteReader& in) {
    return std::string(in.padded_string(in.read<Length>()));
}

/// What a function and its arguments have in common: the domain and the flag word.
bool write_type(ByteWriter& out, const Header& header, const Declaration& declaration) {
    bool fits = true;
    // No domain is a bare length of 0, without the NUL that a counted text would bring.
    if (declaration.domain.empty()) {
        out.write<uint16_t>(0);
    } else {
        fits = write_counted<uint16_t>(out, declaration.domain);
    }
    // A boolean is stored as a long as well, as stored_symbol_flags does for symbols.
    const uint32_t flags = declaration.flags | ((declaration.flags & flag::kBoolean) ? flag::kLong : 0);
    if (header.relno == Release::k61) {
        out.write<uint32_t>(pack_state_words(flags, declaration.state));
        return fits;
    }
    out.write<uint32_t>(flags);
    // Reached only when the release is not 6.1, whose records hold state words instead and end
    // with the flag word.
    if (flags & flag::kExtended) write_counted<uint32_t>(out, declaration.extension);
    return fits;
}

void read_type(ByteReader& in, const Header& header, Declaration& declaration) {
    declaration.domain = read_counted<uint16_t>(in);
    declaration.flags = in.read<uint32_t>();
    // This has to come before the test of kExtended: a declared 6.1 prototype has that very bit
    // set, and would otherwise be read as if an extension followed.
    if (header.relno == Release::k61) declaration.flags = unpack_state_words(declaration.flags, declaration.state);
    if (declaration.flags & flag::kExtended) declaration.extension = read_counted<uint32_t>(in);
}

// Writer and reader both ask this, so the level takes up two bytes in a record exactly when the
// flag is set and the header has a nonzero object revision.
bool has_where_used_level(const Header& header, const Argument& argument) {
    return (argument.flags & flag::kWhereUsed) && header.obj_revision != 0;
}

bool write_argument(ByteWriter& out, const Header& header, const Argument& argument) {
    // A name that is too long keeps the type from being written, but the rest still goes out. The
    // record is then out of shape, and write_prototype passes the false on.
    const bool fits = write_counted<uint16_t>(out, argument.name) && write_type(out, header, argument);
    out.write<uint16_t>(0);  // reserved
    if (has_where_used_level(header, argument)) out.write<uint16_t>(argument.where_used);
    out.write<uint8_t>(argument.sizes.size());
    for (const uint32_t size : argument.sizes) out.write<uint32_t>(size);
    return fits;
}

Argument read_argument(ByteReader& in, const Header& header) {
    Argument argument;
    argument.name = read_counted<uint16_t>(in);
    read_type(in, header, argument);
    // The field is read as a length and that many bytes are skipped. The writer puts 0 there,
    // which skips nothing.
    in.skip(in.read<uint16_t>());  // reserved
    if (has_where_used_level(header, argument)) {
        argument.where_used = in.read<uint16_t>();
    } else {
        // Without a stored level the flag goes too, so that the argument does not claim a level
        // that its record did not hold.
        argument.flags &= ~flag::kWhereUsed;
    }
    for (int left = in.read<uint8_t>(); left > 0; --left) {
        const uint32_t size = in.read<uint32_t>();
        // Sizes past kMaxDimensions are read but dropped, because the next argument starts only
        // behind the last of them.
        if (argument.sizes.size() < kMaxDimensions) argument.sizes.push_back(size);
    }
    return argument;
}

// An open-ended function has records for its required arguments only. With a minimum of 1 and a
// maximum of 3 there are three records; with a minimum of 2 and kOpenEnded there are two.
size_t argument_records(const Prototype& prototype) {
    return prototype.max_arguments == Prototype::kOpenEnded ? prototype.min_arguments : prototype.max_arguments;
}

bool write_flags(ByteWriter& out, const Header& header, uint32_t flags) {
    if (header.relno == Release::k72) {
        out.write<uint32_t>(flags);
        return true;
    }
    // The index is looked up before anything is written, so flags that are not in the table leave
    // the output as it was.
    const auto index = b_flags_index(flags);
    if (index) out.write<uint8_t>(*index);
    return index.has_value();
}

uint32_t read_flags(ByteReader& in, const Header& header) {
    if (header.relno == Release::k72) return in.read<uint32_t>();
    const uint8_t index = in.read<uint8_t>();
    // An index past the table fails the reader, and the test of ok() below then yields 0 instead
    // of looking it up.
    if (index >= b_flags().size()) in.fail();
    return in.ok() ? b_flags()[index] : 0;
}

void write_size(ByteWriter& out, uint32_t flags, uint32_t size) {
    // A size of 300 under kTwoByteSizes takes two bytes. If neither bit is set, or both are, a
    // size takes one byte; read_size decides in the same way.
    switch (flags & kSizeBits) {
        case flag::kTwoByteSizes: return out.write<uint16_t>(size);
        case flag::kFourByteSizes: return out.write<uint32_t>(size);
        default: return out.write<uint8_t>(size);
    }
}

uint32_t read_size(ByteReader& in, uint32_t flags) {
    switch (flags & kSizeBits) {
        case flag::kTwoByteSizes: return in.read<uint16_t>();
        case flag::kFourByteSizes: return in.read<uint32_t>();
        default: return in.read<uint8_t>();
    }
}

// A kDdName symbol has no sizes in its record, even if it is a string or an array.
bool has_sizes(uint32_t flags) {
    return (flags & (flag::kArray | flag::kString)) && !(flags & flag::kDdName);
}

/// A record has the innermost size first, which for strings is the length. The change of order is its own inverse.
std::vector<uint32_t> reorder_sizes(std::vector<uint32_t> sizes, uint32_t flags) {
    const bool has_length = (flags & flag::kString) && !sizes.empty();
    // A string's length stays in front and only the dimensions behind it turn round: {10, 2, 3}
    // becomes {10, 3, 2}, while a long array's {2, 3} becomes {3, 2}. An empty list has no length
    // to step over, hence the test above.
    std::reverse(sizes.begin() + (has_length ? 1 : 0), sizes.end());
    return sizes;
}

bool has_symbol_name(const Header& header, uint32_t flags) {
    return (flags & flag::kExtern) || header.has(object_flag::kDebug);
}

// Depends on function.external, so read_function has to set that before it asks.
bool has_function_name(const Header& header, const Function& function) {
    return header.relno == Release::k72 || function.external || header.has(object_flag::kDebug | object_flag::kProfile);
}

}  // namespace

void write_header(ByteWriter& out, const Header& header) {
    out.padded_string(header.magic, kMagicSize);
    // The order of this list is the order in the file and has to match read_header. Nine 32-bit
    // words follow the 12 bytes of magic.
    for (const uint32_t field :
         {static_cast<uint32_t>(header.relno), header.bytesheader, header.startdate, header.enddate, header.options,
          header.object_flags, header.count_extern, header.obj_revision, header.fsm}) {
        out.write<uint32_t>(field);
    }
    for (const SectionExtent& section : header.sections) {
        out.write<uint32_t>(section.start);
        out.write<uint32_t>(section.size);
        out.write<uint16_t>(section.count);
    }
}

Header read_header(ByteReader& in) {
    Header header;
    header.magic = in.padded_string(kMagicSize);
    header.relno = static_cast<Release>(in.read<uint32_t>());
    for (uint32_t* field : {&header.bytesheader, &header.startdate, &header.enddate, &header.options,
                            &header.object_flags, &header.count_extern, &header.obj_revision, &header.fsm}) {
        *field = in.read<uint32_t>();
    }
    for (SectionExtent& section : header.sections) {
        // The braces guarantee evaluation from left to right, so the three reads take start, size
        // and count in file order. Function arguments would give no such guarantee.
        section = {in.read<uint32_t>(), in.read<uint32_t>(), in.read<uint16_t>()};
    }
    return header;
}

void write_ext_header(ByteWriter& out, const ExtendedHeader& extension) {
    const bool has_tiv = extension.version == ExtendedHeader::kVersionWithTiv;
    out.write<uint32_t>(extension.version);
    // The length follows from the version; extension.length is not consulted.
    out.write<uint32_t>(has_tiv ? sizeof extension.tiv : 0);
    if (has_tiv) out.write<uint32_t>(extension.tiv);
}

ExtendedHeader read_ext_header(ByteReader& in) {
    // The length is kept as read, since verify_layout uses it to work out where the first section
    // must start.
    ExtendedHeader extension{.version = in.read<uint32_t>(), .length = in.read<uint32_t>()};
    if (extension.version == ExtendedHeader::kVersionWithTiv) extension.tiv = in.read<uint32_t>();
    return extension;
}

bool write_prototype(ByteWriter& out, const Header& header, const Prototype& prototype) {
    // Checked before any output. The later failures come when part of the record is already
    // written, so a caller has to discard the output after a false result.
    if (prototype.arguments.size() != argument_records(prototype)) return false;
    if (!write_counted<uint16_t>(out, prototype.name)) return false;
    out.write<uint16_t>(prototype.function);
    if (!write_type(out, header, prototype)) return false;
    out.write<uint8_t>(prototype.min_arguments);
    out.write<uint8_t>(prototype.max_arguments);
    return std::ranges::all_of(prototype.arguments,
                               [&](const Argument& argument) { return write_argument(out, header, argument); });
}

Prototype read_prototype(ByteReader& in, const Header& header) {
    Prototype prototype;
    prototype.name = read_counted<uint16_t>(in);
    prototype.function = in.read<uint16_t>();
    read_type(in, header, prototype);
    prototype.min_arguments = in.read<uint8_t>();
    prototype.max_arguments = in.read<uint8_t>();
    // The test of ok() ends the loop at the first broken argument, instead of filling the list up
    // to the announced count with empty ones.
    while (in.ok() && prototype.arguments.size() < argument_records(prototype)) {
        prototype.arguments.push_back(read_argument(in, header));
    }
    return prototype;
}

uint32_t record_flags(const Symbol& symbol) {
    const uint32_t flags = stored_symbol_flags(symbol.flags);
    if (!has_sizes(flags)) return flags;
    // The largest size sets the width for all of them: 255 fits one byte, 256 needs two and 65536
    // needs four. A symbol with a domain gets at least two bytes, even for a length of 10.
    const uint32_t largest = symbol.sizes.empty() ? 0 : std::ranges::max(symbol.sizes);
    if (largest > UINT16_MAX) return flags | flag::kFourByteSizes;
    // A domain's length may have grown by the time the object is loaded.
    if (largest > UINT8_MAX || symbol.domain != 0) return flags | flag::kTwoByteSizes;
    return flags;
}

bool write_symbol(ByteWriter& out, const Header& header, const Symbol& symbol) {
    const uint32_t flags = record_flags(symbol);
    if (!write_flags(out, header, flags)) return false;
    if (flags & flag::kExtended) {
        write_counted<uint32_t>(out, symbol.extension);
    } else if (has_sizes(flags) && (flags & flag::kArray)) {
        // The count includes a string's length, so a string array with two dimensions has the
        // count 3. A plain string has no count, just its one size.
        out.write<uint8_t>(symbol.sizes.size());
        for (const uint32_t size : reorder_sizes(symbol.sizes, flags)) write_size(out, flags, size);
    } else if (has_sizes(flags)) {
        write_size(out, flags, symbol.sizes.empty() ? 0 : symbol.sizes.front());
    }
    if (has_symbol_name(header, flags)) out.c_string(symbol.name);
    return true;
}

Symbol read_symbol(ByteReader& in, const Header& header) {
    Symbol symbol;
    const uint32_t flags = read_flags(in, header);
    // The width bits are dropped from the symbol but still steer read_size below, through the
    // local copy. record_flags derives them anew from the sizes when the symbol is written.
    symbol.flags = flags & ~kSizeBits;
    if (flags & flag::kExtended) {
        symbol.extension = read_counted<uint32_t>(in);
    } else if (has_sizes(flags)) {
        symbol.sizes.resize((flags & flag::kArray) ? in.read<uint8_t>() : 1);
        for (uint32_t& size : symbol.sizes) size = read_size(in, flags);
        symbol.sizes = reorder_sizes(std::move(symbol.sizes), flags);
    }
    if (has_symbol_name(header, flags)) symbol.name = in.c_string();
    return symbol;
}

void write_function(ByteWriter& out, const Header& header, const Function& function) {
    const uint32_t flags = flag::kFunction | (function.external ? flag::kExtern : 0);
    // The number behind the flags has three meanings: the length of the extension, the DLL number
    // of an external function, or the code offset of one in this object.
    if (function.extension) {
        write_flags(out, header, flags | flag::kExtended);
        out.write<uint32_t>(function.extension->size());
        out.bytes(*function.extension);
    } else {
        write_flags(out, header, flags);
        out.write<uint32_t>(function.external ? function.dll : function.offset);
    }
    if (has_function_name(header, function)) out.c_string(function.name);
}

std::optional<ReadFault> read_function(ByteReader& in, const Header& header, Function& function) {
    const uint32_t flags = read_flags(in, header);
    const uint32_t number = in.read<uint32_t>();
    function.external = flags & flag::kExtern;
    if (flags & flag::kExtended) {
        // The number is the length of the data that follows; the entry is kept, so that the later ones keep theirs.
        function.extension = std::string(in.bytes(number));
    } else if (!(flags & flag::kFunction)) {
        in.fail();
    } else if (!function.external) {
        function.offset = number;
    } else if (number <= header.section(Section::kUsedDlls).count) {
        function.dll = number;
    } else {
        return ReadFault{ReadFault::Kind::kUnknownDll, number, "unknown DLL number " + std::to_string(number)};
    }
    if (has_function_name(header, function)) function.name = in.c_string();
    return std::nullopt;
}

void write_descriptions(ByteWriter& out, const ObjectFile& object) {
    const size_t length_field = out.position();
    // A placeholder, patched at the end once the size is known. The length covers what follows
    // this field, not the field itself.
    out.write<uint32_t>(0);
    const size_t start = out.position();
    out.write<uint16_t>(
        std::ranges::count_if(object.prototypes, [](const Prototype& p) { return p.description.has_value(); }));
    // An empty usage text is written with the length 1 for its NUL, which leaves 0 free to mean
    // that there is none.
    if (object.usage) {
        write_counted<uint32_t>(out, *object.usage);
    } else {
        out.write<uint32_t>(0);
    }
    for (const Prototype& prototype : object.prototypes) {
        if (!prototype.description) continue;
        // The length covers the text and its NUL but not the function number between them: "abc"
        // gives 4, the number, then four bytes.
        out.write<uint32_t>(prototype.description->size() + 1);
        out.write<uint16_t>(prototype.function);
        out.c_string(*prototype.description);
    }
    out.patch<uint32_t>(length_field, out.position() - start);
}

void read_descriptions(ByteReader& in, ObjectFile& object) {
    // A reader of its own confines the texts to the block, so a wrong length inside it cannot run
    // on into the bytes behind.
    ByteReader block(in.bytes(in.read<uint32_t>()));
    const int count = block.read<uint16_t>();
    if (const uint32_t length = block.read<uint32_t>(); length != 0) object.usage = block.padded_string(length);

    std::unordered_map<uint16_t, Prototype*> by_number;
    // If prototypes share a function number, the last one takes the text. A number without a
    // prototype is passed over, which lets verify_layout check the block against an empty object.
    for (Prototype& prototype : object.prototypes) by_number[prototype.function] = &prototype;
    for (int i = 0; i < count; ++i) {
        const uint32_t length = block.read<uint32_t>();
        const auto described = by_number.find(block.read<uint16_t>());
        const std::string_view text = block.padded_string(length);
        // Tested before the text is stored, so a broken entry changes no prototype.
        if (!block.ok()) break;
        if (described != by_number.end()) described->second->description = text;
    }
    // A writer fills the block exactly.
    if (!block.ok() || !block.rest().empty()) in.fail();
}

}  // namespace tarv::object
