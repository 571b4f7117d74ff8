// qdmvalidate: checks the values of tables against the domains of their columns, and reports each finding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/client/client.h"
#include "env/streams/stream.h"
#include "sql/wire/value_store.h"

namespace tarv {

/// What the run needs of the options.
struct ValidateSettings {
    int32_t trans_id = 0;
    int32_t counter_rate = 500;
    int32_t error_limit = 999999999;
    al_stream* report = nullptr;
};
ValidateSettings& validate_settings();

/// One column of the table under check.
struct ColumnCheck {
    enum Mask : uint8_t { kMandatory = 1, kDomain = 2, kMultiLanguage = 4 };
    enum Error : uint8_t { kEmpty = 1, kDomainError = 2, kMultiLanguageError = 4 };

    const qpd_column* column = nullptr;
    uint8_t mask = 0;
    uint8_t errors = 0;   // of the current row
    int32_t code = 0;     // a DomainError
    std::string message;  // of a multi-language failure
    const SQLValueStore* value = nullptr;
    int32_t first_parameter = -1;
};

/// A DomainError of the value; kDomainMultiLanguage puts the reason into `check.message`.
int validate_check_value(const qpd_column& column, const SQLValueStore& value, ColumnCheck& check);
/// Whether the row breaks a check.
bool validate_check_row(std::vector<ColumnCheck>& checks);
/// A value as the report shows it.
std::string validate_value_text(const SQLValueStore& value);

/// The report's table field: the table and company, or 11 blanks.
void validate_report_line(std::string_view field, const char* status, int32_t number, std::string_view text);

/// The message of the table under check, shown at its end.
[[gnu::format(printf, 1, 2)]] void validate_message(const char* format, ...);
std::string& validate_message_text();

/// 0 when every row passed, else -1.
int validate_table(std::string_view table, Compnr compnr);

inline constexpr int kTextColumn = 21;
inline constexpr int kCountColumn = 12;

}  // namespace tarv
