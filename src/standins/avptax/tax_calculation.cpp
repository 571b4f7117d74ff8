// AVPTAXCMN: the tax of a line in the levels of its ship-to jurisdiction.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "standins/avp_tables/tables.h"
#include "tax/avp_interface.h"
#include "tax/record.h"
#include "util/strings.h"

namespace tarv::avp {
namespace {

namespace t = tax::avp::tax;
namespace j = tax::avp::jurisdiction;

// A geo code without rates yields 95 in the tax record, with 99 and a ship-to code of 2 in the
// jurisdiction record; a wrong selection yields 0 and 9.
constexpr int32_t kSeeJurisdiction = 95, kSeeCodes = 99, kInvalidSelection = 9, kNotFound = 2;

// The first code goes into the tax record and the other five into the jurisdiction record. A
// default Fault is all zeros, which is what a finished calculation reports. Some callers fill it
// by position, so the order of the members matters.
struct Fault {
    int32_t general = 0, jurisdiction = 0, order_origin = 0, order_acceptance = 0, ship_to = 0, ship_from = 0;
};

struct Tables {
    // A level without a row of its own stays empty and later counts as a rate of 0.
    std::map<std::string, std::array<std::optional<double>, t::kLevels>> rates;  // by geo code
    std::map<std::string, Fault> faults;                                         // by product code
    std::string failure;
    bool open = false;
};

// One instance serves the whole process and is what the entry points below share between their
// calls.
Tables& tables() {
    static Tables instance;
    return instance;
}

int32_t code_of(const Table& table, const std::vector<std::string>& row, std::string_view name) {
    return static_cast<int32_t>(table_number(table.value(row, name)));
}

// A missing rates file fails the load and leaves its reason in `failure`; a missing faults file
// only means that there are no faults.
bool load(Tables& loaded) {
    const std::string directory = product_setting("AVPTAX.INI", "AVPTAX", "AVPIN");
    if (directory.empty()) {
        loaded.failure = "AVPIN is not set";
        return false;
    }
    const std::optional<Table> rates = Table::read(directory + "/rates.csv");
    if (!rates) {
        loaded.failure = "cannot read " + directory + "/rates.csv";
        return false;
    }
    for (const auto& row : rates->rows()) {
        const auto level = static_cast<int>(table_number(rates->value(row, "level")));
        // The level indexes a fixed array, so a row outside 0 to kLevels - 1 is skipped before it
        // can create an entry for its geo code.
        if (level < 0 || level >= t::kLevels) continue;
        // The first row of a geo code creates its entry with every level empty; a later row for
        // the same level replaces the rate.
        loaded.rates[rates->value(row, "geo")][static_cast<size_t>(level)] = table_number(rates->value(row, "rate"));
    }
    if (const std::optional<Table> faults = Table::read(directory + "/faults.csv")) {
        for (const auto& row : faults->rows()) {
            loaded.faults[faults->value(row, "product")] = {
                code_of(*faults, row, "general"),      code_of(*faults, row, "jurisdiction"),
                code_of(*faults, row, "order_origin"), code_of(*faults, row, "order_acceptance"),
                code_of(*faults, row, "ship_to"),      code_of(*faults, row, "ship_from")};
        }
    }
    return true;
}

// All six codes are written whatever the outcome, so none from an earlier call stays in the
// caller's records.
void complete(tax::RecordView& tax_record, tax::RecordView& jurisdiction, const Fault& codes) {
    tax_record.put<int32_t>(t::kCompletion, codes.general);
    jurisdiction.put<int32_t>(j::kCompletion, codes.jurisdiction);
    jurisdiction.put<int32_t>(j::POOJurRC, codes.order_origin);
    jurisdiction.put<int32_t>(j::POAJurRC, codes.order_acceptance);
    jurisdiction.put<int32_t>(j::ShpToJurRC, codes.ship_to);
    jurisdiction.put<int32_t>(j::ShpFrJurRC, codes.ship_from);
}

}  // namespace
}  // namespace tarv::avp

using namespace tarv;

int32_t AVPTAXOPEN() {
    avp::Tables& tables = avp::tables();
    // Earlier rates, faults and failure text go first, so opening again does not merge two loads
    // and a failed one leaves no rates behind.
    tables = {};
    tables.open = avp::load(tables);
    return tables.open ? 1 : 0;
}

// Returns 1 only if the tables were open. The failure text is dropped as well, so AVPTAX_IO_ERR
// prints nothing after a close.
int32_t AVPTAXCLOSE() {
    const bool was_open = avp::tables().open;
    avp::tables() = {};
    return was_open ? 1 : 0;
}

void AVPTAX_IO_ERR(int32_t) {
    const std::string& failure = avp::tables().failure;
    if (!failure.empty()) std::fprintf(stderr, "AVPTAX: %s\n", failure.c_str());
}

// The checks run in order: selection, then a fault for the product, then the rates of the ship-to
// geo code. Tables that are not open are empty, so a call then ends as an unknown geo code.
void AVPTAXCMN(char* tax_bytes, int32_t selection, char* jurisdiction_bytes) {
    namespace t = tax::avp::tax;
    namespace j = tax::avp::jurisdiction;
    tax::RecordView tax_record(tax_bytes, t::kRecordSize);
    tax::RecordView jurisdiction(jurisdiction_bytes, j::kRecordSize);
    const avp::Tables& tables = avp::tables();
    if (selection != tax::avp::kTaxSelection)
        return avp::complete(tax_record, jurisdiction, {0, avp::kInvalidSelection});

    // The record's fields are of fixed width, so blanks are trimmed to match the trimmed values of
    // the tables. The match is case-sensitive.
    const std::string product(trim(tax_record.text(t::kProductCode, t::kProductCodeWidth)));
    if (const auto fault = tables.faults.find(product); fault != tables.faults.end())
        return avp::complete(tax_record, jurisdiction, fault->second);
    const std::string geo(trim(jurisdiction.text(j::kShipTo + j::kGroupGeo, j::kGroupGeoWidth)));
    const auto rates = tables.rates.find(geo);
    if (rates == tables.rates.end()) {
        jurisdiction.set_byte(j::kResultIndicator, '0');
        return avp::complete(
            tax_record, jurisdiction,
            {.general = avp::kSeeJurisdiction, .jurisdiction = avp::kSeeCodes, .ship_to = avp::kNotFound});
    }
    const double line_amount = tax_record.get<double>(t::kLineAmount);
    for (size_t level = 0; level < static_cast<size_t>(t::kLevels); ++level) {
        const double override_amount = tax_record.get<double>(t::kOverrideAmount + level * t::kOverrideStep);
        const auto override_rate =
            static_cast<double>(tax_record.get<float>(t::kOverrideRate + level * t::kOverrideStep));
        // A zero override means none. With a line amount of 200 and a table rate of 0.05 the tax
        // is 10; an override rate of 0.07 makes it 14. An override amount of 3 makes it 3, while
        // the rate written back is still the one chosen here.
        const double rate = override_rate != 0 ? override_rate : rates->second[level].value_or(0);
        const double amount = override_amount != 0 ? override_amount : line_amount * rate;
        // Amounts lie side by side as 8-byte doubles and rates as 4-byte floats, each indexed by
        // level.
        tax_record.put<double>(t::kAmounts + 8 * level, amount);
        tax_record.put<float>(t::kRates + 4 * level, static_cast<float>(rate));
    }
    jurisdiction.set_byte(j::kResultIndicator, '1');
    // The whole field is blanked first, so nothing of an earlier text stays behind a shorter name.
    tax_record.put_text(t::kReturnedText, std::string(t::kReturnedWidth, ' '), t::kReturnedWidth);
    tax_record.put_text(t::kReturnedText, jurisdiction.text(j::kShipTo + j::kGroupName, j::kGroupNameWidth),
                        t::kReturnedWidth);
    avp::complete(tax_record, jurisdiction, {});
}
