/*
 * Builds the TableLayout of a described table in the arena, with a second one for its shadow table
 * when it has multi-language columns. dbs_build_layout checks the description, then LayoutBuilder
 * runs its steps in a fixed order, later ones reading what earlier ones left in table_. Columns
 * are collected in a growing vector and copied to the arena once complete; only then are pointers
 * to them stored, because indexes, relations, references and language links point into that final
 * array. The first step that fails ends the build with its error.
 */
#include "driver/framework/dictionary/layout_builder.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/dictionary/column_mapping.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/dictionary/description.h"
#include "driver/framework/dictionary/index_builder.h"
#include "driver/framework/dictionary/references.h"
#include "driver/framework/server/server.h"
#include "env/log/log.h"
#include "env/texts/data_languages.h"

namespace tarv::driver {
namespace {

using Columns = std::vector<dbs_column>;

// Takes the last entry as the one that ends furthest, so columns have to be appended in offset
// order. With a last column at offset 40 and size 8 the result is 48.
int32_t end_of(const Columns& columns) {
    return columns.empty() ? 0 : columns.back().offset + columns.back().size;
}

// Of a column with several parts only the base entry counts, so the whole column gets a single
// indicator.
bool begins_mlf(const dbs_column& column) {
    return column.has(kColMlf) && column.has(kColBase);
}

DbStatus add_indicator(Columns& columns, const ColumnName& name, bool to_shadow) {
    if (DbStatus status = dbs_add_column(columns, name, ValueType::kString, kLanguageCodeLength, end_of(columns),
                                         "translation indicator", to_shadow);
        !status) {
        return status;
    }
    columns.back().flags |= kColTrin;
    return {};
}

void copy_to_shadow(const dbs_column& column, Columns& shadow) {
    const std::span<const dbs_column> parts = dbs_col_parts(column);
    // Each part is taken by value, so the resets below touch just the copy. Offsets are packed
    // anew, as the shadow row holds only some of the table's columns.
    for (int number = 0; dbs_column part : parts) {
        dbs_log_flagged(kDbsLogDict, "\nCopy column %10s to shadow table [%s]", part.name.c_str(),
                        dbs_type_name(part.type));
        if (parts.size() > 1) dbs_log_flagged(kDbsLogDict, " (part %d of %zu)", ++number, parts.size());
        part.flags &= ~kColMlf;
        part.depth = 0;
        part.element = 0;
        part.offset = end_of(shadow);
        shadow.push_back(part);
    }
}

/// Links each multi-language column to its indicator and to its copy. The indicators end `columns`; in `shadow` each
/// follows its column, from the third position on.
void link_languages(std::span<dbs_column> columns, std::span<dbs_column> shadow, size_t mlf_count) {
    // Take columns a, t (two parts), uuid and t's indicator, and a shadow of uuid, lang, t1, t2
    // and indicator, with mlf_count 1. The indicator is then the last column, copy starts at
    // shadow[2], and copy[2] is shadow[4], the indicator behind both parts.
    dbs_column* indicator = &columns[columns.size() - mlf_count];
    dbs_column* copy = &shadow[2];
    for (dbs_column& column : columns) {
        if (!begins_mlf(column)) continue;
        const size_t part_count = dbs_col_parts(column).size();
        dbs_column& shadow_indicator = copy[part_count];
        indicator->mlf_trin = &column;
        indicator->mlf_shadow = &shadow_indicator;
        // An indicator points at the first part of its column, while each part points back at the
        // indicator.
        shadow_indicator.mlf_trin = copy;
        shadow_indicator.mlf_shadow = indicator;
        for (dbs_column& part : std::span(&column, part_count)) {
            part.mlf_trin = indicator;
            part.mlf_shadow = copy;
            copy->mlf_trin = &shadow_indicator;
            copy->mlf_shadow = &part;
            ++copy;
        }
        // Steps over the shadow indicator to the copy of the next column.
        ++copy;
        ++indicator;
    }
}

class LayoutBuilder {
public:
    // The layout is made in the arena, so it outlives the builder; the description is only
    // referred to and must last through build().
    LayoutBuilder(const TableDescription& description, Arena& arena)
        : description_(description), arena_(arena), table_(arena.make<TableLayout>()) {}

    // Call it once per builder: the counting of n_mlf, for one, adds to table_ and does not reset
    // it.
    DbResult<const TableLayout*> build() {
        table_.name = description_.table;
        for (const Step step : kSteps) {
            if (DbStatus status = (this->*step)(); !status) return DbFailure{status.error()};
        }
        return &table_;
    }

private:
    using Step = DbStatus (LayoutBuilder::*)();

    DbStatus get_columns();
    DbStatus add_driver_columns(Columns& columns, bool has_blob);
    DbStatus build_shadow();
    std::span<dbs_column> place_columns(TableLayout& layout, const Columns& columns);
    void get_sorted_column_list(TableLayout& layout);
    DbStatus get_indexes();
    DbResult<ColumnList> search_column(const TableDescription::Members& members);
    DbStatus dbs_get_combined_info();
    DbStatus dbs_get_relation_info();
    DbStatus dbs_get_conversions();
    DbResult<const dbs_column*> find_counter(const char* name) const;
    DbStatus get_refcount_info();
    std::optional<ReferenceEnd> primary_key_end() const;
    DbStatus dbs_get_references();

    // get_columns has to be first, since the other steps work on the placed columns. get_indexes
    // has to precede dbs_get_references, which finds the primary key in index_definitions.
    static constexpr Step kSteps[] = {&LayoutBuilder::get_columns,           &LayoutBuilder::get_indexes,
                                      &LayoutBuilder::dbs_get_combined_info, &LayoutBuilder::dbs_get_relation_info,
                                      &LayoutBuilder::dbs_get_conversions,   &LayoutBuilder::get_refcount_info,
                                      &LayoutBuilder::dbs_get_references};

    const TableDescription& description_;
    Arena& arena_;
    TableLayout& table_;
    std::span<dbs_column> columns_;  // `table_.columns`, while they may still change
    TableLayout* shadow_ = nullptr;
};

DbStatus LayoutBuilder::get_columns() {
    bool has_blob = false;
    for (const TableDescription::Column& column : description_.columns) {
        // Overwritten for each column, so the last one described sets the row length. This happens
        // before the audit server check, so the length is set there too, although that server gets
        // no uuid, indicators or shadow table.
        table_.row_len = column.offset + column.size;
        if (dbs_is_audit_server()) continue;
        has_blob |= column.type == QDM_BLOB;
        if (column.flags & kColumnMultiLanguage) ++table_.n_mlf;
    }
    // One uuid plus one indicator for each multi-language column: two such columns give 3, a BLOB
    // alone gives 1, neither gives 0.
    const size_t added = has_blob || table_.n_mlf > 0 ? 1 + table_.n_mlf : 0;
    DbResult<Columns> columns = get_real_column_info(description_, added);
    if (!columns) return columns.status();
    if (added > 0) {
        if (DbStatus status = add_driver_columns(*columns, has_blob); !status) return status;
    }

    // From here on the columns have their final address; pointers into the vector would dangle
    // after this method.
    columns_ = place_columns(table_, *columns);
    table_.row_len_server = std::max(table_.row_len, end_of(*columns));
    // The added columns end the list and uuid is the first of them: with 8 columns, 3 of them
    // added, it is columns_[5].
    table_.uuid = added > 0 ? &columns_[columns_.size() - added] : nullptr;
    table_.rcd_utc = dbs_dd_find_column(table_, "rcd_utc");
    return table_.n_mlf == 0 ? DbStatus() : build_shadow();
}

DbStatus LayoutBuilder::add_driver_columns(Columns& columns, bool has_blob) {
    // Taken before uuid is appended, so the loop below visits only the client's columns and not
    // the indicators it adds itself.
    const size_t client_columns = columns.size();
    // uuid starts right behind the client's row, at row_len; the indicators follow it.
    if (DbStatus status = dbs_add_column(columns, "uuid", ValueType::kRaw, kUuidSize, table_.row_len,
                                         has_blob ? "(required for BLOB column)" : "", false);
        !status) {
        return status;
    }
    for (size_t i = 0; i < client_columns; ++i) {
        if (!begins_mlf(columns[i])) continue;
        // The name is copied because appending can move the vector's elements while the name is
        // still in use.
        if (DbStatus status = add_indicator(columns, ColumnName(columns[i].name), false); !status) return status;
    }
    return {};
}

DbStatus LayoutBuilder::build_shadow() {
    Columns columns;
    // uuid and lang have to be the first two columns: the code below takes them by position and
    // link_languages starts at the third.
    if (DbStatus status = dbs_add_column(columns, "uuid", ValueType::kRaw, kUuidSize, 0, "", true); !status) {
        return status;
    }
    if (DbStatus status =
            dbs_add_column(columns, "lang", ValueType::kString, kLanguageCodeLength, end_of(columns), "", true);
        !status) {
        return status;
    }
    for (const dbs_column& column : columns_) {
        if (!begins_mlf(column)) continue;
        // The parts go first and their indicator right behind them, which is where link_languages
        // looks for it.
        copy_to_shadow(column, columns);
        if (DbStatus status = add_indicator(columns, column.name, true); !status) return status;
    }
    shadow_ = &arena_.make<TableLayout>();
    shadow_->name = table_.name;
    shadow_->row_len = shadow_->row_len_server = end_of(columns);
    // Placed before linking, so that the links in both tables hold arena addresses.
    const std::span<dbs_column> placed = place_columns(*shadow_, columns);
    shadow_->uuid = &placed[0];
    shadow_->lang = &placed[1];
    link_languages(columns_, placed, table_.n_mlf);
    table_.shadow_layout = shadow_;
    return {};
}

std::span<dbs_column> LayoutBuilder::place_columns(TableLayout& layout, const Columns& columns) {
    const std::span<dbs_column> placed = arena_.copy(columns);
    layout.columns = placed;
    get_sorted_column_list(layout);
    return placed;
}

/// The binary-search index of the table's columns by name.
void LayoutBuilder::get_sorted_column_list(TableLayout& layout) {
    dbs_log_trace("\nGetting sorted column list ");
    std::vector<const dbs_column*> base;
    for (const dbs_column& column : layout.columns) {
        // Only base entries are listed, so a name stands for a whole column and not for one of its
        // parts.
        if (column.has(kColBase)) base.push_back(&column);
    }
    std::ranges::sort(base, {}, [](const dbs_column* column) { return column->name.view(); });
    layout.base = arena_.copy(base);
    dbs_log_trace("\nget_sorted_column_list done.");
}

DbStatus LayoutBuilder::get_indexes() {
    const DbResult<std::vector<dbs_index>> indexes = get_index_info(description_, table_, arena_);
    if (!indexes) return indexes.status();
    table_.index_definitions = arena_.copy(*indexes);
    for (const dbs_index& index : *indexes) {
        if (index.number != kPrimaryIndex) continue;
        // The parts are pointers to const, so the position is worked out to reach the writable
        // entry in columns_. This holds because each part points into that same array.
        for (const dbs_column* part : index.parts) columns_[part - columns_.data()].flags |= kColKey;
    }
    // Reads table_.index_definitions, which therefore has to be set above.
    if (shadow_) shadow_->index_definitions = arena_.copy(get_shadow_index_info(table_, *shadow_, arena_));
    return {};
}

/// A failure leaves a message pending.
DbResult<ColumnList> LayoutBuilder::search_column(const TableDescription::Members& members) {
    std::vector<const dbs_column*> parts;
    for (const uint16_t position : members) {
        if (position >= description_.columns.size()) {
            // The framed message shows the number when it opens and when it is flushed.
            dbs_errno = E_QDM_DD_CORRUPT;
            dbs_mesg_open("search_column");
            dbs_mesg_printf("\nColumn '%s' [%d] in table '%s' not found.", "", position, table_.name.c_str());
            return DbFailure{E_QDM_DD_CORRUPT};
        }
        parts.push_back(dbs_dd_find_column(table_, description_.columns[position].name));
    }
    return ColumnList(arena_.copy(parts));
}

DbStatus LayoutBuilder::dbs_get_combined_info() {
    const std::span<dbs_combined> fields = arena_.array<dbs_combined>(description_.combined.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const TableDescription::Combined& sent = description_.combined[i];
        const DbResult<ColumnList> parts = search_column(sent.members);
        if (!parts) {
            // Completes the message that search_column left open; without the flush it would stay
            // pending.
            dbs_mesg_printf("\nError %d in combined info : [%zu, %zu, %zu] ", parts.error(), fields.size(), i,
                            sent.members.size());
            dbs_mesg_flush();
            return parts.status();
        }
        fields[i] = {sent.name, *parts};
    }
    table_.combined = fields;
    return {};
}

DbStatus LayoutBuilder::dbs_get_relation_info() {
    if (dbs_is_audit_server()) return {};
    // Absent groups are no error: the table just has no relations.
    if (!description_.column_groups) {
        dbs_log_trace("\nNo relations specified.");
        return {};
    }
    const std::vector<TableDescription::Members>& groups = *description_.column_groups;
    dbs_log_trace("\nGetting column relation info (%zu relations).\nRelations : %zu ", groups.size(), groups.size());
    const std::span<dbs_relation> relations = arena_.array<dbs_relation>(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        dbs_log_trace("{%zu}", groups[i].size());
        const DbResult<ColumnList> parts = search_column(groups[i]);
        if (!parts) {
            dbs_mesg_printf("\nError %d in relation info : [%zu, %zu, %zu] ", parts.error(), groups.size(), i,
                            groups[i].size());
            dbs_mesg_flush();
            return parts.status();
        }
        relations[i].parts = *parts;
    }
    table_.relations = relations;
    return {};
}

DbStatus LayoutBuilder::dbs_get_conversions() {
    dbs_log_trace("\nGetting float conversion candidates : ");
    if (dbs_is_audit_server() || !dbs_client_needs_conversion()) return {};
    std::vector<const dbs_column*> floating;
    // base is in name order, and so is the resulting list.
    for (const dbs_column* column : table_.base) {
        if (!is_floating(dbs_col_value_type(*column))) continue;
        dbs_log_trace("%s ", column->name.c_str());
        floating.push_back(column);
    }
    table_.conversions = arena_.copy(floating);
    return {};
}

DbResult<const dbs_column*> LayoutBuilder::find_counter(const char* name) const {
    const dbs_column* column = dbs_dd_find_column(table_, name);
    // A counter of another type counts as missing.
    if (column && column->type == ValueType::kLong) return column;
    log_mesg("Reference", 0, "\nReference column %s not found table '%s', mode %d.", name, table_.name.c_str(),
             table_.ref_mode);
    return DbFailure{E_QDM_DD_CORRUPT};
}

DbStatus LayoutBuilder::get_refcount_info() {
    dbs_log_trace("\nGetting reference info.");
    // Set first because find_counter prints ref_mode when it fails.
    table_.ref_mode = static_cast<uint8_t>(description_.counters);
    const DbResult<const dbs_column*> up = find_counter("Refcntu");
    if (!up) return up.status();
    table_.refcntu = *up;
    const DbResult<const dbs_column*> down = find_counter("Refcntd");
    if (!down) return down.status();
    table_.refcntd = *down;
    dbs_log_trace("\nget_refcount_info done.");
    return {};
}

std::optional<ReferenceEnd> LayoutBuilder::primary_key_end() const {
    const auto primary = std::ranges::find(table_.index_definitions, kPrimaryIndex, &dbs_index::number);
    if (primary == table_.index_definitions.end() || primary->parts.empty()) return std::nullopt;
    const dbs_column& first = *primary->parts.front();
    // A key made of one column with three parts has 3 index parts and goes by the column's name; a
    // key on columns a and b goes by _index1.
    const bool one_column = dbs_col_parts(first).size() == primary->parts.size();
    ReferenceEnd end{table_.name, one_column ? first.name : ColumnName("_index1"), {}};
    return dbs_ref_resolve(table_, end) ? std::optional(end) : std::nullopt;
}

ReferenceEnd unresolved_end(std::string_view field_name) {
    // Splits the field name into table and column; the parts stay empty until the end is resolved.
    return {qpd_copy_table_name(field_name), column_name_proper(field_name), {}};
}

DbStatus LayoutBuilder::dbs_get_references() {
    dbs_log_trace("\nGetting reference nodes.");
    if (dbs_is_audit_server()) return {};

    std::vector<dbs_reference> incoming;
    for (const TableDescription::ReferenceIn& sent : description_.references_in) {
        // Looked up inside the loop, so a table without incoming references needs no primary key.
        const std::optional<ReferenceEnd> key = primary_key_end();
        if (!key) return DbFailure{E_QDM_DD_CORRUPT};
        incoming.push_back({.from = unresolved_end(sent.f_name), .to = *key, .attr = sent.mode, .incoming = true});
    }
    table_.refs_in_definitions = arena_.copy(incoming);

    // A reference that names no column spoils only the actions that need it.
    std::vector<dbs_reference> outgoing;
    for (const TableDescription::ReferenceOut& sent : description_.references_out) {
        dbs_reference reference{.from = unresolved_end(sent.from), .to = unresolved_end(sent.to), .attr = sent.mode};
        // Only the near end is looked up here. If that fails the reference is marked but kept, and
        // the build goes on.
        if (!dbs_ref_resolve(table_, reference.from)) reference.corrupt = kFromNotFound;
        outgoing.push_back(reference);
    }
    table_.refs_out_definitions = arena_.copy(outgoing);
    return {};
}

}  // namespace

DbResult<const TableLayout*> dbs_build_layout(const TableDescription& description, Arena& arena) {
    if (DbStatus status = dbs_check_description(description); !status) return DbFailure{status.error()};
    return LayoutBuilder(description, arena).build();
}

}  // namespace tarv::driver
