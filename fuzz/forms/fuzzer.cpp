// The input is read as a form file of each kind and as a menu file, whose menus are built and linked, every record that
// a reader gives is unpacked with the tables of its kind, the domain records of a sectioned dump too, and each form is
// loaded. None may read outside the file, loop or allocate what the file does not hold.
#include <cstdint>
#include <string_view>

#include "builtins/display/forms/form_files.h"
#include "builtins/display/forms/form_loading.h"
#include "builtins/display/menu_sets.h"
#include "text/support/text_environment.h"

namespace {

using namespace tarv;
using namespace tarv::builtins;

class NoDictionary : public FieldResolver {
public:
    bool format(LoadedField& field, bool) override { return field.text("fattr.currfld$").size() % 2 != 0; }
    bool complete(LoadedField&) override { return true; }
};

void unpack_items(const std::vector<FormItem>& items, int32_t kind) {
    for (const FormItem& item : items) {
        UnpackedRecord record(field_layout(kind));
        ByteReader packed(item.record);
        frm_record_unpack(record, packed);
    }
}

void unpack_sectioned(const SectionedDumpFile& dump) {
    ByteReader domains(dump.domain_block ? std::string_view(*dump.domain_block) : std::string_view());
    const RecordLayout block_layout = dump.kind == 3 ? RecordLayout::kField78Block : RecordLayout::kField80Block;
    for (const std::string& bytes : dump.field_records) {
        UnpackedRecord record(field_layout(dump.kind)), block(block_layout);
        ByteReader packed(bytes);
        if (!frm_unpack_field_with_block(record, block, packed, dump.domain_block ? &domains : nullptr)) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Display widths need the text library of an environment.
    static const test::TextEnvironment environment;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const int32_t variant : {0, 12}) {
        const auto form = read_classic_form(bytes, "f", variant);
        if (const auto* file = std::get_if<ClassicFormFile>(&form)) {
            unpack_items(file->items, 2);
            NoDictionary resolver;
            int32_t running = 0;
            FormLoadContext context{resolver, running, 7, variant != 0};
            frm_load_classic(*file, context, "f");
        }
    }
    const auto menu = read_menu_file(bytes, "m", 3);
    if (const auto* file = std::get_if<MenuFile>(&menu)) {
        std::vector<MenuRecord> menus{mnu_read_file(*file, 7, false), mnu_read_file(*file, 7, true)};
        mnu_build_links(menus);
        for (const MenuRecord& record : menus) {
            static_cast<void>(mnu_item_at(record, 3, 4, true));
            static_cast<void>(mnu_link_at(record, 3, 1));
        }
    }
    const auto dump = read_form_dump(bytes, "d", 1);
    if (const auto* file = std::get_if<FormDumpFile>(&dump)) {
        if (const auto* v0 = std::get_if<DumpFileV0>(file)) unpack_items(v0->items, 0);
        if (const auto* sectioned = std::get_if<SectionedDumpFile>(file)) unpack_sectioned(*sectioned);
        NoDictionary resolver;
        int32_t running = 0;
        FormLoadContext context{resolver, running, 7, false, true};
        frm_load_form(*file, context, "d");
    }
    return 0;
}
