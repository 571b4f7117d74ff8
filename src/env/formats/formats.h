#pragma once

// The date, time and currency formats of lib/datecurr. Each line is TAG|pattern|entry 0|entry 1|...

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

/// The sections, by their tags.
enum FormatSection : char {
    UDF_COMPANY_DEF = 'A',
    UDF_CURRENCY = 'C',
    UDF_DATE = 'D',
    UDF_TIME = 'T',
    UDF_UTC_TIME = 'U',
};

const char* al_udf_name(FormatSection section);

/// Whether a lookup logs a line that it does not find.
enum class MissingFormat { kLogged, kSilent };

/// Nothing when the entry is empty, or (which is logged unless asked otherwise) when the line is missing.
std::optional<std::string> get_format_entry(FormatSection section, int32_t entry, std::string_view pattern,
                                            MissingFormat missing = MissingFormat::kLogged);
bool has_format_line(FormatSection section, std::string_view pattern);

/// The code that a company uses in one of the other four sections.
std::optional<std::string> get_format_entry_nr(FormatSection section, int32_t company,
                                               MissingFormat missing = MissingFormat::kLogged);

/// An entry of the line `code`; with an empty code, of the company's own line.
std::optional<std::string> get_company_entry(FormatSection section, std::string_view code, int32_t entry,
                                             int32_t company);

/// A place where processes share one copy of the file.
class SharedFormats {
public:
    virtual ~SharedFormats() = default;
    /// The copy of the file that was modified at that time. It lasts as long as the process.
    virtual std::optional<std::string_view> find(int64_t modified) = 0;
    /// Ignored when the place is taken.
    virtual void offer(int64_t modified, std::string_view contents) = 0;
};
void al_set_shared_formats(SharedFormats* shared);

/// Reads the file anew; the first look-up does so by itself.
bool al_read_datecurr();

}  // namespace tarv
