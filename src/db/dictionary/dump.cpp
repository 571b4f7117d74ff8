/*
 * Writes what the dictionary has loaded as readable text, for diagnosis. The full dump walks the
 * store, tables first and then domains, and passes each formatted line to the caller's function.
 * Overloads of one method descend from the store to tables, references, columns and domains. Two
 * smaller dumps, of column groups and of enumerations, work on a record given to them and print to
 * stderr. Nothing here changes a record.
 */
#include "db/dictionary/dump.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "db/dictionary/defaults.h"
#include "db/dictionary/store.h"

namespace tarv {
namespace {

// Carries the output function through the nested descriptions, so that they need to pass along
// just the records.
class DictionaryDump {
public:
    explicit DictionaryDump(const std::function<void(std::string_view)>& output) : output_(output) {}

    // Without a store the heading is the whole output, so a dump may be asked for before the
    // dictionary is set up.
    void describe(const DictionaryStore* store) {
        line("DD description\n");
        if (!store) return;
        line("TABLES local description\n");
        for (const DictionaryStore::Records& records : store->records) {
            // Sorting by name makes dumps comparable from run to run. It is done separately for
            // each set of records, so a name present in two sets is printed twice. The map holds
            // just views and pointers into the store.
            std::map<std::string_view, const qpd_table_entry*> sorted;
            for (const auto& [name, entry] : records.tables) sorted[name] = &entry;
            for (const auto& [name, entry] : sorted) describe(*entry);
        }
        line("DOMAIN local description\n");
        for (const DictionaryStore::Records& records : store->records) {
            for (const auto& [package, file] : records.domain_files) {
                line("\tdomain list: (%s)\n", package.c_str());
                for (const qpd_domain& domain : file->domains) describe(domain);
            }
        }
    }

private:
    void describe(const qpd_table_entry& entry) {
        const qpd_table& table = *entry.table;
        line("file (%s) real_len %d int_len %d\n", table.name.c_str(), table.real_len, table.int_len);
        line("print key description:\n");
        for (const qpd_index& index : table.indexes) {
            line("\tnr (%d) active (%d) dupl (%d)\n", index.nr, index.active, index.dupl);
            for (long i = 0; const qpd_column* part : index.parts)
                line("\t\tpart [%ld] (%s)\n", i++, part->name.c_str());
        }
        line("end of key description\n");
        describe_references(entry);
        line("print all columns of (%s)\n", table.name.c_str());
        for (const qpd_column& column : table.columns) describe(table, column);
    }

    void describe_references(const qpd_table_entry& entry) {
        const qpd_table& table = *entry.table;
        line("print all from referencies of (%s)\n", table.name.c_str());
        for (const qpd_ref_from& reference : table.from_refs) describe(reference);
        line("end of from referencies\n");
        line("print all to referencies of (%s)\n", table.name.c_str());
        // `links` runs parallel to `to_refs`. A null link means that the referencing table is not
        // loaded, so the full reference is unknown and the table's own note of it is printed: the
        // field name and the flag.
        for (size_t i = 0; i < entry.links.size(); ++i) {
            if (entry.links[i]) {
                describe(*entry.links[i]);
            } else {
                line("ref to_prim f_name (%s) flag %o\n", table.to_refs[i].f_name.c_str(), table.to_refs[i].flag.bits);
            }
        }
        line("end of to referencies\n");
    }

    void describe(const qpd_ref_from& reference) {
        line("ref from (%s) to (%s) err (%s) flag %o\n", reference.from.c_str(), reference.to.c_str(),
             reference.err.c_str(), reference.flag.bits);
    }

    // Types and flags are printed in octal, sizes and offsets in decimal.
    void describe(const qpd_table& table, const qpd_column& column) {
        line("\tname (%s) offset %d type %o size %d dept %d flags %o\n", column.name.c_str(), column.offset,
             column.type, column.size, column.dept, column.flags);
        // A combined column is described by its children and must leave here: the lines below
        // dereference the domain, which every other column needs to have.
        if (column.combined()) {
            line("\tCombined\n");
            line("\tchildren: \n");
            for (long i = 0; const qpd_column* child : column.children)
                line("\t\t[%ld] (%s)\n", i++, child->name.c_str());
            return;
        }
        line("\tdomain: (%s) type %o\n", column.domain->qualified_name().c_str(), column.domain->type);
        const std::string text = qpd_default_value(table, column);
        // The blanks are cut just for this test. A default with any other content is printed in
        // full, trailing blanks included, and the parentheses make them visible.
        if (without_trailing_blanks(text).empty()) {
            line("\tdefault: all space\n");
        } else {
            line("\tdefault: (%s)\n", text.c_str());
        }
    }

    // Attributes that are empty or zero are left out, so a missing line means the value is unset.
    void describe(const qpd_domain& domain) {
        line("\t\tname (%s) type %o\n", domain.qualified_name().c_str(), domain.type);
        if (domain.convert) line("\t\tconvert %c\n", domain.convert);
        if (domain.adjust) line("\t\tadjust %c\n", domain.adjust);
        const std::pair<const char*, std::string_view> texts[] = {
            {"lechar", domain.lechar},   {"ilchar", domain.ilchar},   {"range", domain.range_text},
            {"oformat", domain.oformat}, {"iformat", domain.iformat}, {"dom_err", domain.dom_err},
        };
        for (const auto& [name, text] : texts) {
            // Passing `data()` to `%s` works because the texts of a domain record are followed by
            // a NUL; a view without one could not be printed this way.
            if (!text.empty()) line("\t\t%s (%s)\n", name, text.data());
        }
        if (domain.digv) line("\t\tdigv %d\n", domain.digv);
        if (domain.diga) line("\t\tdiga %d\n", domain.diga);
        if (domain.clen) line("\t\tclen %d\n", domain.clen);
        for (const qpd_enum_lang& list : domain.languages) {
            line("\t\tenums language (%c)\n", list.language);
            line("\t\tcount (%zu)\n", list.elements.size());
            for (const qpd_enum_element& element : list.elements) {
                line("\t\t\tenum (%s) (%s) (%d)\n", element.keyword.data(), element.text.data(), element.value);
            }
        }
    }

    // The attribute lets the compiler check the arguments against the format. Its positions are 2
    // and 3 because the implicit object counts as the first. The text is a temporary, so the
    // receiver must copy what it wants to keep.
    [[gnu::format(printf, 2, 3)]] void line(const char* format, ...) {
        va_list arguments;
        va_start(arguments, format);
        output_(vformatted(format, arguments));
        va_end(arguments);
    }

    // A reference, not a copy: the caller's function must outlive this object, as it does in
    // `qpd_dump_dd`, where the object lasts for one statement.
    const std::function<void(std::string_view)>& output_;
};

}  // namespace

void qpd_dump_dd(const std::function<void(std::string_view line)>& output) {
    DictionaryDump(output).describe(dictionary_store());
}

// Each group is printed on one line, with the number of its columns ahead of their names.
void qpd_dump_column_groups(const qpd_table& table) {
    std::fprintf(stderr, "Nr rela %zu\n", table.column_groups.size());
    for (const ColumnList group : table.column_groups) {
        std::fprintf(stderr, "Relation (%zu elts):", group.size());
        for (const qpd_column* column : group) std::fprintf(stderr, " '%s'", column->name.c_str());
        std::fprintf(stderr, " (end)\n");
    }
}

void qpd_dump_enums(const qpd_domain_file& file) {
    for (const qpd_domain& domain : file.domains) {
        if (!is_enumerated_type(domain.type)) continue;
        std::fprintf(stderr, "%s %s\n", domain.type == QDM_ENUM ? "ENUM" : "BSET", domain.qualified_name().c_str());
        for (const qpd_enum_lang& list : domain.languages) {
            // The first element's keyword heads the list. An empty list has no front element to
            // ask, so it gets an empty keyword.
            const char* const keyword = list.elements.empty() ? "" : list.elements.front().keyword.data();
            std::fprintf(stderr, "\tKeyword: %-20s, lang %c\n", keyword, list.language);
            for (const qpd_enum_element& element : list.elements) {
                // Shown unsigned because a set element may occupy bit 31: it prints as 2147483648,
                // not as a negative number.
                std::fprintf(stderr, "\t%u: %s\n", static_cast<unsigned>(element.value), element.text.data());
            }
        }
    }
}

}  // namespace tarv
