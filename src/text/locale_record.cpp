/*
 * Turns the fields of a locale line into a record's limits, direction and factors, and a record
 * into readable text. Limits are handled in two stages: `read_locale_fields` stores them as native
 * codes, and `compute_limits` later converts them through the record's converter, which must be
 * set by then. Between the two, a limit of 0 means that none was given.
 */
#include "text/locale_record.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/cirvant.h"
#include "text/locale_table.h"
#include "text/native.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv {

namespace {

// Where the optional fields of a locale line begin.
constexpr size_t kMultibyteLimitsField = 2;
constexpr size_t kSingleByteLimitsField = 6;
constexpr size_t kBidiField = 10;
constexpr size_t kInternalFactorField = 11;
constexpr size_t kDatabaseFactorField = 12;

// Reads decimal digits; text that starts with no number gives 0, which counts as absent for a
// limit and as invalid for a factor.
int32_t number_in(const std::string& field) {
    return static_cast<int32_t>(std::strtol(field.c_str(), nullptr, 10));
}

// A group counts only when all four of its fields are there. A line of 5 fields has three of the
// group that begins at 2, so that whole group is 0.
CharacterLimits<uint16_t> limits_at(std::span<const std::string> fields, size_t first) {
    if (fields.size() < first + 4) return {};
    const auto code = [&](size_t index) { return static_cast<uint16_t>(number_in(fields[first + index])); };
    return {code(0), code(1), code(2), code(3)};
}

bool check_factor(int32_t factor, TssError error) {
    if (factor <= 0) tss_error("", TssErrorKind::kFatal, error, factor);
    return factor > 0;
}

// The fixed order makes an index stand for the same limit in all three arrays of `compute_limits`.
template <typename Limits>
auto members_of(Limits& limits) {
    auto& [multi, single] = limits;
    return std::array{&multi.database_min,  &multi.database_max,  &multi.forms_min,  &multi.forms_max,
                      &single.database_min, &single.database_max, &single.forms_min, &single.forms_max};
}

template <typename Code>
std::string describe_limits(const char* heading, const CharacterLimits<Code>& limits) {
    return formatted(
        "%s:\n Database min.     : 0x%x\n Database max.     : 0x%x\n Forms min.        : 0x%x\n"
        " Forms max.        : 0x%x\n",
        heading, uint32_t{limits.database_min}, uint32_t{limits.database_max}, uint32_t{limits.forms_min},
        uint32_t{limits.forms_max});
}

}  // namespace

void set_default_factors(tss_locale& locale) {
    locale.internal_factor = locale.database_factor = TSSis_utft() ? TSSutft_factor() : 1;
}

bool read_locale_fields(tss_locale& locale, std::span<const std::string> fields) {
    locale.external_limits = {limits_at(fields, kMultibyteLimitsField), limits_at(fields, kSingleByteLimitsField)};
    if (fields.size() > kBidiField && fields[kBidiField].starts_with('1')) locale.flags |= kLocaleBidi;

    set_default_factors(locale);
    // The file's factors count only as a pair: a line of 12 fields ends with the internal one, so
    // the defaults stay. When `TSSis_utft` holds, they are not even checked.
    if (TSSis_utft() || fields.size() <= kDatabaseFactorField) return true;
    locale.internal_factor = number_in(fields[kInternalFactorField]);
    locale.database_factor = number_in(fields[kDatabaseFactorField]);
    return check_factor(locale.internal_factor, TssError::kInvalidInternalFactor) &&
           check_factor(locale.database_factor, TssError::kInvalidExternalFactor);
}

void compute_limits(tss_locale& locale) {
    const ConverterScope converter(locale.converter);
    TSSexit_on_fatal(true);
    TSSset_message_locale(locale.name);

    const auto internal = members_of(locale.limits);
    const auto external = members_of(locale.external_limits);
    const auto defaults = members_of(kDefaultLimits<uint16_t>);
    for (size_t i = 0; i < internal.size(); ++i) {
        *internal[i] = *external[i] != 0 ? TSSnative_to_wc(*external[i]) : 0;
        // A limit that is absent and one that converts to 0 both take the default, as native code
        // and as TSS character. An absent forms maximum becomes 122, `z`, in both. Afterwards no
        // limit is 0, by which the locale table recognises finished records.
        if (*internal[i] == 0) *internal[i] = *external[i] = *defaults[i];
    }
    TSSexit_on_fatal(false);
}

std::string describe_locale(const tss_locale& locale) {
    return formatted(
               "TSS locale         : %s\nTSS characterset   : %s\nNLS locale         : %s\n"
               "Internal Factor    : %d\nDatabase Factor    : %d\n",
               locale.name, locale.character_set, locale.nls_locale, locale.internal_factor, locale.database_factor) +
           describe_limits("Multi byte strings (external)", locale.external_limits.multibyte) +
           describe_limits("Single byte strings (external)", locale.external_limits.single_byte) +
           describe_limits("Multi byte strings (tss)", locale.limits.multibyte) +
           describe_limits("Single byte strings (tss)", locale.limits.single_byte);
}

// Adds the direction, which `describe_locale` leaves out.
void TSSlocale_print(const tss_locale& locale) {
    std::fprintf(stderr, "%s BIDI              : %d\n-------------------------------------\n",
                 describe_locale(locale).c_str(), (locale.flags & kLocaleBidi) != 0);
}

}  // namespace tarv
