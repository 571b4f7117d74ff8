#include "object/codec.h"

#include <algorithm>

#include "object/records.h"

namespace tarv::object {
namespace {

constexpr std::string_view kMagicPrefix = "[_zuv_";
constexpr size_t kChecksumOffset = kHeaderSize - sizeof(uint32_t);

constexpr std::string_view kSectionNames[kSectionCount] = {
    "prototypes", "used DLL's", "object",         "compnr_check_1", "symtab",  "compnr_check_2", "funtab",
    "glob fun",   "strings",    "compnr_check_3", "doubles",        "domains", "idents",
};

std::string describe(Section section) {
    return "section '" + std::string(kSectionNames[static_cast<size_t>(section)]) + "'";
}

uint32_t byte_sum(std::string_view bytes) {
    uint32_t sum = 0;
    for (const char byte : bytes) sum += static_cast<uint8_t>(byte);
    return sum;
}

class ObjectWriter {
public:
    explicit ObjectWriter(const ObjectFile& object)
        : object_(object), header_(object.header), domain_users_(object.domains.size()) {}

    WriteResult write() && {
        out_.zeros(kHeaderSize);
        if (header_.relno == Release::k72) write_ext_header(out_, header_.extension);
        for (size_t index = 0; index < kSectionCount; ++index) write_section(static_cast<Section>(index));
        write_descriptions(out_, object_);
        write_object_header();
        if (!result_.faults.empty()) result_.image.clear();
        return std::move(result_);
    }

private:
    void write_section(Section section) {
        const size_t start = out_.position();
        const size_t count = write_contents(section);
        if (count > UINT16_MAX || out_.position() > UINT32_MAX) too_large(describe(section) + " is too large");
        header_.sections[static_cast<size_t>(section)] = {
            static_cast<uint32_t>(start), static_cast<uint32_t>(out_.position() - start), static_cast<uint16_t>(count)};
    }

    /// Returns the section's count.
    size_t write_contents(Section section) {
        switch (section) {
            case Section::kPrototypes: return write_prototypes();
            case Section::kUsedDlls: return write_texts(object_.used_dlls);
            case Section::kCode: return write_object_code();
            case Section::kCompnrCheck1: return write_compnr_check(0);
            case Section::kSymbols: return write_symtab();
            case Section::kCompnrCheck2: return write_compnr_check(1);
            case Section::kFunctions: return write_funtab();
            case Section::kBuiltins: return write_texts(object_.builtins);
            case Section::kStrings: return write_strings();
            case Section::kCompnrCheck3: return write_compnr_check(2);
            case Section::kDoubles: return write_texts(object_.doubles);
            case Section::kDomains: return write_domains();
            case Section::kIdents: return write_texts(object_.idents);
        }
        return 0;
    }

    size_t write_prototypes() {
        for (const Prototype& prototype : object_.prototypes) {
            if (!write_prototype(out_, header_, prototype)) {
                too_large("the prototype of '" + prototype.name + "' does not fit its record");
            }
        }
        return object_.prototypes.size();
    }

    size_t write_texts(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) out_.c_string(text);
        return texts.size();
    }

    size_t write_object_code() {
        result_.image.append(object_.code.begin(), object_.code.end());
        return 1;
    }

    size_t write_compnr_check(size_t which) {
        out_.write<uint32_t>(object_.compnr_checks[which]);
        return 1;
    }

    size_t write_symtab() {
        const size_t start = out_.position();
        header_.count_extern = 0;
        for (size_t number = 0; number < object_.symbols.size(); ++number) {
            const Symbol& symbol = object_.symbols[number];
            if (symbol.domain != 0) domain_users_.at(symbol.domain - 1).push_back(out_.position() - start);
            if (is_bound_on_load(stored_symbol_flags(symbol.flags))) ++header_.count_extern;
            if (!write_symbol(out_, header_, symbol)) {
                result_.faults.push_back({WriteFault::Kind::kIllegalSymbol, number, record_flags(symbol),
                                          "the 6.1 format cannot hold symbol '" + symbol.name + "'"});
            }
        }
        return object_.symbols.size();
    }

    size_t write_funtab() {
        for (const Function& function : object_.functions) write_function(out_, header_, function);
        return object_.functions.size();
    }

    size_t write_strings() {
        out_.bytes(object_.strings.bytes());
        return object_.strings.offsets().size();
    }

    size_t write_domains() {
        for (size_t index = 0; index < object_.domains.size(); ++index) {
            const std::vector<uint32_t>& users = domain_users_[index];
            out_.c_string(object_.domains[index]);
            out_.write<uint16_t>(users.size());
            for (auto offset = users.rbegin(); offset != users.rend(); ++offset) out_.write<uint32_t>(*offset);
        }
        out_.c_string("");
        return object_.domains.size();
    }

    void write_object_header() {
        header_.magic = header_.has(object_flag::kDll) ? kDllMagic : kObjectMagic;
        header_.bytesheader = kHeaderSize;
        std::string bytes;
        ByteWriter out(bytes);
        write_header(out, header_);
        result_.image.replace(0, bytes.size(), bytes);
        out_.patch<uint32_t>(kChecksumOffset, checksum_of(result_.image, header_));
    }

    void too_large(std::string text) { result_.faults.push_back({WriteFault::Kind::kTooLarge, 0, 0, std::move(text)}); }

    const ObjectFile& object_;
    Header header_;
    std::vector<std::vector<uint32_t>> domain_users_;  // for each domain, the offsets of its symbols
    WriteResult result_;
    ByteWriter out_{result_.image};
};

class ObjectReader {
public:
    ObjectReader(Image image, ObjectFile& object) : image_(image), object_(object), header_(object.header) {}

    /// Reads the header and the sections up to `last`.
    std::optional<ReadFault> read(Section last) {
        object_ = {};
        fault_ = read_object_header(image_, object_.header);
        for (size_t index = 0; index <= static_cast<size_t>(last) && !fault_; ++index) {
            read_section(static_cast<Section>(index));
        }
        return fault_;
    }

private:
    void read_section(Section section) {
        const SectionExtent& extent = header_.section(section);
        ByteReader file(image_);
        file.seek(extent.start);
        ByteReader in(file.bytes(extent.size));
        if (file.ok()) read_contents(section, in, extent.count);
        if (!fault_ && !(file.ok() && in.ok())) {
            fault_ = {ReadFault::Kind::kDamaged, 0, describe(section) + " is damaged"};
        }
    }

    void read_contents(Section section, ByteReader& in, size_t count) {
        const auto records = [&](auto read_record) {
            for (size_t index = 0; index < count && in.ok() && !fault_; ++index) read_record();
        };
        const auto texts = [&](std::vector<std::string>& list) { records([&] { list.emplace_back(in.c_string()); }); };

        switch (section) {
            case Section::kPrototypes:
                return records([&] { object_.prototypes.push_back(read_prototype(in, header_)); });
            case Section::kUsedDlls: return texts(object_.used_dlls);
            case Section::kCode: return object_.code.assign(in.rest().begin(), in.rest().end());
            case Section::kCompnrCheck1: return read_compnr_check(in, 0);
            case Section::kSymbols: return records([&] { add_symbol(in); });
            case Section::kCompnrCheck2: return read_compnr_check(in, 1);
            case Section::kFunctions:
                return records([&] { fault_ = read_function(in, header_, object_.functions.emplace_back()); });
            case Section::kBuiltins: return texts(object_.builtins);
            case Section::kStrings: return records([&] { add_string(in); });
            case Section::kCompnrCheck3: return read_compnr_check(in, 2);
            case Section::kDoubles: return texts(object_.doubles);
            case Section::kDomains: return records([&] { add_domain(in); });
            case Section::kIdents: return texts(object_.idents);
        }
    }

    void read_compnr_check(ByteReader& in, size_t which) { object_.compnr_checks[which] = in.read<uint32_t>(); }

    void add_symbol(ByteReader& in) {
        symbol_offsets_.push_back(in.position());
        object_.symbols.push_back(read_symbol(in, header_));
    }

    void add_string(ByteReader& in) {
        object_.strings.add(in.bytes(in.read<uint16_t>()));
        if (in.read<uint8_t>() != 0) in.fail();
    }

    void add_domain(ByteReader& in) {
        object_.domains.emplace_back(in.c_string());
        for (int left = in.read<uint16_t>(); left > 0 && in.ok(); --left) {
            const uint32_t offset = in.read<uint32_t>();
            const auto found = std::ranges::lower_bound(symbol_offsets_, offset);
            if (found == symbol_offsets_.end() || *found != offset) return in.fail();
            object_.symbols[found - symbol_offsets_.begin()].domain = object_.domains.size();
        }
    }

    Image image_;
    ObjectFile& object_;
    const Header& header_;
    std::vector<uint32_t> symbol_offsets_;
    std::optional<ReadFault> fault_;
};

}  // namespace

std::optional<ReadFault> read_object_header(Image image, Header& header) {
    using enum ReadFault::Kind;
    ByteReader in(image);
    header = read_header(in);
    header.checksum = in.read<uint32_t>();
    if (!in.ok()) return ReadFault{kShortHeader, 0, "the header is cut short"};
    if (!header.magic.starts_with(kMagicPrefix)) return ReadFault{kNotAnObject, 0, "not a compiled object"};
    if (header.relno == Release::k61) return std::nullopt;

    if (header.relno != Release::k72) {
        const auto relno = static_cast<uint32_t>(header.relno);
        return ReadFault{kUnknownRelease, relno, "unknown release " + std::to_string(relno)};
    }
    header.extension = read_ext_header(in);
    if (!in.ok()) return ReadFault{kShortHeader, 0, "the extended header is cut short"};
    if (const uint32_t version = header.extension.version; version > ExtendedHeader::kVersionWithTiv) {
        return ReadFault{kUnknownExtension, version, "unknown extended header " + std::to_string(version)};
    }
    return std::nullopt;
}

std::optional<ReadFault> read_prototypes(Image image, ObjectFile& object) {
    return ObjectReader(image, object).read(Section::kPrototypes);
}

std::optional<ReadFault> read_object_file(Image image, ObjectFile& object) {
    if (auto fault = ObjectReader(image, object).read(Section::kIdents)) return fault;
    // The descriptions are outside the checksum and only for reading: an object is good without them.
    const SectionExtent& last = object.header.section(Section::kIdents);
    ByteReader in(image.substr(size_t{last.start} + last.size));
    read_descriptions(in, object);
    return std::nullopt;
}

std::optional<std::string> read_object_image(const ImageSource& read) {
    constexpr size_t kLongestExtendedHeader = 12;
    constexpr uint64_t kLengthField = sizeof(uint32_t);
    std::string image;
    const auto read_up_to = [&](uint64_t size) { return size <= image.size() || read(image, size - image.size()); };
    if (!read_up_to(kHeaderSize + kLongestExtendedHeader)) return std::nullopt;
    Header header;
    if (read_object_header(image, header)) return image;

    uint64_t end = 0;
    for (const SectionExtent& section : header.sections) end = std::max(end, uint64_t{section.start} + section.size);
    if (!read_up_to(end + kLengthField)) return std::nullopt;
    if (image.size() < end + kLengthField) return image;
    ByteReader length(std::string_view(image).substr(end, kLengthField));
    if (!read_up_to(end + kLengthField + length.read<uint32_t>() + 1)) return std::nullopt;
    return image;
}

bool is_proper_format(const Header& header) {
    return (header.magic == kObjectMagic || header.magic == kDllMagic) && header.bytesheader == kHeaderSize;
}

uint32_t checksum_of(Image image, const Header& header) {
    uint32_t sum = byte_sum(image.substr(0, kChecksumOffset));
    for (const SectionExtent& section : header.sections) {
        if (section.start < image.size()) sum += byte_sum(image.substr(section.start, section.size));
    }
    return sum;
}

bool repair_checksum(std::string& image) {
    Header header;
    if (read_object_header(image, header)) return false;
    ByteWriter(image).patch<uint32_t>(kChecksumOffset, checksum_of(image, header));
    return true;
}

WriteResult write_object_file(const ObjectFile& object) {
    return ObjectWriter(object).write();
}

}  // namespace tarv::object
