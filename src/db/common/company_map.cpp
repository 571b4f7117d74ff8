/*
 * Keeps the company pairs of each spec free of contradictions and answers lookups in both
 * directions. Pairs enter through compnr_add_mapping, which checks a new pair against those
 * already in the map before append updates the pair list and the reverse lists together. Once the
 * specs are read, compnr_inherit_maps passes pairs down from package to module to table. A lookup
 * by name therefore needs just the most specific map that exists, and the translation of a number
 * needs just one step.
 */
#include "db/common/company_map.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ranges>

#include "env/texts/error_texts.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int32_t kConflictError = 401;

/// The lengths of the specs of a package, a module and a table.
constexpr std::array<size_t, 3> kSpecLengths{2, 5, 8};

// Shared by the whole process and reset at the start of each compnr_add_mapping. It points at
// string literals, so a pointer handed out earlier stays valid, though it does not follow later
// changes.
const char* error_text = "";

// Equal physical numbers do not count, since several logical companies may share one: 200 and 300
// can both map onto 100.
bool shares_a_number(CompanyPair existing, CompanyPair added) {
    return existing.logical == added.logical || existing.physical == added.logical ||
           existing.logical == added.physical;
}

// With 200 mapped onto 100, the pairs 200 onto 300, 100 onto 300 and 300 onto 200 fail in turn at
// the three tests. This rules out chains, so one lookup ends at the final company. Mapping 100
// onto itself remains allowed. An identical pair would fail the first test, so the caller has to
// filter it out before.
const char* conflict_between(CompanyPair existing, CompanyPair added) {
    if (existing.logical == added.logical) return "logical company number already mapped to another physical company";
    if (existing.physical == added.logical && added.physical != added.logical) {
        return "logical company number already used as a physical company";
    }
    if (existing.logical == added.physical && existing.physical != added.physical) {
        return "physical company number already used as a logical company";
    }
    return nullptr;
}

void append(compnr_map& map, CompanyPair pair) {
    map.pairs.push_back(pair);
    // A pair such as 100 onto 100 is kept in the pair list alone, where it still stops an
    // inherited pair from redirecting 100.
    if (pair.logical == pair.physical) return;
    auto company = std::ranges::find(map.physicals, pair.physical, &PhysicalCompany::number);
    if (company == map.physicals.end()) company = map.physicals.insert(map.physicals.begin(), {pair.physical, {}});
    company->logicals.push_back(pair.logical);
}

const compnr_map* find_exact(const CompanySpecs& specs, std::string_view spec) {
    const auto found = std::ranges::find(specs, spec, &compnr_spec::spec);
    return found == specs.end() ? nullptr : &found->map;
}

std::string map_text(const compnr_map& map) {
    std::string text = map.pairs.empty() ? "" : "\n\t   Logic to Physic:";
    for (const CompanyPair& pair : map.pairs) text += formatted("\n\t\t%03d --> %03d", pair.logical, pair.physical);
    for (const PhysicalCompany& company : map.physicals) {
        text += formatted("\n\t   Physic to Logic:\n\t\t%03d <--", company.number);
        for (const int16_t logical : company.logicals) text += formatted(" %03d", logical);
    }
    return text;
}

}  // namespace

int compnr_add_mapping(compnr_map& map, int16_t physical, int16_t logical, MappingMode mode) {
    error_text = "";
    const CompanyPair added{logical, physical};
    for (const CompanyPair& existing : map.pairs | std::views::reverse) {
        // This test covers each case that conflict_between could refuse, so inheriting never
        // returns -1 or touches qdm_errno.
        if (mode == MappingMode::inheriting && shares_a_number(existing, added)) return 0;
        if (existing.logical == logical && existing.physical == physical) return 0;
        if (const char* conflict = conflict_between(existing, added)) {
            error_text = conflict;
            qdm_errno = kConflictError;
            return -1;
        }
    }
    // Reached only after the comparison with the whole list, so a refused pair leaves the map
    // unchanged.
    append(map, added);
    return 0;
}

const char* compnr_error_text() {
    return error_text;
}

int16_t compnr_log_to_phys(const compnr_map& map, int16_t logical) {
    const auto pair = std::ranges::find(map.pairs, logical, &CompanyPair::logical);
    return pair == map.pairs.end() ? logical : pair->physical;
}

// The span looks into the map's own vector, so it must not be used after the map has changed or
// gone.
std::span<const int16_t> compnr_phys_to_log(const compnr_map& map, int16_t physical) {
    const auto company = std::ranges::find(map.physicals, physical, &PhysicalCompany::number);
    return company == map.physicals.end() ? std::span<const int16_t>() : company->logicals;
}

// Also true for a company that others are mapped onto: with 200 mapped onto 100, 100 is an
// identity and 200 is not.
bool compnr_is_identity(const compnr_map& map, int16_t number) {
    return compnr_log_to_phys(map, number) == number;
}

compnr_map& compnr_spec_map(CompanySpecs& specs, std::string_view spec) {
    const auto found = std::ranges::find(specs, spec, &compnr_spec::spec);
    return found != specs.end() ? found->map : specs.emplace_front(std::string(spec)).map;
}

void compnr_inherit_maps(CompanySpecs& specs) {
    // Modules are completed before tables, so that a pair of the package can travel through its
    // module to the table in a single pass.
    for (size_t level = 1; level < kSpecLengths.size(); ++level) {
        for (auto& [spec, map] : specs) {
            if (spec.size() != kSpecLengths[level]) continue;
            const compnr_map* parent = find_exact(specs, spec.substr(0, kSpecLengths[level - 1]));
            if (!parent) continue;
            for (const CompanyPair& pair : parent->pairs) {
                // The more specific spec wins: if "tc" maps 200 onto 100 and "tccom" maps 200 onto
                // 300, the module keeps 300.
                compnr_add_mapping(map, pair.physical, pair.logical, MappingMode::inheriting);
            }
        }
    }
}

const compnr_map& compnr_find_map(const CompanySpecs& specs, std::string_view name) {
    static const compnr_map identity;
    for (const size_t length : kSpecLengths | std::views::reverse) {
        // For "tccom001" the specs "tccom001", "tccom" and "tc" are tried in turn. The first one
        // found decides alone, even when its map is empty. A name shorter than the length is
        // compared whole.
        if (const compnr_map* map = find_exact(specs, name.substr(0, length))) return *map;
    }
    return identity;
}

std::string compnr_specs_text(const CompanySpecs& specs) {
    std::string text;
    for (const auto& [spec, map] : specs) text += "\n\t-- spec: '" + spec + "'" + map_text(map);
    return text;
}

void compnr_print(const CompanySpecs& specs) {
    std::fputs(compnr_specs_text(specs).c_str(), stdout);
}

}  // namespace tarv
