#include "db/dictionary/table_file.h"

#include <algorithm>

#include "db/common/errors.h"
#include "db/dictionary/column_section.h"
#include "db/dictionary/defaults.h"
#include "db/dictionary/keys.h"
#include "db/dictionary/store.h"
#include "env/texts/error_texts.h"

namespace tarv {
namespace {

constexpr size_t kMaxKeyLength = 500;
constexpr size_t kMaxDescendants = 1024;

uint16_t action_bits(char letter, int shift) {
    const size_t position = std::string_view("rcnt").find(letter);
    const auto code =
        position == std::string_view::npos ? static_cast<size_t>(ReferenceAction::kUnchecked) : position + 1;
    return static_cast<uint16_t>(code << shift);
}

struct IndexDraft {
    qpd_index index;
    int line = 0;
    const SourceLine* parts = nullptr;
    std::string_view key_column;  // of index 1, when the file names one
};

IndexDraft read_index(const SourceEntry& entry) {
    IndexDraft draft{.index = {}, .line = entry.line.number, .parts = nullptr, .key_column = {}};
    const auto digit = [](const SourceLine& line) { return static_cast<uint8_t>(line.letter() - '0'); };
    for (const SourceLine& line : entry.attributes) {
        if (line.key_is("A")) {
            draft.index.active = digit(line);
        } else if (line.key_is("DU")) {
            draft.index.dupl = digit(line);
        } else if (line.key_is("I")) {
            draft.index.nr = static_cast<uint8_t>(line.integer() > UINT8_MAX ? 0 : std::max(line.integer(), 0));
        } else if (line.key_is("K..F")) {
            draft.parts = &line;
        } else if (line.key_is("K..L") && draft.index.nr == kPrimaryIndex) {
            draft.key_column = without_trailing_blanks(line.value().substr(0, kFieldNameLength));
        }
    }
    return draft;
}

/// What a key holds of a column: one language's text of a multi-language column.
size_t key_length(ColumnList parts) {
    size_t length = 0;
    for (const qpd_column* part : parts) {
        if (part->combined()) {
            length += key_length(part->children);
        } else {
            length += part->multi_language() ? part->element_size() - 1U : part->size;
        }
    }
    return length;
}

/// Whether a walk over the list and all descendants ends within `budget` columns without meeting `self`.
bool is_finite(ColumnList list, const qpd_column& self, size_t& budget) {
    return std::ranges::all_of(list, [&](const qpd_column* column) {
        return column != &self && budget-- > 0 && is_finite(column->children, self, budget);
    });
}

std::vector<ColumnRange> merged_ranges(ColumnVector columns) {
    std::ranges::stable_sort(columns, {}, &qpd_column::offset);
    std::vector<ColumnRange> ranges;
    for (const qpd_column* column : columns) {
        if (!ranges.empty() && ranges.back().offset + ranges.back().length == column->offset) {
            ranges.back().length += column->size;
        } else {
            ranges.push_back({column->offset, column->size});
        }
    }
    return ranges;
}

class TableReader {
public:
    TableReader(qpd_table& table, SourceFile& source) : table_(table), source_(source), store_(*dictionary_store()) {}

    /// Returns whether the table uses domains of the new version.
    bool read() {
        read_headers();
        source_.take_section('D');
        const std::vector<SourceEntry> fields = source_.take_section('F');
        if (fields.empty()) throw TableFault{"DD", 0, "no F line: the file does not describe a table", false};
        ColumnSection section = read_column_section(table_.name, fields);
        std::vector<IndexDraft> indexes;
        for (const SourceEntry& entry : source_.take_section('I')) indexes.push_back(read_index(entry));

        lay_out_row(section);
        build_columns(std::move(section.columns), indexes);
        build_indexes(indexes);
        read_column_groups(source_.take_section('L'));
        read_to_refs(source_.take_section('R'));
        find_special_columns();
        read_column_ranges(source_.take_section('A'));
        table_.s_columns = store_.memory.copy(named_columns(source_.take_section('S')));
        source_.warn_of_unread("FILRAS");
        return section.uses_new_domains;
    }

private:
    void read_headers() {
        for (const SourceLine& line : source_.take_attributes()) {
            if (line.key_is("R..U")) table_.header_u = line.value();
            if (line.key_is("R..D")) table_.header_d = line.value();
        }
    }

    void lay_out_row(ColumnSection& section) {
        table_.real_len = section.real_len;
        table_.int_len = section.real_len + kTrailerSize;
        section.defaults.append(kTrailerSize, '\0');
        qpd_set_compnr_default(table_, section.defaults);
        table_.default_row = store_.memory.copy(ConstRow(section.defaults));
    }

    ColumnDraft pseudo_column(std::string_view name, ColumnType type, uint16_t flags) const {
        ColumnDraft draft;
        draft.column.name = table_.name.str() + '.' + std::string(name);
        draft.column.type = type;
        draft.column.flags = flags;
        return draft;
    }

    ColumnDraft trailer_column(std::string_view name, const qpd_domain& domain, int offset) const {
        ColumnDraft draft = pseudo_column(name, domain.type, kColumnInactive);
        draft.column.domain = &domain;
        draft.column.offset = static_cast<uint16_t>(table_.real_len + offset);
        draft.column.size = number_size(domain.type);
        return draft;
    }

    static std::string index_column_name(const qpd_index& index) { return formatted("_index%d", index.nr); }

    void add_pseudo_columns(std::span<const IndexDraft> indexes) {
        drafts_.push_back(trailer_column("_dlock", *store_.dlock_domain, 0));
        drafts_.push_back(trailer_column("_compnr", *store_.compnr_domain, kTrailerCompnrOffset));
        for (int position = 1; const IndexDraft& draft : indexes) {
            if (draft.index.nr == 0 || !draft.parts || draft.parts->names().empty()) {
                throw TableFault{"index", draft.line,
                                 formatted("Illegal key %d nr %d: it needs a number from 1 to 255 and key parts",
                                           position, draft.index.nr)};
            }
            drafts_.push_back(pseudo_column(index_column_name(draft.index), QDM_COMBINED, kColumnIndex));
            drafts_.back().line = draft.line;
            ++position;
        }
    }

    void build_columns(std::vector<ColumnDraft> drafts, std::span<const IndexDraft> indexes) {
        drafts_ = std::move(drafts);
        add_pseudo_columns(indexes);
        const auto name_of = [](const ColumnDraft& draft) { return draft.column.name_proper(); };
        std::ranges::stable_sort(drafts_, {}, name_of);
        if (const auto twice = std::ranges::adjacent_find(drafts_, {}, name_of); twice != drafts_.end()) {
            throw TableFault{"column", std::max(twice[0].line, twice[1].line),
                             formatted("column %s is defined twice", twice->column.name.c_str())};
        }

        std::vector<qpd_column> columns;
        for (const ColumnDraft& draft : drafts_) columns.push_back(draft.column);
        table_.columns = columns_ = store_.memory.copy(columns);
        table_.has_multi_language = std::ranges::any_of(columns_, &qpd_column::multi_language);
        table_.has_blob = std::ranges::count(columns_, QDM_BLOB, &qpd_column::type) > 0;
        collect_stored_columns();
        collect_references();
        for (qpd_column& column : columns_) fill_child_column(column, 0);
    }

    void collect_stored_columns() {
        ColumnVector stored;
        for (const qpd_column& column : columns_) {
            if (column.stored()) stored.push_back(&column);
        }
        std::ranges::sort(stored, {}, &qpd_column::offset);
        table_.stored_columns = store_.memory.copy(stored);
    }

    void collect_references() {
        std::vector<qpd_ref_from> references;
        for (const qpd_column& column : columns_) {
            for (qpd_ref_from reference : draft_of(column).references) {
                reference.column = &column;
                reference.table = &table_;
                reference.from = column.name;
                references.push_back(reference);
            }
        }
        table_.from_refs = store_.memory.copy(references);
    }

    /// A combined child gets its own children first, for its size is theirs.
    void fill_child_column(qpd_column& parent, size_t depth) {
        const std::vector<std::string_view> names = std::exchange(draft_of(parent).child_names, {});
        if (names.empty()) return;
        const int line = draft_of(parent).line;
        ColumnVector children;
        for (const std::string_view name : names) {
            children.push_back(&find_child(name, line));
            if (qpd_column* const child = own(children.back())) {
                if (depth < kMaxDescendants) fill_child_column(*child, depth + 1);
                child->flags |= kColumnChild | (parent.has(kColumnReference) ? kColumnReferenceChild : 0);
            }
        }
        parent.offset = children.front()->offset;
        set_children(parent, children, line);
    }

    const qpd_column& find_child(std::string_view name, int line) const {
        const auto fault = [&](const char* area, const char* before, const char* after) {
            return TableFault{area, line, before + std::string(name) + after};
        };
        const qpd_column* const child = find_column(name);
        if (!child) {
            throw fault("fill_child_column", "Can't find child column ",
                        " - dictionary may contain conflicting versions or could be corrupted");
        }
        if (child->type == QDM_BLOB) {
            throw fault("column", "BLOB Column (", ") cannot be a child column in a combined column");
        }
        if (child->has(kColumnCdf)) {
            throw fault("fill_child_column", "Child column '", "' is an CDF. This is not supported.");
        }
        return *child;
    }

    void set_children(qpd_column& parent, const ColumnVector& children, int line) {
        size_t budget = kMaxDescendants;
        if (!is_finite(children, parent, budget) || qpd_combined_length(children) > kMaxRecordLength) {
            throw TableFault{"column", line,
                             formatted("column %s contains itself or is too large", parent.name.c_str())};
        }
        parent.children = store_.memory.copy(children);
        parent.size = static_cast<uint16_t>(qpd_combined_length(children));
    }

    void build_indexes(std::span<const IndexDraft> drafts) {
        std::vector<qpd_index> indexes;
        for (const IndexDraft& draft : drafts) {
            const ColumnVector parts = key_parts(draft);
            indexes.push_back(draft.index);
            indexes.back().parts = store_.memory.copy(parts);

            const bool nested = std::ranges::any_of(parts, &qpd_column::combined);
            set_children(*own(qpd_find_column(table_, index_column_name(draft.index))),
                         nested ? qpd_copy_column_list(parts) : parts, draft.line);
            if (draft.index.nr == kPrimaryIndex) {
                table_.primary_key_column = draft.key_column.empty() ? parts.front() : find_column(draft.key_column);
            }
        }
        table_.indexes = store_.memory.copy(indexes);
    }

    ColumnVector key_parts(const IndexDraft& draft) const {
        const int line = draft.parts->number;
        ColumnVector parts;
        for (const std::string_view part_name : draft.parts->names()) {
            const std::string name(part_name);
            const qpd_column* const part = find_column(name);
            if (!part || part->has(kColumnIndex)) {
                throw TableFault{"column", line, formatted("column %s not found in DD", name.c_str())};
            }
            if (part->has(kColumnCdf)) {
                throw TableFault{
                    "CDF column", line,
                    formatted("keypart '%s' is an CDF column. The combination is not allowed.", name.c_str())};
            }
            if (part->type == QDM_BLOB) {
                throw TableFault{"column", line,
                                 formatted("BLOB Column (%s) cannot be a part of an index", name.c_str())};
            }
            parts.push_back(part);
        }
        if (const size_t length = key_length(parts); length > kMaxKeyLength) {
            throw TableFault{"key length", line,
                             formatted("table %s exceeds max indexlength (=%zu) for index %d (length %zu)",
                                       table_.name.c_str(), kMaxKeyLength, draft.index.nr, length)};
        }
        return parts;
    }

    void read_column_groups(std::span<const SourceEntry> entries) {
        if (std::ranges::all_of(entries, [](const SourceEntry& entry) { return entry.attributes.empty(); })) return;
        std::vector<ColumnList> groups;
        std::vector<bool> grouped(columns_.size());
        for (const SourceEntry& entry : entries) {
            const ColumnVector members = group_members(entry);
            for (const qpd_column* member : members) grouped[position_of(*member)] = true;
            groups.emplace_back(store_.memory.copy(members));
        }
        for (const qpd_column& column : columns_) {
            if (column.stored() && !grouped[position_of(column)]) {
                groups.emplace_back(store_.memory.copy(ColumnVector{&column}));
            }
        }
        table_.column_groups = store_.memory.copy(groups);
    }

    ColumnVector group_members(const SourceEntry& entry) const {
        ColumnVector members;
        for (const SourceLine& line : entry.attributes) {
            for (const std::string_view name : line.names()) {
                const qpd_column* const column = qpd_find_column(table_, column_name_proper(name));
                if (!column) {
                    warn_of_missing(entry.line.tag(), name, line.number);
                    continue;
                }
                for (const qpd_column* member :
                     column->combined() ? qpd_flatten_column(*column) : ColumnVector{column}) {
                    if (!own(member)) {
                        throw TableFault{"Compute column offset", line.number,
                                         "Column offset too large or too small.\n", false};
                    }
                    members.push_back(member);
                }
            }
        }
        return members;
    }

    void read_to_refs(std::span<const SourceEntry> entries) {
        std::vector<qpd_ref_to> references;
        for (const SourceEntry& entry : entries) {
            for (const SourceLine& line : entry.attributes) {
                if (!line.key_is("REFC")) continue;
                const std::string_view name = line.value().substr(0, kFieldNameLength);
                references.push_back({without_trailing_blanks(name), qpd_ref_mode(line.value().substr(name.size()))});
            }
        }
        table_.to_refs = store_.memory.copy(references);
    }

    void find_special_columns() {
        table_.refcntu_column = qpd_find_column(table_, "Refcntu");
        table_.refcntd_column = qpd_find_column(table_, "Refcntd");
        for (const qpd_column* counter : {table_.refcntu_column, table_.refcntd_column}) {
            if (counter && (storage_type(counter->type) != QDM_LONG || !counter->stored())) {
                throw TableFault{"column", draft_of(*counter).line,
                                 formatted("column %s must be an active 4-byte integer", counter->name.c_str())};
            }
        }

        const qpd_column* const stamp = table_.rcd_utc_column = qpd_find_column(table_, "rcd_utc");
        if (!stamp) return;
        const auto require = [&](bool holds, const char* reason) {
            if (!holds) throw TableFault{"rcd_utc", draft_of(*stamp).line, reason};
        };
        require(stamp->type == QDM_TIME, "rcd_utc column must be of type QDM_TIME");
        require(stamp->dept <= 1, "rcd_utc column cannot be an array column");
        require(!stamp->has(kColumnInactive), "rcd_utc column must be active in the database");
    }

    void read_column_ranges(std::span<const SourceEntry> entries) {
        ColumnVector columns = named_columns(entries);
        for (const qpd_column* column : columns) {
            if (qpd_column* const listed = own(column)) listed->flags |= kColumnListed;
        }
        if (entries.empty()) {
            std::ranges::copy_if(table_.stored_columns, std::back_inserter(columns), [this](const qpd_column* column) {
                return column != table_.refcntu_column && column != table_.refcntd_column;
            });
        }
        table_.column_ranges = store_.memory.copy(merged_ranges(std::move(columns)));
    }

    /// The columns that exist of those that the entries name.
    ColumnVector named_columns(std::span<const SourceEntry> entries) const {
        ColumnVector columns;
        for (const SourceEntry& entry : entries) {
            for (const SourceLine& line : entry.attributes) {
                for (const std::string_view name : line.names()) {
                    if (const qpd_column* const column = find_column(name)) {
                        columns.push_back(column);
                    } else {
                        warn_of_missing(entry.line.tag(), name, line.number);
                    }
                }
            }
        }
        return columns;
    }

    /// A list leaves out a name that it cannot find, often one that slipped out of its slot of 17 characters; the
    /// table is still read, but the file's author is told.
    void warn_of_missing(char section, std::string_view name, int line) const {
        const std::string reason = formatted("column '%.*s' not found in DD; the %c section leaves it out",
                                             static_cast<int>(name.size()), name.data(), section);
        log_mesg("column", kLogWarning, "%s", source_.describe(line, reason).c_str());
    }

    const qpd_column* find_column(std::string_view name) const {
        if (!qpd_is_field_name(name)) return nullptr;
        if (!name.starts_with(table_.name.view())) return qpd_get_field(name);
        return qpd_find_column(table_, column_name_proper(name));
    }

    /// The column for changing it, or null when it is another table's.
    qpd_column* own(const qpd_column* column) const {
        const bool inside =
            std::less_equal<>()(columns_.data(), column) && std::less<>()(column, columns_.data() + columns_.size());
        return inside ? &columns_[position_of(*column)] : nullptr;
    }

    size_t position_of(const qpd_column& column) const { return static_cast<size_t>(&column - columns_.data()); }
    ColumnDraft& draft_of(const qpd_column& column) { return drafts_[position_of(column)]; }

    qpd_table& table_;
    SourceFile& source_;
    DictionaryStore& store_;
    std::span<qpd_column> columns_;
    std::vector<ColumnDraft> drafts_;  // in the order of columns_
};

}  // namespace

ReferenceMode qpd_ref_mode(std::string_view characters) {
    const auto at = [characters](size_t i) { return i < characters.size() ? characters[i] : ' '; };
    ReferenceMode mode{at(0) == '0'   ? ReferenceMode::kChecked
                       : at(0) == '1' ? ReferenceMode::kCheckedWhenFilled
                                      : ReferenceMode::kNotChecked};
    if (characters.size() <= 1) return mode;
    mode.bits |= action_bits(at(1), ReferenceMode::kUpdateShift) | action_bits(at(2), ReferenceMode::kDeleteShift);
    if (at(3) == '0') mode.bits |= ReferenceMode::kSwitchedOff;
    if (at(4) == '1') mode.bits |= ReferenceMode::kPhysicalCompany;
    return mode;
}

TableReading qpd_read_table_file(qpd_table& table, SourceFile& source) {
    try {
        return {.succeeded = true, .uses_new_domains = TableReader(table, source).read()};
    } catch (const TableFault& fault) {
        if (fault.corrupt) qdm_errno = E_QDM_DD_CORRUPT;
        log_mesg(fault.area, 0, "%s", source.describe(fault.line, fault.reason).c_str());
        return {};
    }
}

}  // namespace tarv
