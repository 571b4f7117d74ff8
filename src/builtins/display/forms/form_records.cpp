#include "builtins/display/forms/form_records.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "util/numbers.h"

namespace tarv::builtins {
namespace {

// Each table is written as type/flags/variable entries, the flags in hexadecimal without the type bits and "-" for a
// field that no variable shows, so that a table reads as the file format lists it. Behind the "-" of a field that
// the runtime reads or sets stands the name it is known by: the variable that shows it in other layouts.
constexpr std::string_view kMenuEntry = "8/100/- 1/100/- 3/100/- 1/100/- 1/100/- 4/100/- 1/100/- 4/100/- 4/100/-";

constexpr std::string_view kFormHeader16 =
    "1/1c0/fattr.descr$ 1/1c0/fattr.udate$ 1/1c0/fattr.version$ 4/180/fattr.ftype 4/180/fattr.horizontal "
    "4/180/fattr.occurnr 4/180/fattr.step 4/180/-fattr.rbox 4/180/-fattr.tbox 4/180/-fattr.cfba 4/180/-fattr.coba "
    "4/180/-fattr.cosa 4/180/-fattr.cfbn 4/180/-fattr.cobn 4/180/-fattr.cosn 4/80/fattr.seqno";

constexpr std::string_view kFormHeader18 =
    "1/1c0/fattr.descr$ 1/180/fattr.shde$ 1/180/fattr.dsdo$ 1/180/fattr.udate$ 1/180/fattr.version$ "
    "4/180/fattr.ftype 4/180/fattr.horizontal 4/1c0/fattr.occurnr 4/180/fattr.step 4/180/fattr.rbox "
    "4/180/fattr.tbox 4/180/fattr.cfba 4/180/fattr.coba 4/180/fattr.cosa 4/180/fattr.cfbn 4/180/fattr.cobn "
    "4/180/fattr.cosn 4/80/fattr.seqno";

constexpr std::string_view kShortFormHeader =
    "4/180/fattr.ftype 4/1c0/fattr.occurnr 4/180/fattr.step 4/80/fattr.seqno 4/180/fattr.ocdb 4/180/- 4/180/- "
    "4/180/- 4/180/- 4/1c0/fattr.horizontal";

// The key of the format expression (kFormatExpression), which no variable shows.
#define FORMAT_ADDITION "attr.format.expression"

constexpr std::string_view kField55 =
    "1/180/fattr.currfld$ 5/3c0/attr.element 1/1c0/-attr.descr$ 2/180/attr.domain$ 3/180/-attr.type.letter "
    "3/180/-attr.conv 3/180/-attr.adju 4/380/attr.inpfld 4/80/attr.permission 1/1c0/-attr.ille$ 1/1c0/-attr.lega$ "
    "4/80/attr.dbase 1/100/-attr.rang 1/1c0/-attr.inpc$ 1/3c0/attr.nowait$ 1/100/-attr.deflt$ 1/3c0/attr.oformat$ "
    "1/100/-" FORMAT_ADDITION
    " 2/c0/attr.format.addition$ 5/3c0/attr.minlen 4/1c0/-attr.difl 5/3c0/attr.digv "
    "5/2c0/attr.maxlen 4/1c0/attr.multioccur 4/3c0/attr.zoomcode 1/3c0/attr.zoomsession$ 1/3c0/attr.zoomreturn$ "
    "4/1c0/-attr.formpos 4/3c0/attr.dorp 4/1c0/-attr.wait 1/380/attr.message$ 4/3c0/attr.cf 4/3c0/attr.echo "
    "9/c0/attr.search 4/80/attr.tab 4/3c0/attr.color 4/180/attr.seqnr 9/80/attr.id 9/1c0/-attr.divf "
    "4/1c0/-attr.rndm 4/1c0/-attr.mxdl 5/3c0/attr.diga 1/1c0/-attr.itfo$ 1/1c0/-attr.domm$ 1/180/attr.refpath "
    "4/80/attr.currkey 4/1c0/-attr.mandatory 4/1c0/-attr.sttp 9/c0/attr.bitset.mask 1/c0/attr.enum.mask$ "
    "4/80/attr.row 4/80/attr.col 5/80/attr.imax 4/80/attr.type 4/c0/attr.inpfld2";

constexpr std::string_view kField58 =
    "1/180/fattr.currfld$ 5/3c0/attr.element 1/1c0/-attr.descr$ 2/180/attr.domain$ 3/180/-attr.type.letter "
    "3/1c0/attr.conv 3/1c0/attr.adju "
    "4/3c0/attr.inpfld 4/80/attr.permission 1/1c0/attr.ille$ 1/1c0/attr.lega$ 4/80/attr.dbase 1/500/attr.rang "
    "1/5c0/attr.inpc$ 1/3c0/attr.nowait$ 1/500/attr.deflt$ 1/3c0/attr.oformat$ 1/500/-" FORMAT_ADDITION
    " 2/c0/attr.format.addition$ 5/3c0/attr.minlen 4/180/attr.difl 5/1c0/attr.maxlen 4/180/attr.multioccur "
    "4/3c0/attr.zoomcode "
    "1/3c0/attr.zoomsession$ 1/3c0/attr.zoomreturn$ 4/1c0/attr.formpos 4/3c0/attr.dorp 4/180/attr.wait "
    "1/380/attr.message$ 4/180/attr.mgui 4/180/attr.prop 4/3c0/attr.cf 4/3c0/attr.echo 9/c0/attr.search "
    "4/80/attr.tab 4/3c0/attr.color 4/180/attr.seqnr 9/80/attr.id 9/80/attr.uniq 1/180/attr.divf$ 4/180/attr.rndm "
    "4/1c0/attr.mxdl 5/380/attr.diga 1/180/attr.itfo$ 1/180/attr.domm$ 1/1c0/attr.refpath 4/80/attr.currkey "
    "4/180/attr.mandatory 4/180/attr.sttp 9/c0/attr.bitset.mask 1/c0/attr.enum.mask$ 4/80/attr.row 4/80/attr.col "
    "5/80/attr.imax 4/80/attr.type 5/c0/attr.flags 4/c0/attr.inpfld2";

// The part that the 78- and 80-field records share after their first 22 fields.
#define TREE_ATTRIBUTES                                                                                            \
    "5/c0/attr.flags 5/1c0/attrdf.grpi 5/1c0/attrdf.next 5/1c0/attrdf.chld 5/1c0/attrdf.pare 4/1c0/attrdf.fwup "   \
    "4/1c0/attrdf.behi 4/1c0/attrdf.depe 4/1c0/attrdf.inso 4/1c0/attrdf.inmo 4/1c0/attrdf.aggr 4/1c0/attrdf.ctrl " \
    "4/1c0/attrdf.lpos 4/1c0/attrdf.llso 4/1c0/attrdf.lhso 4/1c0/attrdf.llmo 4/1c0/attrdf.lhmo 4/1c0/attrdf.optx " \
    "4/1c0/attrdf.xend 4/1c0/attrdf.colu 4/c0/attrdf.posi 4/c0/attrdf.frmn 4/c0/attr.permission 5/c0/attrdf.col "  \
    "4/c0/attr.inpfld2 4/2c0/attrdf.orig "

#define FIELD_HEAD(message)                                                                                       \
    "4/180/attr.row 4/180/attr.col 1/180/fattr.currfld$ 5/3c0/attr.element 1/1c0/attr.descr$ 2/180/attr.domain$ " \
    "4/3c0/attr.inpfld 1/5c0/attr.inpc$ 1/3c0/attr.nowait$ 1/500/attr.deflt$ 1/3c0/attr.oformat$ "                \
    "1/500/-" FORMAT_ADDITION                                                                                     \
    " 2/c0/attr.format.addition$ 5/3c0/attr.minlen 4/180/attr.difl 5/1c0/attr.maxlen 4/180/attr.multioccur "      \
    "4/3c0/attr.zoomcode 1/3c0/attr.zoomsession$ 1/3c0/attr.zoomreturn$ 4/3c0/attr.dorp 4/180/attr.wait "         \
    "1/380/" message                                                                                              \
    " 4/180/attr.prop 4/3c0/attr.echo 9/c0/attr.search 4/80/attr.tab 4/1c0/attr.seqnr "                           \
    "9/80/attr.id 9/80/attr.uniq 4/1c0/attr.mxdl 5/3c0/attr.diga 1/1c0/attr.refpath 4/80/attr.currkey "           \
    "4/180/attr.mandatory 4/180/attr.sttp 9/c0/attr.bitset.mask 1/c0/attr.enum.mask$ 5/80/attr.imax "             \
    "4/80/attr.type "

constexpr std::string_view kField78 = FIELD_HEAD("attr.message$") TREE_ATTRIBUTES
    "1/80/attrdf.icon$ 4/c0/attrdf.hght 4/c0/attrdf.view 4/80/attrdf.yesv 1/80/attrdf.srch$ 4/80/attrdf.link "
    "4/80/attrdf.cnst 4/80/attrdf.able 4/80/attr.zoomindex 4/c0/attrdf.misc.b 5/c0/attrdf.misc.sh "
    "1/c0/attrdf.misc.str";

constexpr std::string_view kField80 = FIELD_HEAD("attr.cmes$") TREE_ATTRIBUTES
    "1/380/attr.message$ 1/180/attrdf.icon$ 4/1c0/attrdf.hght 4/1c0/attrdf.view 4/180/attrdf.yesv "
    "1/180/attrdf.srch$ 4/180/attrdf.link 4/180/attrdf.cnst 4/180/attrdf.able 4/180/attr.zoomindex "
    "4/1c0/attrdf.misc.b 5/1c0/attrdf.misc.sh 1/1c0/attrdf.misc.str 3/1c0/attrdf.adju";

#undef FIELD_HEAD
#undef FORMAT_ADDITION
#undef TREE_ATTRIBUTES

constexpr std::string_view kFieldBlock =
    "3/180/-attr.type.letter 3/1c0/attr.conv 3/1c0/attr.adju 1/1c0/attr.ille$ 1/1c0/attr.lega$ 4/80/attr.dbase "
    "1/100/attr.rang "
    "9/180/attr.divf 4/180/attr.rndm 1/180/attr.itfo$ 1/180/attr.domm$";

std::vector<FieldDescriptor> parse_table(std::string_view text) {
    std::vector<FieldDescriptor> table;
    while (!text.empty()) {
        const size_t end = std::min(text.find(' '), text.size());
        const std::string_view entry = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t first = entry.find('/'), second = entry.find('/', first + 1);
        unsigned type = 0, flags = 0;
        std::from_chars(entry.data(), entry.data() + first, type);
        std::from_chars(entry.data() + first + 1, entry.data() + second, flags, 16);
        const std::string_view name = entry.substr(second + 1);
        const bool shown = !name.starts_with('-');
        table.push_back({static_cast<PackedType>(type), static_cast<uint16_t>(flags), shown ? name : std::string_view{},
                         shown ? name : name.substr(1)});
    }
    return table;
}

struct Tables {
    std::array<std::vector<FieldDescriptor>, 11> by_layout;
    Tables() {
        by_layout[static_cast<size_t>(RecordLayout::kMenuEntry)] = parse_table(kMenuEntry);
        by_layout[static_cast<size_t>(RecordLayout::kFormHeader16)] = parse_table(kFormHeader16);
        by_layout[static_cast<size_t>(RecordLayout::kFormHeader18)] = parse_table(kFormHeader18);
        by_layout[static_cast<size_t>(RecordLayout::kShortFormHeader)] = parse_table(kShortFormHeader);
        by_layout[static_cast<size_t>(RecordLayout::kSecondShortFormHeader)] = parse_table(kShortFormHeader);
        by_layout[static_cast<size_t>(RecordLayout::kField55)] = parse_table(kField55);
        by_layout[static_cast<size_t>(RecordLayout::kField58)] = parse_table(kField58);
        by_layout[static_cast<size_t>(RecordLayout::kField78)] = parse_table(kField78);
        by_layout[static_cast<size_t>(RecordLayout::kField78Block)] = parse_table(kFieldBlock);
        by_layout[static_cast<size_t>(RecordLayout::kField80)] = parse_table(kField80);
        by_layout[static_cast<size_t>(RecordLayout::kField80Block)] = parse_table(kFieldBlock);
    }
};

const Tables& tables() {
    static const Tables instance;
    return instance;
}

int32_t decimal_long(std::string_view text) {
    const double value = al_atof(text);
    // Past 64 bits the text names no number that wraps into 32.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (!(value >= -kTwoTo63 && value < kTwoTo63)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(value)));
}

std::optional<FieldValue> read_packed(PackedType type, ByteReader& packed) {
    FieldValue value;
    switch (type) {
        case PackedType::kTextPointer:
        case PackedType::kInlineText: value = std::string(packed.c_string()); break;
        case PackedType::kCharacter: value = std::string(1, packed.read<char>()); break;
        case PackedType::kByte: value = int32_t{packed.read<uint8_t>()}; break;
        case PackedType::kShort: value = int32_t{packed.read<int16_t>()}; break;
        case PackedType::kDouble: value = al_atof(packed.c_string()); break;
        case PackedType::kLongText: value = decimal_long(packed.c_string()); break;
        case PackedType::kByteText: value = int32_t{static_cast<uint8_t>(decimal_long(packed.c_string()))}; break;
        case PackedType::kLong: value = packed.read<int32_t>(); break;
        default: return std::nullopt;
    }
    if (!packed.ok()) return std::nullopt;
    return value;
}

constexpr size_t kSubcommandNameWidth = 18;
constexpr std::string_view kSubcommandNames[] = {
    "first.form",
    "prev.form",
    "next.form",
    "last.form",
    "select.form",
    "first.field",
    "next.field",
    "prev.field",
    "last.field",
    "select.field",
    "curr.field",
    "choice.option",
    "",
    "",
    "",
    "s.frm.stat",
    "r.frm.stat",
    "gra.window",
    "save.select",
    "",
    "make.field.current",
    "set.currkey.on",
    "set.currkey.off",
    "get.selected.field",
    "get.selected.occ",
    "",
    "",
    "",
    "",
    "goto.form",
    "goto.first.form",
    "goto.next.form",
    "goto.field",
    "init.first",
    "init.next",
    "select.uniq.field",
    "",
    "",
    "goto.prev.field",
    "goto.last.field",
    "pop.frm.stat",
};

}  // namespace

std::span<const FieldDescriptor> record_table(RecordLayout layout) {
    return tables().by_layout[static_cast<size_t>(layout)];
}

UnpackedRecord::UnpackedRecord(RecordLayout layout) : layout(layout), values(record_table(layout).size()) {}

const FieldValue* UnpackedRecord::find(std::string_view key) const {
    const auto table = record_table(layout);
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].key == key) return &values[i];
    return nullptr;
}

FieldValue* UnpackedRecord::find(std::string_view key) {
    return const_cast<FieldValue*>(std::as_const(*this).find(key));
}

bool TextArea::take(std::string_view text) {
    if (text.size() + 1 > capacity_ - used_) return false;
    used_ += text.size() + 1;
    return true;
}

bool frm_record_unpack(UnpackedRecord& record, ByteReader& packed, TextArea* area) {
    return frm_record_unpack(record_table(record.layout), record.values, packed, area);
}

bool frm_record_unpack(std::span<const FieldDescriptor> table, std::span<FieldValue> values, ByteReader& packed,
                       TextArea* area) {
    if (values.size() < table.size()) return false;
    for (size_t i = 0; i < table.size(); ++i) {
        const FieldDescriptor& field = table[i];
        if (field.flags & kSkipText) packed.c_string();
        if (field.flags & kPacked) {
            std::optional<FieldValue> value = read_packed(field.type, packed);
            if (!value) return false;
            if (area && field.type == PackedType::kTextPointer) {
                const std::string& text = std::get<std::string>(*value);
                if (!text.empty() && !area->take(text)) return false;
            }
            values[i] = std::move(*value);
        } else if (field.type == PackedType::kTextPointer) {
            values[i] = std::string();
        }
    }
    return packed.ok();
}

bool frm_unpack_field_with_block(UnpackedRecord& record, UnpackedRecord& block, ByteReader& packed, ByteReader* extra) {
    if (!frm_record_unpack(record, packed)) return false;
    const FieldValue* domain = record.find("attr.domain$");
    if (!extra || !domain || !std::get<std::string>(*domain).empty()) return true;
    const uint16_t length = extra->read<uint16_t>();
    ByteReader contents(extra->bytes(length));
    return extra->ok() && frm_record_unpack(block, contents);
}

std::string form_control_subcommand_name(int32_t subcommand) {
    if (subcommand < 1 || subcommand > static_cast<int32_t>(std::size(kSubcommandNames))) return {};
    const std::string_view name = kSubcommandNames[subcommand - 1];
    return name.empty() ? "?(" + std::to_string(subcommand) + ")" : std::string(name);
}

const std::string& FormControlTraceNames::name(int32_t request, int32_t subcommand) {
    static const std::string bare = "form.control";
    if (request == kBareName) return bare;
    if (request == kLastName) return last_;
    std::string sub = form_control_subcommand_name(subcommand);
    // The table's names are blank-padded; its placeholders are not.
    if (!sub.empty() && !sub.starts_with("?(")) sub.resize(std::max<size_t>(sub.size(), kSubcommandNameWidth), ' ');
    last_ = sub.empty() ? bare : bare + "." + sub;
    return last_;
}

}  // namespace tarv::builtins
