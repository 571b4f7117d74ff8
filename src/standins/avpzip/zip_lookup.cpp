// ZIP020: the places of a state, ZIP code and city, with their geo and county codes.
#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "standins/avp_tables/tables.h"
#include "tax/avp_interface.h"
#include "tax/record.h"
#include "util/strings.h"

namespace tarv::avp {
namespace {

namespace z = tax::avp::zip;

// kFound, kZipsOfCity, kCitiesOfZip and kSeveralCounties come with rows in the record; the other
// codes leave the rows blank.
enum Completion : int32_t {
    kFound = 0,
    kNoZipFile = 2,
    kNoCountyFile = 3,
    kInvalidState = 12,
    kNothingPassed = 13,
    kNoStateZip = 14,
    kNoStateCity = 15,
    kNoneOfThree = 16,
    kZipsOfCity = 17,
    kCitiesOfZip = 18,
    kSeveralCounties = 29,
};

// One row of zip.csv. Codes stay text, so leading zeros count when they are compared.
struct Place {
    std::string state, zip, city, geo, county, indicator;
};

struct Tables {
    // Empty when the file could not be read, unlike a file without rows, so that ZIP020 can name
    // the file that is missing.
    std::optional<std::vector<Place>> places;
    std::optional<Table> counties;
    std::vector<std::pair<std::string, int32_t>> faults;
    bool open = false;
};

Tables& tables() {
    static Tables instance;
    return instance;
}

std::optional<std::vector<Place>> read_places(const std::string& directory) {
    const std::optional<Table> table = Table::read(directory + "/zip.csv");
    if (!table) return std::nullopt;
    std::vector<Place> places;
    for (const auto& row : table->rows()) {
        places.push_back({table->value(row, "state"), table->value(row, "zip"), table->value(row, "city"),
                          table->value(row, "geo"), table->value(row, "county"), table->value(row, "indicator")});
    }
    return places;
}

// Needs the county table to be loaded, which ZIP020 checks before it writes a row. The state is
// compared without regard to case, the county code exactly; an unlisted county gives an empty
// name.
std::string county_name(const Place& place) {
    const Tables& t = tables();
    for (const auto& row : t.counties->rows()) {
        if (equal_ignoring_case(t.counties->value(row, "state"), place.state) &&
            t.counties->value(row, "county") == place.county)
            return t.counties->value(row, "name");
    }
    return {};
}

// The index must be below kMaxRows, as nothing here checks it; the loop in ZIP020 keeps to that.
void put_row(tax::RecordView& record, size_t index, const Place& place) {
    const size_t at = z::kRows + z::kRowSize * index;
    record.put_text(at + z::kRowState, place.state, z::kRowStateWidth);
    record.put_text(at + z::kRowCode, place.zip, z::kRowCodeWidth);
    record.put_text(at + z::kRowGeo, place.geo, z::kRowGeoWidth);
    record.put_text(at + z::kRowCity, place.city, z::kRowCityWidth);
    record.put_text(at + z::kRowCountyCode, place.county, z::kRowCountyCodeWidth);
    record.put_text(at + z::kRowCountyName, county_name(place), z::kRowCountyNameWidth);
    record.put_text(at + z::kRowIndicator, place.indicator, 1);
}

/// The places that match, and the code that says how.
std::pair<int32_t, std::vector<Place>> look_up(const std::string& state, const std::string& zip,
                                               const std::string& city) {
    // The caller must have checked that the places are loaded.
    const std::vector<Place>& places = *tables().places;
    const auto of_state = [&](const Place& place) { return equal_ignoring_case(place.state, state); };
    // A state is known only if at least one place lies in it. This comes before the test for an
    // empty ZIP code and city, so a bad state is reported even when nothing else was passed.
    if (state.size() != 2 || std::ranges::none_of(places, of_state)) return {kInvalidState, {}};
    if (zip.empty() && city.empty()) return {kNothingPassed, {}};
    // Each search keeps to the state and the order of the file, and compares the ZIP code or the
    // city only when asked to.
    const auto select = [&](bool by_zip, bool by_city) {
        std::vector<Place> found;
        for (const Place& place : places) {
            if (of_state(place) && (!by_zip || place.zip == zip) && (!by_city || equal_ignoring_case(place.city, city)))
                found.push_back(place);
        }
        return found;
    };
    if (city.empty()) {
        std::vector<Place> found = select(true, false);
        return {found.empty() ? kNoStateZip : kFound, std::move(found)};
    }
    if (zip.empty()) {
        std::vector<Place> found = select(false, true);
        return {found.empty() ? kNoStateCity : kFound, std::move(found)};
    }
    // With both given, the search loosens step by step: both together, then the city alone, then
    // the ZIP code alone. For a ZIP code 75001 and a city Dallas that share no place, all places
    // of Dallas come back with kZipsOfCity; only if there are none do the places of 75001 come
    // back with kCitiesOfZip.
    if (std::vector<Place> found = select(true, true); !found.empty()) return {kFound, std::move(found)};
    if (std::vector<Place> found = select(false, true); !found.empty()) return {kZipsOfCity, std::move(found)};
    if (std::vector<Place> found = select(true, false); !found.empty()) return {kCitiesOfZip, std::move(found)};
    return {kNoneOfThree, {}};
}

/// One place for each county of the places found.
std::vector<Place> one_for_each_county(const std::vector<Place>& found) {
    std::vector<Place> counties;
    // The county code alone is enough as a key because look_up returns places of a single state.
    // The first place of each county is kept, so counties 113, 113, 085 leave two places.
    std::set<std::string> seen;
    for (const Place& place : found) {
        if (seen.insert(place.county).second) counties.push_back(place);
    }
    return counties;
}

}  // namespace
}  // namespace tarv::avp

using namespace tarv;

// Returns 0 on success and 1 on failure, the reverse of AVPTAXOPEN. The argument is not used.
int32_t ZIPOPEN(int32_t) {
    avp::Tables& t = avp::tables();
    const std::string directory = avp::product_setting("AVPZIP.INI", "AVPZIP", "ZIPIN");
    t = {};
    if (directory.empty()) return 1;
    t.places = avp::read_places(directory);
    t.counties = avp::Table::read(directory + "/county.csv");
    if (const std::optional<avp::Table> faults = avp::Table::read(directory + "/faults.csv")) {
        for (const auto& row : faults->rows())
            t.faults.emplace_back(faults->value(row, "zip"),
                                  static_cast<int32_t>(avp::table_number(faults->value(row, "code"))));
    }
    // One of the two files is enough to count as open; ZIP020 then reports the other as missing on
    // each lookup that no fault answers.
    t.open = t.places || t.counties;
    return t.open ? 0 : 1;
}

// Returns 0 if the tables were open and 1 if there was nothing to close.
int32_t ZIPCLOSE() {
    const bool was_open = avp::tables().open;
    avp::tables() = {};
    return was_open ? 0 : 1;
}

void ZIP020(char* bytes) {
    namespace z = tax::avp::zip;
    tax::RecordView record(bytes, z::kRecordSize);
    const avp::Tables& t = avp::tables();
    const std::string state(trim(record.text(z::kState, z::kStateWidth)));
    const std::string zip(trim(record.text(z::kCode, z::kCodeWidth)));
    const std::string city(trim(record.text(z::kCity, z::kCityWidth)));
    // The rows are blanked before any outcome is known, so a lookup that fails shows none from an
    // earlier call.
    record.fill(z::kRows, z::kRowSize * z::kMaxRows, ' ');
    const auto complete = [&](int32_t code) { record.put<int32_t>(z::kCompletion, code); };

    // Faults come before the checks for missing files, so a listed ZIP code gets its code even
    // when neither file was read. The first matching row wins.
    const auto fault = std::ranges::find_if(t.faults, [&](const auto& each) { return each.first == zip; });
    if (fault != t.faults.end()) return complete(fault->second);
    if (!t.places) return complete(avp::kNoZipFile);
    if (!t.counties) return complete(avp::kNoCountyFile);
    auto [code, found] = avp::look_up(state, zip, city);
    // Only a plain match is reduced to counties. Two places in one county give one row and code 0;
    // places in two counties give two rows and code 29. The lists for kZipsOfCity and kCitiesOfZip
    // stay as they are.
    if (code == avp::kFound) {
        found = avp::one_for_each_county(found);
        if (found.size() > 1) code = avp::kSeveralCounties;
        found.resize(std::min(found.size(), code == avp::kFound ? size_t{1} : z::kMaxRows));
    }
    // The lists that were not reduced may be longer than the record has rows, so the limit is
    // applied here too.
    for (size_t i = 0; i < std::min(found.size(), z::kMaxRows); ++i) avp::put_row(record, i, found[i]);
    complete(code);
}
