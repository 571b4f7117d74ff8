/*
 * Turns references to logical columns into lists of DBMS columns, separated by commas and
 * qualified by a table alias. A reference walks a chain of dictionary entries, while an array or
 * multi-language reference over a derived table composes names from a base name and suffixes.
 * Multi-language columns print language by language, the translation indicator ahead of the
 * values, and a one-language reference delegates to that same per-language routine. The column
 * counts must agree with what is printed, because ORDER BY positions are worked out from them.
 */
#include "sql/native/column_refs.h"

#include <array>
#include <mutex>

#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"

namespace tarv {
namespace {

// Matches the 64 bits of a language mask.
constexpr int32_t kLanguageSlots = 64;

void print_column(Printer& printer, SQLRSNatPrintContext& context, const SQLRSNatAlias* alias, const char* name) {
    alias->Print(printer, context);
    printer.Print(".");
    printer.Print(name);
}

void print_chain(Printer& printer, SQLRSNatPrintContext& context, const SQLRSNatAlias* alias,
                 const SQLNatDBSColumn* entries) {
    const int32_t length = sql_nat_chain_length(entries);
    for (int32_t k = 0; k < length; ++k) {
        if (k > 0) printer.Print(",");
        print_column(printer, context, alias, entries[k].db_name.c_str());
    }
}

void print_alias_name(Printer& printer, const SQLNatName& alias_name, const std::string& suffix) {
    if (!alias_name) return;
    printer.Print(" AS ");
    printer.Print(alias_name->c_str());
    printer.Print(suffix.c_str());
}

}  // namespace

// The table is filled once, under call_once, and is static, so the returned pointers stay valid.
// An index outside 0 to 63 gives an empty string.
const char* sql_nat_lang_code(int32_t index) {
    static std::array<std::array<char, 6>, kLanguageSlots> codes{};
    static std::once_flag filled;
    std::call_once(filled, [] {
        for (int32_t i = 0; i < kLanguageSlots; ++i) {
            std::string_view code = al_lang_code(i);
            if (i != kUndeterminedLanguage && static_cast<size_t>(i) >= al_data_langs().size()) code = "";
            // At most 5 characters are copied into a zeroed slot of 6, which leaves the
            // terminating NUL in place.
            code = code.substr(0, std::min<size_t>(code.size(), 5));
            while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
            std::copy(code.begin(), code.end(), codes[static_cast<size_t>(i)].begin());
        }
    });
    if (index < 0 || index >= kLanguageSlots) return "";
    return codes[static_cast<size_t>(index)].data();
}

void SQLRSNatColRef::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    print_column(printer, context, alias_, name_.c_str());
}

int32_t SQLRSNatArrayColRef::NumColumns() const {
    return entries_ ? sql_nat_chain_length(entries_) : descriptor_.depth;
}

// Elements count from 1, so n = 2 reads entries_[1], or gives the base name with "_2" over a
// derived table. The range check comes first because the chain is indexed without any other bound.
SQLNatName SQLRSNatArrayColRef::GetElementName(int32_t n) const {
    if (n < 1 || n > NumColumns()) {
        const std::string& name = entries_ ? entries_->name : *baseName_;
        throw SQLExUnsupported("Index " + std::to_string(n) + " out of range for column " + name);
    }
    if (entries_) return sql_nat_name(entries_[n - 1].db_name);
    return sql_nat_name(*baseName_ + "_" + std::to_string(n));
}

void SQLRSNatArrayColRef::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    if (entries_) return print_chain(printer, context, alias_, entries_);
    for (int32_t k = 1; k <= descriptor_.depth; ++k) {
        if (k > 1) printer.Print(",");
        print_column(printer, context, alias_, (*baseName_ + "_" + std::to_string(k)).c_str());
    }
}

int32_t SQLRSNatSplitOrCompressedColRef::NumColumns() const {
    return entries_ ? sql_nat_chain_length(entries_) : descriptor_.depth;
}

void SQLRSNatSplitOrCompressedColRef::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    print_chain(printer, context, alias_, entries_);
}

int32_t SQLRSNatMLFColRef::NumColumns() const {
    // Each language has one indicator plus its value columns: 3 languages with a chain of 2 give 3
    // * (1 + 2) = 9. Without entries one value column per language is assumed.
    return descriptor_.depth * (1 + (entries_ ? sql_nat_chain_length(entries_) : 1));
}

void SQLRSNatMLFColRef::PrintShadowPrefix(Printer& printer, int32_t language) const {
    // The bound on language must be tested before the shift, since shifting a 64-bit mask by 64 or
    // more is undefined. With mask 0x6, languages 1 and 2 get the prefix and 0 and 3 do not.
    if (language == 0 || language >= 64 || (*languageMask_ >> language & 1) == 0) return;
    printer.Print(" s_");
    printer.Print(sql_nat_lang_code(language));
    printer.Print("_");
}

void SQLRSNatMLFColRef::PrintAllLanguages(Printer& printer, SQLRSNatPrintContext& context,
                                          const SQLNatName& alias_name) const {
    for (int32_t i = 0; i < descriptor_.depth; ++i) {
        if (i > 0) printer.Print(",");
        // The same suffix goes into the name read from a derived table and into the AS name, so an
        // outer block finds the columns under the names an inner block gave them.
        const std::string trin = std::string("_trin_") + sql_nat_lang_code(i);
        if (derivedBase_) {
            print_column(printer, context, alias_, (*derivedBase_ + trin).c_str());
        } else {
            PrintShadowPrefix(printer, i);
            print_column(printer, context, alias_, entries_->trin->db_name.c_str());
        }
        print_alias_name(printer, alias_name, trin);
        printer.Print(",");
        PrintLanguage(printer, context, alias_name, i);
    }
}

void SQLRSNatMLFColRef::PrintLanguage(Printer& printer, SQLRSNatPrintContext& context, const SQLNatName& alias_name,
                                      int32_t language) const {
    // Reverses the formula of NumColumns: 9 columns over 3 languages give 9 / 3 - 1 = 2 values.
    const int32_t values = NumColumns() / descriptor_.depth - 1;
    for (int32_t k = 1; k <= values; ++k) {
        if (k > 1) printer.Print(",");
        std::string suffix = std::string("_") + sql_nat_lang_code(language);
        // The number is added just when a language has several values, so a single value is named
        // by the language code alone. Changing this on one side would break the match between AS
        // names and derived references.
        if (values > 1) suffix += "_" + std::to_string(k);
        if (derivedBase_) {
            print_column(printer, context, alias_, (*derivedBase_ + suffix).c_str());
        } else {
            PrintShadowPrefix(printer, language);
            print_column(printer, context, alias_, entries_[k - 1].db_name.c_str());
        }
        print_alias_name(printer, alias_name, suffix);
    }
}

void SQLRSNatMLFColRef::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    PrintAllLanguages(printer, context, nullptr);
}

int32_t SQLRSNatMLOneLang::NumColumns() const {
    // Takes one language's share of the columns and drops the indicator, which PrintLanguage does
    // not print.
    return column_->NumColumns() / column_->GetLanguageCount() - 1;
}

void SQLRSNatMLOneLang::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    column_->PrintLanguage(printer, context, nullptr, language_);
}

}  // namespace tarv
