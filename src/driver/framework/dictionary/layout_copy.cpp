/*
 * Copies a finished layout, shadow table included, so that its pointers to its own columns lead
 * into the copy. The columns of both tables are copied first, and CopiedColumns then maps an old
 * column address to the new one; lists, definitions and single pointers pass through that mapping.
 * dbs_copy_layout returns just the new layout, while dbs_own_layout also puts a dbs_dd and its
 * shadow onto it and hands out the writable columns.
 */
#include "driver/framework/dictionary/layout_copy.h"

#include <functional>

#include "driver/common/log.h"

namespace tarv::driver {
namespace {

/// One table's columns and their copies.
struct CopiedColumns {
    // Both spans have the same length and order, so a column keeps its position.
    std::span<const dbs_column> originals;
    std::span<dbs_column> copies;

    /// A column of another table stays where it is.
    const dbs_column* operator()(const dbs_column* original) const {
        // std::less orders unrelated pointers too, where the result of a plain < would be
        // unspecified. Null comes back as null.
        const std::less<const dbs_column*> before;
        const bool is_own =
            original && !before(original, originals.data()) && before(original, originals.data() + originals.size());
        return is_own ? &copies[original - originals.data()] : original;
    }
};

ColumnList copy_list(ColumnList list, const CopiedColumns& columns, Arena& arena) {
    return arena.copy(list | std::views::transform(columns));
}

template <class Record>
std::span<const Record> copy_with_parts(std::span<const Record> records, const CopiedColumns& columns, Arena& arena) {
    const std::span<Record> copies = arena.copy(records);
    // The copied records share the source's part lists until this line replaces them.
    for (Record& record : copies) record.parts = copy_list(record.parts, columns, arena);
    return copies;
}

/// Only the near end of a definition is resolved.
std::span<const dbs_reference> copy_references(std::span<const dbs_reference> references, const CopiedColumns& columns,
                                               Arena& arena) {
    const std::span<dbs_reference> copies = arena.copy(references);
    for (dbs_reference& reference : copies) {
        ReferenceEnd& near_end = reference.incoming ? reference.to : reference.from;
        near_end.parts = copy_list(near_end.parts, columns, arena);
    }
    return copies;
}

TableLayout& copy_table(const TableLayout& source, const CopiedColumns& own, const CopiedColumns& counterpart,
                        Arena& arena) {
    // The copied columns still hold the source's links. mlf_trin stays within the same table and
    // mlf_shadow leads to the other one, hence the two mappings.
    for (dbs_column& column : own.copies) {
        column.mlf_trin = own(column.mlf_trin);
        column.mlf_shadow = counterpart(column.mlf_shadow);
    }
    TableLayout& copy = arena.make<TableLayout>();
    // Takes over every member, pointers included, so a member that leads to columns has to be
    // remapped below; shadow_layout is replaced in copy_layout.
    copy = source;
    copy.columns = own.copies;
    copy.base = copy_list(source.base, own, arena);
    copy.conversions = copy_list(source.conversions, own, arena);
    copy.combined = copy_with_parts(source.combined, own, arena);
    copy.relations = copy_with_parts(source.relations, own, arena);
    copy.index_definitions = copy_with_parts(source.index_definitions, own, arena);
    copy.refs_in_definitions = copy_references(source.refs_in_definitions, own, arena);
    copy.refs_out_definitions = copy_references(source.refs_out_definitions, own, arena);
    for (const dbs_column** column : {&copy.refcntd, &copy.refcntu, &copy.rcd_utc, &copy.uuid, &copy.lang}) {
        *column = own(*column);
    }
    return copy;
}

struct CopiedLayout {
    const TableLayout& layout;
    CopiedColumns columns;
    CopiedColumns shadow_columns;
};

CopiedLayout copy_layout(const TableLayout& source, Arena& arena) {
    // Both column arrays are copied before either table, because the links run both ways.
    const CopiedColumns columns{source.columns, arena.copy(source.columns)};
    CopiedColumns shadow_columns;
    if (source.shadow_layout)
        shadow_columns = {source.shadow_layout->columns, arena.copy(source.shadow_layout->columns)};
    TableLayout& copy = copy_table(source, columns, shadow_columns, arena);
    if (source.shadow_layout) {
        dbs_log_trace("\nBegin repair dbs_dd");
        copy.shadow_layout = &copy_table(*source.shadow_layout, shadow_columns, columns, arena);
        dbs_log_trace("\nEnd repair dbs_dd");
    }
    return {copy, columns, shadow_columns};
}

/// The company's own lists, which it made from the layout's definitions, point into the copy of its columns.
void move_onto(dbs_dd& dd, const TableLayout& layout, const CopiedColumns& columns, Arena& arena) {
    // Replaces only the TableLayout base; indexes, refs_in and refs_out still point at the old
    // columns, whose addresses `columns` remembers.
    static_cast<TableLayout&>(dd) = layout;
    for (dbs_index& index : dd.indexes) index.parts = copy_list(index.parts, columns, arena);
    for (std::vector<dbs_reference>* references : {&dd.refs_in, &dd.refs_out}) {
        for (dbs_reference& reference : *references) {
            ReferenceEnd& near_end = reference.incoming ? reference.to : reference.from;
            near_end.parts = copy_list(near_end.parts, columns, arena);
        }
    }
}

}  // namespace

const TableLayout& dbs_copy_layout(const TableLayout& source, Arena& arena) {
    return copy_layout(source, arena).layout;
}

std::span<dbs_column> dbs_own_layout(dbs_dd& dd, Arena& arena) {
    // The copy has to be complete before dd is overwritten, since dd is itself the source.
    const CopiedLayout copy = copy_layout(dd, arena);
    move_onto(dd, copy.layout, copy.columns, arena);
    if (dd.shadow && copy.layout.shadow_layout) {
        move_onto(*dd.shadow, *copy.layout.shadow_layout, copy.shadow_columns, arena);
    }
    return copy.columns.copies;
}

}  // namespace tarv::driver
