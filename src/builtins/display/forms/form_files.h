// The readers of generated form and menu files. Each reads a whole file through one bounds-checked reader and either
// gives everything the loaders need or refuses the file with the text the user is shown; a file that is cut short,
// or holds more than the areas of the format allow, is refused and nothing of it is used.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "builtins/display/forms/form_records.h"

namespace tarv::builtins {

/// The first 16-bit number of a file: its kind.
constexpr uint16_t kClassicFormSpecial = 014003;
constexpr uint16_t kMenuSpecial = 044003;
constexpr uint16_t kLastDumpKind0 = 015000;
constexpr uint16_t kLastDumpKind3 = 016000;

/// The areas of the readers, which a file may not exceed.
constexpr size_t kMaxDescriptionBytes = 512;
constexpr size_t kFieldRecordBuffer = 1024;
constexpr size_t kClassicFieldRecordBytes = kFieldRecordBuffer - 8;  // kinds 0 and 2 read 8 zero bytes after it
constexpr size_t kMaxMenuItems = 256;
constexpr size_t kMenuBackgroundArea = 2048;  // each entry as kept: four bytes, the text and its NUL
constexpr size_t kMenuRecordArea = 4096;      // the records of all items
constexpr size_t kPositionVariants = 10;
constexpr size_t kDumpSectionHeaderBytes = 62;  // before the form record in the "form" section
constexpr size_t kMinSectionEntryBytes = 12;

/// Why a file was refused, in the words the user and the log are given.
struct FormFileError {
    std::string text;
    bool logged = false;  // logged under the session as well as shown, as a wrong special is
};

struct Position {
    uint16_t row = 0;
    uint16_t column = 0;
};

/// The header of classic forms, menus and kind-0 dumps.
struct FormFileHeader {
    uint16_t special = 0;
    int32_t rows = 0;     // as stored plus 1
    int32_t columns = 0;  // as stored plus 1
    uint16_t description_length = 0;
    uint16_t extra_length = 0;
    uint16_t data_length = 0;
    uint16_t definition_length = 0;
    uint16_t field_count = 0;
    std::array<Position, kPositionVariants> positions{};
    Position position;  // of the chosen variant
};

/// A text of the form's background: printed at its column and row with its attribute.
struct ScreenText {
    uint8_t column = 0;
    uint8_t row = 0;
    uint8_t attribute = 0;
    std::string text;
};

/// One item of a form's item list: a field (kind 0), the choice item ('x') or a header item.
struct FormItem {
    uint16_t row = 0;
    uint16_t column = 0;
    uint16_t length = 0;
    uint8_t width = 0;
    uint8_t kind = 0;
    std::string record;  // the field attribute record of fields and the choice item
};

constexpr uint8_t kFieldItem = 0;
constexpr uint8_t kChoiceItem = 'x';
/// The header items of classic forms, which carry no record.
bool is_header_item(uint8_t kind);

/// A classic form (kind 2): `gen_open_form_file` with kind letter "f", and the items that follow.
struct ClassicFormFile {
    FormFileHeader header;
    UnpackedRecord description{RecordLayout::kFormHeader16};
    std::string option_codes;  // the data block
    std::string option_text;   // the field-definition block: the form's own option rows
    std::vector<ScreenText> background;
    std::vector<FormItem> items;
};

/// A menu item: where its number stands, and its entry (number, label, kind, program, submenu, slot, third text,
/// colours).
struct MenuEntryItem {
    uint16_t row = 0;
    uint16_t column = 0;
    UnpackedRecord entry{RecordLayout::kMenuEntry};
};

/// A menu file: its header and description, the background texts, the header items, the choice position and at
/// least one menu item.
struct MenuFile {
    FormFileHeader header;
    UnpackedRecord description{RecordLayout::kFormHeader16};
    std::vector<ScreenText> background;
    std::vector<FormItem> header_items;
    std::optional<FormItem> choice;
    std::vector<MenuEntryItem> entries;
};

/// A form dump of kind 0: header and description, the blocks and background skipped, then the items.
struct DumpFileV0 {
    FormFileHeader header;
    UnpackedRecord description{RecordLayout::kFormHeader18};
    std::vector<FormItem> items;
};

struct DumpSection {
    std::string tag;  // four bytes
    uint16_t a = 0;
    uint16_t b = 0;
    uint32_t size = 0;
    size_t offset = 0;  // in the file
};

/// A sectioned form dump (kinds 3 and 4).
struct SectionedDumpFile {
    int32_t kind = 3;
    uint16_t special = 0;
    uint16_t dump_word = 0;
    std::vector<DumpSection> sections;
    UnpackedRecord description{RecordLayout::kShortFormHeader};
    uint16_t field_count = 0;                 // of the "flds" section
    std::vector<std::string> field_records;   // each as long as its length says
    std::optional<std::string> domain_block;  // the "doma" section, when its a is not 0
};

using FormDumpFile = std::variant<DumpFileV0, SectionedDumpFile>;

/// The kind of a form dump by its special: 0, 3 or 4; none for a special that names no dump.
std::optional<int32_t> form_dump_kind(uint16_t special);

/// The tables of a file kind (0, 2, 3 or 4): its form record and its field records.
RecordLayout form_header_layout(int32_t kind);
RecordLayout field_layout(int32_t kind);

/// A position variant above 9 counts as 0.
size_t position_variant(int32_t variant);

/// `name` is the file's name as the messages show it.
std::variant<ClassicFormFile, FormFileError> read_classic_form(std::string_view bytes, std::string_view name,
                                                               int32_t variant);
std::variant<MenuFile, FormFileError> read_menu_file(std::string_view bytes, std::string_view name, int32_t variant);
std::variant<FormDumpFile, FormFileError> read_form_dump(std::string_view bytes, std::string_view name,
                                                         int32_t variant);

/// Reads the next extra record of a domain block into `block`; false when the block has none left or it is damaged.
bool next_domain_record(ByteReader& domains, UnpackedRecord& block);

/// The bytes of a component such as "F_FORM:name" or a ';'-separated list of them, the first that opens; otherwise
/// the error "Error %d when opening '%s'" with the error number.
std::variant<std::string, FormFileError> read_form_component(std::string_view name);

/// The component of a form: "F_FORM:" and its name; for form dumps read with mode 1, first the name left-aligned in
/// 15 columns and the digit 0, then the plain name.
std::string form_component(std::string_view form, int32_t mode = 0);

/// The prefix of a component name whose opening failure is not worth a message.
constexpr std::string_view kNoFormDialogLog = "{nofdlog}";

}  // namespace tarv::builtins
