/*
 * Turns the column entries of a table file into drafts with their places in the row, and builds
 * the row of default values beside them. Each entry goes through a reader of its own, which
 * collects the attribute lines first and checks name, domain and size afterwards, because type and
 * length come from the domain. The running offset ties the columns together: one starts where the
 * one before it ended, without alignment. Whatever cannot be accepted ends the whole reading with
 * a TableFault.
 */
#include "db/dictionary/column_section.h"

#include "db/dictionary/defaults.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/table_file.h"
#include "env/texts/data_languages.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// Reads the attribute lines of one column, and works out its size.
class ColumnReader {
public:
    // While the attributes are read, line_ follows them, so that a fault names the line that
    // caused it. Afterwards it returns to the entry's own line, for the checks that concern the
    // column as a whole.
    ColumnReader(const TableName& table, const SourceEntry& entry) : table_(table), line_(entry.line.number) {
        draft_.line = line_;
        for (const SourceLine& line : entry.attributes) {
            line_ = line.number;
            read_attribute(line);
        }
        line_ = draft_.line;
        check_name();
        // A column can turn out combined in two ways: by its own C or T line, or by the type of
        // its domain, which apply_domain finds out. Hence the second test. In both cases the
        // domain is dropped and size_ stays 0.
        if (!column_.combined()) apply_domain();
        if (column_.combined()) column_.domain = nullptr;
    }

    ColumnDraft& draft() { return draft_; }
    size_t size() const { return size_; }
    std::string_view default_text() const { return default_text_; }
    bool uses_new_domains() const { return uses_new_domains_; }

private:
    // Keys are tested by their beginning: R takes in RE, RE.M and RF, which read_reference then
    // tells apart. A longer key must therefore be tested before a shorter one that begins it, as
    // CDF: is before C.
    void read_attribute(const SourceLine& line) {
        if (line.key_is("CDF:")) {
            mark_customer_defined();
        } else if (line.key_is("C")) {
            column_.type = QDM_COMBINED;
            draft_.child_names = line.names();
            for (std::string_view& name : draft_.child_names) name = name.substr(0, name.find(' '));
        } else if (line.key_is("DB")) {
            column_.flags |= kColumnInactive;
        } else if (line.key_is("DEF")) {
            default_text_ = line.value();
        } else if (line.key_is("DEP")) {
            set_depth(line.integer());
        } else if (line.key_is("DO")) {
            find_domain(line.value());
        } else if (line.key_is("F")) {
            column_.flags |= kColumnMandatory;
        } else if (line.key_is("M")) {
            if (line.integer() == 1) mark_multi_language();
        } else if (line.key_is("N")) {
            column_.name = without_trailing_blanks(line.value());
            // A default counts only if its DEF line comes after the N line; one read earlier is
            // dropped here.
            default_text_ = {};
        } else if (line.key_is("R")) {
            read_reference(line);
        } else if (line.key_is("T")) {
            column_.type = QDM_COMBINED;
        }
    }

    // RE opens a reference; RE.M and RF add to the latest one, and are skipped while there is
    // none. RE.M has to be tested before RE, which would otherwise take it for a new reference.
    void read_reference(const SourceLine& line) {
        std::vector<qpd_ref_from>& references = draft_.references;
        if (line.key_is("RE.M")) {
            if (!references.empty()) references.back().flag = qpd_ref_mode(line.value());
        } else if (line.key_is("RE")) {
            references.emplace_back().to = without_trailing_blanks(line.value());
            column_.flags |= kColumnReference;
        } else if (line.key_is("RF")) {
            if (!references.empty()) references.back().err = line.value();
        }
    }

    // CDF excludes both MULA and DEP. The lines may come in either order, so all three methods
    // check for what was set before them.
    void mark_customer_defined() {
        if (column_.multi_language()) refuse_combination("MLF setup", "has CDF set and MULA set");
        if (depth_ != 0) refuse_combination("CDF setup", "is an array column and has CDF set");
        column_.flags |= kColumnCdf;
    }

    void set_depth(int32_t depth) {
        if (column_.has(kColumnCdf)) refuse_combination("MLF setup", "is an ARRAY with CDF set");
        // The upper limit is what the one byte of the column's dept can hold.
        if (depth < 0 || depth > UINT8_MAX) refuse("column", "must have 1 to 255 elements");
        depth_ = depth;
    }

    void mark_multi_language() {
        // Without data languages the mark is ignored, and the column keeps the depth of its DEP
        // line.
        if (al_available_lang_count() <= 0) return;
        if (column_.has(kColumnCdf)) refuse_combination("MLF setup", "has MULA set and CDF set");
        column_.flags |= kColumnMultiLanguage;
    }

    /// A table of the new version may use the plain domain files.
    void find_domain(std::string_view value) {
        const std::string name(without_trailing_blanks(value));
        // This lookup must come first: it loads the package's domain file, while qpd_domain_path
        // finds only what is loaded. A package without a file is recorded with no domains, so the
        // test below asks for more than a record.
        column_.domain = qpd_lookup_domain(name);
        if (qpd_get_dd_mode() == kDdModeNew) {
            const qpd_domain_file* const file = qpd_domain_path(name.substr(0, kPackageCodeLength));
            uses_new_domains_ = file && !file->domains.empty();
            // Until the end of this block lookups go to the plain version, where a domain missing
            // from the new files may still be found.
            const ScopedDictionaryVersion plain(DictionaryVersion::kPlain);
            if (!column_.domain) column_.domain = qpd_lookup_domain(name);
        }
        if (column_.domain) return;
        // The last member is `corrupt`: a domain that is not found ends the reading without
        // E_QDM_DD_CORRUPT.
        throw TableFault{"search domain", line_, formatted("search domain '%s' failed\n", name.c_str()), false};
    }

    void check_name() const {
        if (column_.name_proper().empty() || column_.name.view()[kTableNameLength] != '.') {
            refuse("column", "must have a name of the form tttttnnn.column");
        }
    }

    void apply_domain() {
        if (!column_.domain) refuse("column", "has no domain");
        column_.type = column_.domain->type;
        if (column_.combined()) return;
        const int length = column_.domain->clen;
        if (column_.type == QDM_NO_TYPE || length <= 0 || length < number_size(column_.type)) {
            refuse("column", "has a domain without a valid type and length");
        }
        if (column_.multi_language()) {
            if (!is_string_type(column_.type)) refuse("MLF setup", "has MULA set but is not a STRING type.");
            // One element for each language, whatever a DEP line said. Such a column does not get
            // kColumnArray.
            depth_ = al_available_lang_count();
        } else if (depth_ >= 2) {
            column_.flags |= kColumnArray;
        }
        column_.dept = static_cast<uint8_t>(std::max(depth_, 1));
        // A multi-language element is one byte longer than the domain's length, for its language
        // byte. Length 30 with three languages gives (30 + 1) * 3 = 93 bytes; an ordinary column
        // without a DEP line has dept 1 and takes 30.
        size_ = static_cast<size_t>(length + (column_.multi_language() ? 1 : 0)) * column_.dept;
        if (column_.type != QDM_BLOB) return;
        if (!default_text_.empty()) refuse("BLOB column", "is of type BLOB and has a default value.");
        if (depth_ > 1) refuse("BLOB column", "is of type BLOB and is an array column.");
    }

    [[noreturn]] void refuse(LogArea area, const char* reason) const {
        throw TableFault{area, line_, formatted("column %s %s", column_.name.c_str(), reason)};
    }

    [[noreturn]] void refuse_combination(LogArea area, const char* reason) const {
        throw TableFault{area, line_,
                         formatted("column %s.%s %s. The combination is not supported.", table_.c_str(),
                                   std::string(column_.name_proper()).c_str(), reason)};
    }

    TableName table_;
    int line_;
    ColumnDraft draft_;
    // Bound to draft_, which therefore has to be declared before it. A copied reader would still
    // write into the first one's draft.
    qpd_column& column_ = draft_.column;
    int32_t depth_ = 0;
    size_t size_ = 0;
    std::string_view default_text_;
    bool uses_new_domains_ = false;
};

}  // namespace

ColumnSection read_column_section(const TableName& table, std::span<const SourceEntry> entries) {
    ColumnSection section;
    size_t offset = 0;
    for (const SourceEntry& entry : entries) {
        ColumnReader reader(table, entry);
        section.uses_new_domains |= reader.uses_new_domains();
        // With 10 bytes taken and a column of 93, start is 10 and offset becomes 103. A combined
        // column has size 0 and moves nothing.
        const size_t start = std::exchange(offset, offset + reader.size());
        // Beyond the limit no column is stored, which keeps the casts to 16 bits below exact. The
        // remaining entries are still read and checked.
        if (offset > kMaxRecordLength) continue;  // only to learn the whole length

        qpd_column& column = reader.draft().column;
        if (!column.combined()) {
            column.offset = static_cast<uint16_t>(start);
            column.size = static_cast<uint16_t>(reader.size());
            // fill_default writes at the column's place in the row, so offset and size must be
            // set, and the row extended to the column's end, before it is called.
            section.defaults.resize(offset);
            fill_default(column, section.defaults, reader.default_text());
        }
        // Inactive columns keep their room in the row, but those at its end do not count. Sizes of
        // 10, 4 (inactive), 6 and 8 (inactive) give a real_len of 20, while the defaults take 28
        // bytes.
        if (!column.has(kColumnInactive)) section.real_len = static_cast<uint16_t>(offset);
        // This comes last, because it moves from the draft that `column` refers to.
        section.columns.push_back(std::move(reader.draft()));
    }
    if (offset > kMaxRecordLength) {
        throw TableFault{"MLF setup", 0,
                         formatted("Table %s exceeds maximum internal record length. max = %u, actual length = %zu",
                                   table.c_str(), kMaxRecordLength, offset)};
    }
    return section;
}

}  // namespace tarv
