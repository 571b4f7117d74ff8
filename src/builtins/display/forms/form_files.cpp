/*
 * Decodes classic forms, menus and form dumps from bytes already in memory into structures, and
 * also loads those bytes by component name. The readers take one forward pass with a ByteReader,
 * so each block must be consumed in file order before the next can be found; only sectioned dumps
 * go back, through offsets noted on the way. Failure travels as a value: inner helpers return an
 * optional fault text, and the outer readers wrap it with the file's name into a FormFileError.
 * Classic forms, menus and the oldest dump kind share the header, description, screen text and
 * item readers, while later dumps have a section table instead.
 */
#include "builtins/display/forms/form_files.h"

#include <cerrno>

#include <cstdio>
#include "env/streams/stream.h"

namespace tarv::builtins {
namespace {

// The largest value, 65535, prints as 177777, so six digits and the terminator fit the eight
// bytes.
std::string octal(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%o", value);
    return text;
}

// Used when the leading number is not one the reader accepts. Unlike damaged(), it also sets the
// second member of the error to true.
FormFileError wrong_special(uint16_t special, std::string_view name) {
    return {"special " + octal(special) + " of (" + std::string(name) + ") incorrect", true};
}

FormFileError damaged(std::string_view name, std::string_view what) {
    return {"Error:Damaged form file '" + std::string(name) + "' (" + std::string(what) + ")"};
}

/// Reads the header after the special.
FormFileHeader read_header(ByteReader& in, uint16_t special, int32_t variant) {
    // Nothing is checked in here; callers test ok() once afterwards, before they use any of the
    // lengths.
    FormFileHeader header;
    header.special = special;
    // Rows and columns are stored less one: a stored 23 means 24 rows.
    header.rows = in.read<uint16_t>() + 1;
    header.columns = in.read<uint16_t>() + 1;
    header.description_length = in.read<uint16_t>();
    header.extra_length = in.read<uint16_t>();
    header.data_length = in.read<uint16_t>();
    header.definition_length = in.read<uint16_t>();
    header.field_count = in.read<uint16_t>();
    // All positions are read whichever variant is wanted, because the description starts only
    // after the last of them.
    for (Position& position : header.positions) {
        position.row = in.read<uint16_t>();
        position.column = in.read<uint16_t>();
    }
    header.position = header.positions[position_variant(variant)];
    return header;
}

/// The description block, decoded into `record`; an error text when it does not fit or does not decode.
std::optional<std::string> read_description(ByteReader& in, size_t length, UnpackedRecord& record) {
    // Tested before the block is taken, so an overlong length is reported as such and not as a cut
    // file.
    if (length > kMaxDescriptionBytes) return "description longer than 512 bytes";
    const std::string_view block = in.bytes(length);
    if (!in.ok()) return "cut short in the description";
    // The record is decoded through a reader of its own, so decoding is confined to the block and
    // the outer reader stays just behind it, however much of the block the record uses.
    ByteReader packed(block);
    if (!frm_record_unpack(record, packed)) return "description does not hold its record";
    return std::nullopt;
}

/// Screen text records up to the one of length 0.
bool read_screen_texts(ByteReader& in, std::vector<ScreenText>* texts) {
    for (;;) {
        ScreenText text;
        // Column comes before row here, the reverse of header positions and items.
        text.column = in.read<uint8_t>();
        text.row = in.read<uint8_t>();
        text.attribute = in.read<uint8_t>();
        const uint8_t length = in.read<uint8_t>();
        if (!in.ok()) return false;
        // The closing entry still has its full four bytes, all consumed by now, so the reader
        // stands on whatever follows the texts.
        if (length == 0) return true;
        text.text = in.bytes(length);
        if (!in.ok()) return false;
        // With a null list the texts are only walked over, which is still necessary to find where
        // the items begin.
        if (texts) texts->push_back(std::move(text));
    }
}

/// The 8-byte items to the end of the file. Fields and the choice item carry a record of their length; in classic
/// forms header items carry none, and the items of other kinds are skipped with their length.
std::optional<std::string> read_items(ByteReader& in, bool classic, uint16_t field_count,
                                      std::vector<FormItem>& items) {
    size_t fields = 0;
    // No count or end mark closes the items, so bytes left over at the end of the file are taken
    // as another item and usually end in a fault.
    while (!in.at_end()) {
        FormItem item;
        item.row = in.read<uint16_t>();
        item.column = in.read<uint16_t>();
        item.length = in.read<uint16_t>();
        item.width = in.read<uint8_t>();
        item.kind = in.read<uint8_t>();
        if (!in.ok()) return "cut short in an item";
        if (item.kind == kFieldItem || item.kind == kChoiceItem) {
            if (item.length > kClassicFieldRecordBytes) return "field record longer than 1016 bytes";
            // The order of the test matters: the choice item never reaches the increment and so
            // does not count. With 3 fields announced, the fourth makes 4 > 3 and is refused
            // before it is stored.
            if (item.kind == kFieldItem && ++fields > field_count) return "more fields than the header announces";
            item.record = in.bytes(item.length);
            if (!in.ok()) return "cut short in a field record";
            items.push_back(std::move(item));
        } else if (classic && is_header_item(item.kind)) {
            // The item's length is deliberately not consumed: the next item follows directly after
            // these 8 bytes. Skipping here would put every later item out of step.
            items.push_back(std::move(item));
        } else {
            in.skip(item.length);
            if (!in.ok()) return "cut short in an item";
        }
    }
    // Together with the check in the loop this makes the number of field items exactly the
    // announced one.
    if (fields < field_count) return "fewer fields than the header announces";
    return std::nullopt;
}

/// Checks the special of a classic form or menu and reads the header and description.
template <class File>
std::variant<File, FormFileError> read_form_or_menu(ByteReader& in, std::string_view name, int32_t variant,
                                                    uint16_t expected) {
    // The special is tested before anything else is read, so a file of another type is reported as
    // a wrong special and not as damage.
    const uint16_t special = in.read<uint16_t>();
    if (!in.ok()) return damaged(name, "cut short in the header");
    if (special != expected) return wrong_special(special, name);
    File file;
    file.header = read_header(in, special, variant);
    if (!in.ok()) return damaged(name, "cut short in the header");
    if (auto fault = read_description(in, file.header.description_length, file.description))
        return damaged(name, *fault);
    return file;
}

// Handles dumps of kind 0, with the special already consumed by the caller. Only the header,
// description and items are kept; the blocks and screen texts between them are passed over to
// reach the items.
std::variant<FormDumpFile, FormFileError> read_dump_v0(ByteReader& in, uint16_t special, std::string_view name,
                                                       int32_t variant) {
    DumpFileV0 file;
    file.header = read_header(in, special, variant);
    if (!in.ok()) return damaged(name, "cut short in the header");
    if (auto fault = read_description(in, file.header.description_length, file.description))
        return damaged(name, *fault);
    in.skip(file.header.data_length);
    in.skip(file.header.definition_length);
    in.skip(file.header.extra_length);
    if (!in.ok()) return damaged(name, "cut short in a block");
    if (!read_screen_texts(in, nullptr)) return damaged(name, "cut short in the screen texts");
    // Not classic: header items are skipped together with their length here, so the result holds
    // just fields and choice items.
    if (auto fault = read_items(in, false, file.header.field_count, file.items)) return damaged(name, *fault);
    return FormDumpFile(std::move(file));
}

// Needs both the whole file and a reader on it that stands just after the special, since section
// offsets are positions of that reader and are later used as indexes into the bytes.
std::variant<FormDumpFile, FormFileError> read_sectioned_dump(std::string_view bytes, ByteReader& in, uint16_t special,
                                                              int32_t kind, std::string_view name) {
    SectionedDumpFile file;
    file.kind = kind;
    file.description = UnpackedRecord(form_header_layout(kind));
    file.special = special;
    const uint16_t count = in.read<uint16_t>();
    const uint16_t entry_size = in.read<uint16_t>();
    file.dump_word = in.read<uint16_t>();
    if (!in.ok()) return damaged(name, "cut short in the header");
    // An entry uses 4 + 2 + 2 + 4 = 12 bytes. Longer entries are accepted and their remaining
    // bytes ignored, as each entry is cut out at its full size first.
    if (entry_size < kMinSectionEntryBytes) return damaged(name, "section entries shorter than 12 bytes");
    for (uint16_t i = 0; i < count; ++i) {
        ByteReader entry(in.bytes(entry_size));
        if (!in.ok()) return damaged(name, "cut short in the section table");
        DumpSection section;
        section.tag = entry.bytes(4);
        section.a = entry.read<uint16_t>();
        section.b = entry.read<uint16_t>();
        section.size = entry.read<uint32_t>();
        file.sections.push_back(std::move(section));
    }
    // The table holds sizes but no offsets: the bodies follow it back to back in table order. With
    // two entries of 12 bytes the first body starts at 8 + 24 = 32, and if it has 100 bytes the
    // second starts at 132. Skipping each body also proves that it lies within the file, which the
    // substr calls below rely on.
    for (DumpSection& section : file.sections) {
        section.offset = in.position();
        in.skip(section.size);
        if (!in.ok()) return damaged(name, "cut short in section " + section.tag);
    }
    // These point into file.sections, so the vector must not change while they are in use. Of
    // several sections with one tag the first counts; only the form section is required.
    const DumpSection* form = nullptr;
    const DumpSection* fields = nullptr;
    const DumpSection* domains = nullptr;
    for (const DumpSection& section : file.sections) {
        if (section.tag == "form" && !form) form = &section;
        if (section.tag == "flds" && !fields) fields = &section;
        if (section.tag == "doma" && !domains) domains = &section;
    }
    if (!form) return FormFileError{"Error:No form section in formdump '" + std::string(name) + "'"};
    // Must come before the subtraction below, which is unsigned and would wrap to a huge length.
    if (form->size < kDumpSectionHeaderBytes) return damaged(name, "form section shorter than its head");
    {
        ByteReader section(bytes.substr(form->offset + kDumpSectionHeaderBytes, form->size - kDumpSectionHeaderBytes));
        if (auto fault = read_description(section, section.remaining(), file.description)) return damaged(name, *fault);
    }
    if (fields) {
        // The number of records comes from the section's table entry, not from its body. Each
        // record has a 16-bit length before it and is stored still packed.
        file.field_count = fields->a;
        ByteReader section(bytes.substr(fields->offset, fields->size));
        for (uint16_t i = 0; i < file.field_count; ++i) {
            const uint16_t length = section.read<uint16_t>();
            if (length > kFieldRecordBuffer) return damaged(name, "field record longer than 1024 bytes");
            std::string record(section.bytes(length));
            if (!section.ok()) return damaged(name, "cut short in the fields");
            file.field_records.push_back(std::move(record));
        }
    }
    // The domains are kept as raw bytes, and only when the table entry's first number is not zero.
    if (domains && domains->a != 0) file.domain_block = std::string(bytes.substr(domains->offset, domains->size));
    return FormDumpFile(std::move(file));
}

}  // namespace

// For classic files this decides how read_items goes on after the item head, so adding a kind
// changes how the bytes after such an item are read.
bool is_header_item(uint8_t kind) {
    return kind == 'C' || kind == 'U' || kind == 'D' || kind == 'S' || kind == 'P' || kind == 'Y';
}

// The bounds are tested in ascending order, each relying on the one before. There is no upper
// limit: anything above kLastDumpKind3 is kind 4.
std::optional<int32_t> form_dump_kind(uint16_t special) {
    if (special < kClassicFormSpecial) return std::nullopt;
    if (special <= kLastDumpKind0) return 0;
    if (special <= kLastDumpKind3) return 3;
    return 4;
}

// Kinds other than 0, 3 and 4, which form_dump_kind never returns, get the default layout.
RecordLayout form_header_layout(int32_t kind) {
    switch (kind) {
        case 0: return RecordLayout::kFormHeader18;
        case 3: return RecordLayout::kShortFormHeader;
        case 4: return RecordLayout::kSecondShortFormHeader;
        default: return RecordLayout::kFormHeader16;
    }
}

RecordLayout field_layout(int32_t kind) {
    switch (kind) {
        case 0: return RecordLayout::kField58;
        case 3: return RecordLayout::kField78;
        case 4: return RecordLayout::kField80;
        default: return RecordLayout::kField55;
    }
}

// A negative or too large variant falls back to position 0, so the result is always a valid index
// into the header's positions.
size_t position_variant(int32_t variant) {
    return variant >= 0 && variant < static_cast<int32_t>(kPositionVariants) ? static_cast<size_t>(variant) : 0;
}

std::variant<ClassicFormFile, FormFileError> read_classic_form(std::string_view bytes, std::string_view name,
                                                               int32_t variant) {
    ByteReader in(bytes);
    auto read = read_form_or_menu<ClassicFormFile>(in, name, variant, kClassicFormSpecial);
    // Points into `read`, so filling the file through it fills the value returned at the end; on
    // failure `read` already holds the error.
    auto* file = std::get_if<ClassicFormFile>(&read);
    if (!file) return read;
    file->option_codes = in.bytes(file->header.data_length);
    file->option_text = in.bytes(file->header.definition_length);
    if (!in.ok()) return damaged(name, "cut short in a block");
    if (!read_screen_texts(in, &file->background)) return damaged(name, "cut short in the screen texts");
    if (auto fault = read_items(in, true, file->header.field_count, file->items)) return damaged(name, *fault);
    return read;
}

std::variant<MenuFile, FormFileError> read_menu_file(std::string_view bytes, std::string_view name, int32_t variant) {
    constexpr size_t kKeptEntryHead = 4;
    ByteReader in(bytes);
    auto read = read_form_or_menu<MenuFile>(in, name, variant, kMenuSpecial);
    auto* file = std::get_if<MenuFile>(&read);
    if (!file) return read;
    size_t background_bytes = 0;
    std::vector<ScreenText> background;
    if (!read_screen_texts(in, &background)) return damaged(name, "cut short in the background texts");
    for (const ScreenText& text : background) {
        // Each text is charged 4 bytes of head, its characters and one more byte: 10 characters
        // cost 15. The sum is limited, not the number of texts.
        background_bytes += kKeptEntryHead + text.text.size() + 1;
        if (background_bytes > kMenuBackgroundArea) return damaged(name, "background texts longer than 2048 bytes");
    }
    file->background = std::move(background);
    std::vector<FormItem> items;
    if (auto fault = read_items(in, true, file->header.field_count, items)) {
        // Menus reword the two count faults of read_items, recognised by how their text begins; a
        // change of wording there must be repeated here.
        if (fault->starts_with("more fields")) return damaged(name, "more items than the header announces");
        if (fault->starts_with("fewer fields")) return damaged(name, "fewer items than the header announces");
        return damaged(name, *fault);
    }
    size_t record_bytes = 0;
    TextArea texts(kMenuRecordArea);
    for (FormItem& item : items) {
        // The choice item keeps its place but not its record, and does not count as an entry. If
        // there are several, the last one stays.
        if (item.kind == kChoiceItem) {
            item.record.clear();
            file->choice = std::move(item);
            continue;
        }
        if (item.kind != kFieldItem) {
            file->header_items.push_back(std::move(item));
            continue;
        }
        // Tested before the entry is added, so exactly the maximum is still accepted.
        if (file->entries.size() == kMaxMenuItems) return damaged(name, "more than 256 items");
        // The limit is on the packed lengths as they stand in the file, summed over the entries
        // only.
        record_bytes += item.record.size();
        if (record_bytes > kMenuRecordArea) return damaged(name, "item records longer than 4096 bytes");
        MenuEntryItem entry{item.row, item.column};
        ByteReader packed(item.record);
        if (!frm_record_unpack(entry.entry, packed, &texts))
            return damaged(name, "item record does not hold its entry");
        file->entries.push_back(std::move(entry));
    }
    // A menu with nothing but header or choice items is refused too.
    if (file->entries.empty()) return damaged(name, "no menu items");
    return read;
}

// The special alone chooses the reader. The variant matters only for kind 0, since sectioned dumps
// have no header positions.
std::variant<FormDumpFile, FormFileError> read_form_dump(std::string_view bytes, std::string_view name,
                                                         int32_t variant) {
    ByteReader in(bytes);
    const uint16_t special = in.read<uint16_t>();
    if (!in.ok()) return damaged(name, "cut short in the header");
    const std::optional<int32_t> kind = form_dump_kind(special);
    if (!kind) return wrong_special(special, name);
    if (*kind == 0) return read_dump_v0(in, special, name, variant);
    return read_sectioned_dump(bytes, in, special, *kind, name);
}

// Takes one length-prefixed record and advances past it. False means either that the bytes ran out
// or that the record did not decode; the caller can't tell the two apart from the result.
bool next_domain_record(ByteReader& domains, UnpackedRecord& block) {
    const uint16_t length = domains.read<uint16_t>();
    ByteReader record(domains.bytes(length));
    return domains.ok() && frm_record_unpack(block, record);
}

// In mode 1 the result is two names joined by a semicolon, the padded one first: "order" gets ten
// spaces and gives "F_FORM:order          0;F_FORM:order". Names of 15 characters or more are not
// cut. Any other mode gives the plain name alone.
std::string form_component(std::string_view form, int32_t mode) {
    constexpr size_t kPaddedName = 15;
    const std::string plain = "F_FORM:" + std::string(form);
    if (mode != 1) return plain;
    std::string padded(form);
    if (padded.size() < kPaddedName) padded.resize(kPaddedName, ' ');
    return "F_FORM:" + padded + "0;" + plain;
}

std::variant<std::string, FormFileError> read_form_component(std::string_view name) {
    // Cleared so that the message can't show a number left by some earlier call.
    errno = 0;
    StreamPtr stream = sopen(name, "rb");
    if (!stream) return FormFileError{"Error " + std::to_string(errno) + " when opening '" + std::string(name) + "'"};
    std::optional<std::string> bytes = sread_all(*stream);
    // Saved before the stream is closed, as closing may change errno. The close comes before the
    // result is tested, so it happens on both paths.
    const int error = errno;
    sclose(stream);
    if (!bytes) return FormFileError{"Error " + std::to_string(error) + " when opening '" + std::string(name) + "'"};
    return std::move(*bytes);
}

}  // namespace tarv::builtins
