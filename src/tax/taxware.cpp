/*
 * Answers address and tax requests by calling two product libraries that work on records of fixed
 * layout. Initialising loads the libraries, checks their settings and opens both products, and the
 * function pointers found on the way are what the request methods test before they start. A
 * request's numbered fields are copied into a blanked record, the product fills its answer into
 * the same record, and the answer goes out through the caller's send function as a header and
 * rows. Whatever prevents an answer is reported as a status message instead. The request methods
 * return 0 when their messages went out and 1 when a send failed.
 */
#include "tax/taxware.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "env/files/directories.h"
#include "env/settings/profile.h"
#include "platform/process.h"
#include "tax/message.h"
#include "tax/record.h"
#include "util/strings.h"

namespace tarv::tax {
namespace {

using ZipRecord = Record<avp::zip::kRecordSize>;
using JurisdictionRecord = Record<avp::jurisdiction::kRecordSize>;
using TaxRecord = Record<avp::tax::kRecordSize>;

// The status code sent when the product's function is not loaded, when a number in the request is
// not finite, or when the tax result cannot be put into a message.
constexpr int32_t kBadRequest = 15;
// A standard tax request ends with field 47 and an enhanced one with field 57, so the count of
// separators tells them apart.
constexpr int kEnhancedSeparators = 48;

struct Setting {
    const char* file;
    const char* section;
    const char* key;
};

// These are checked in this order, and the first one without a value ends the initialisation.
constexpr Setting kSettings[] = {
    {"AVPTAX.INI", "AVPTAX", "AVPAUDIT"},   {"AVPTAX.INI", "AVPTAX", "AVPIN"},    {"AVPTAX.INI", "AVPTAX", "AVPOUT"},
    {"AVPTAX.INI", "AVPTAX", "AVPTEMP"},    {"AVPZIP.INI", "AVPZIP", "ZIPIN"},    {"AVPZIP.INI", "AVPZIP", "ZIPOUT"},
    {"AVPZIP.INI", "AVPZIP", "ZIPTEMP"},    {"AVPSTEP.INI", "AVPSTEP", "STEPIN"}, {"AVPSTEP.INI", "AVPSTEP", "STEPOUT"},
    {"AVPSTEP.INI", "AVPSTEP", "STEPTEMP"},
};

// Completion codes of the tax record with which a result is still sent. 0 is among them, so plain
// success passes the same test.
constexpr int32_t kIgnorableCodes[] = {0, 4, 18, 19, 51, 63, 83};

/// Where a data field goes in a record: its place and its room.
struct TextPlace {
    int field;
    size_t offset, room;
};

/// Fields 6 to 21: four groups of name, state, ZIP and geo code.
constexpr size_t kGroupOrder[] = {avp::jurisdiction::kShipTo, avp::jurisdiction::kOrderOrigin,
                                  avp::jurisdiction::kShipFrom, avp::jurisdiction::kOrderAcceptance};

// Fields 34 and 36 are left out because they are stored as single bytes, not as text.
constexpr TextPlace kTaxTexts[] = {
    {29, avp::tax::kProductCode, avp::tax::kProductCodeWidth}, {30, avp::tax::kText30, avp::tax::kText30Width},
    {31, avp::tax::kText31, avp::tax::kText31Width},           {32, avp::tax::kText32, avp::tax::kText32Width},
    {33, avp::tax::kText33, avp::tax::kText33Width},           {35, avp::tax::kText35, avp::tax::kText35Width},
    {37, avp::tax::kText37, avp::tax::kText37Width},
};

/// The levels in the order in which a request names them.
constexpr int kStandardLevels[] = {1, 2, 3, 4, 5};
// The position is the request's order and the value is the slot in the record: the fifth enhanced
// amount, field 42, goes to slot 7. The results are read back through the same table, so they
// leave in the order in which the overrides came.
constexpr int kEnhancedLevels[] = {0, 1, 2, 3, 7, 6, 4, 5};

/// Copies the data fields into records, logging each text that is cut to its room, and noting a number that no
/// record can hold.
class FieldCopier {
public:
    FieldCopier(std::string_view data, TaxwareBackEnd& back_end, void (*log)(TaxwareBackEnd&, std::string_view))
        : data_(data), back_end_(back_end), log_(log) {}

    // A missing field counts as empty and writes nothing. A short text leaves the rest of its room
    // as it was, so the blanks filled in beforehand serve as padding.
    template <size_t Size>
    void text(Record<Size>& record, int field, size_t offset, size_t room) {
        if (!record.put_text(offset, field_or_empty(data_, field), room))
            log_(back_end_, formatted("Data field %d cut to %zu characters.", field, room));
    }
    // An empty or missing field leaves the byte that the record already has.
    template <size_t Size>
    void first_character(Record<Size>& record, int field, size_t offset) {
        const std::string_view value = field_or_empty(data_, field);
        if (!value.empty() && value.front() != '\0') record.set_byte(offset, value.front());
    }
    // The value is returned even when it is not finite, and the flag stays down from then on. The
    // caller must therefore ask all_finite before the record goes to the product.
    double number(int field) {
        const double value = field_number(data_, field);
        if (!std::isfinite(value)) finite_ = false;
        return value;
    }
    int32_t integer(int field) { return field_integer(data_, field); }
    bool all_finite() const { return finite_; }

private:
    // Only a view, so the request's text must outlive the copier.
    std::string_view data_;
    TaxwareBackEnd& back_end_;
    void (*log_)(TaxwareBackEnd&, std::string_view);
    bool finite_ = true;
};

void prepare_tax_record(TaxRecord& record) {
    // Blanks go over the whole record first, then zeros over the ranges that need them, each from
    // its first offset up to but not including its second, and the single flags last. Another
    // order would wipe out what was set before.
    record.fill(0, TaxRecord::kSize, ' ');
    for (const auto& range : avp::tax::kZeroRanges) record.fill(range[0], range[1] - range[0], '\0');
    record.set_byte(avp::tax::kFlag34, 1);
    record.set_byte(avp::tax::kRequestFlag, 'Y');
    record.set_byte(avp::tax::kRequestKind, ' ');
}

// Packs four return codes into the decimals of one status, a digit for each code above 1. With the
// POO and ShpTo codes above 1 and the others not, the result is 1399 + 0.1 + 0.0001 = 1399.1001.
double status_of_jurisdiction(const JurisdictionRecord& record) {
    namespace j = avp::jurisdiction;
    const auto above_one = [&](size_t offset) { return record.get<int32_t>(offset) > 1 ? 1 : 0; };
    return 1399 + 0.1 * above_one(j::POOJurRC) + 0.01 * above_one(j::POAJurRC) + 0.001 * above_one(j::ShpFrJurRC) +
           0.0001 * above_one(j::ShpToJurRC);
}

}  // namespace

// Closing first makes a repeated call start afresh. The steps depend on each other in this order,
// and the first that fails gives the result.
InitResult TaxwareBackEnd::initialise() {
    close();
    // The variable's presence alone switches the log on, whatever its value.
    log_.open(platform::get_variable("AVPDEBUG") != nullptr);
    if (const InitResult loaded = load_libraries(); loaded != kReady) return loaded;
    if (const InitResult checked = check_settings(); checked != kReady) return checked;
    return open_products();
}

InitResult TaxwareBackEnd::load_libraries() {
    log("Loading AVPTAX.DLL.");
    if (!tax_library_.load("avptax")) {
        log("Loading AVPTAX.DLL failed, possible problem with PATH.");
        return kCannotOpen;
    }
    log("Loading AVPTAX.DLL succeeded.");
    Functions& f = functions_;
    // Each look-up fills its pointer, and the chain stops at the first miss, so the pointers after
    // it are not looked up.
    if (!tax_library_.find_symbol("AVPTAXOPEN", f.tax_open) || !tax_library_.find_symbol("AVPTAXCLOSE", f.tax_close) ||
        !tax_library_.find_symbol("AVPTAXCMN", f.tax_common) ||
        !tax_library_.find_symbol("AVPTAX_IO_ERR", f.tax_io_error)) {
        log("Missing function in DLL.");
        return kCannotOpen;
    }
    log("Loading AVPZIP.DLL.");
    if (!zip_library_.load("avpzip")) {
        log("Loading AVPZIP.DLL failed, possible problem with PATH.");
        return kCannotOpen;
    }
    log("Loading AVPZIP.DLL succeeded.");
    if (!zip_library_.find_function("ZIPOPEN", f.zip_open) || !zip_library_.find_function("ZIPCLOSE", f.zip_close) ||
        !zip_library_.find_function("ZIP020", f.zip_lookup)) {
        log("Missing function in DLL.");
        return kCannotOpen;
    }
    return kReady;
}

InitResult TaxwareBackEnd::check_settings() {
    log("Checking environment variables");
    const std::string directory = get_qrv_dir() + "/lib";
    for (const Setting& setting : kSettings) {
        const std::string value =
            read_profile_string(profile_file_path(directory, setting.file), setting.section, setting.key);
        // A key that is missing and one with an empty value are treated alike, and give a result
        // of their own, apart from that of a library that fails to load.
        if (value.empty()) {
            log(formatted("%s not set.", setting.key));
            return kNotConfigured;
        }
        log(formatted("%s - <%s>", setting.key, value.c_str()));
    }
    return kReady;
}

InitResult TaxwareBackEnd::open_products() {
    log("Initialize Tax Structure.");
    log("Initialize Jursdiction Structure.");
    // The two products report in opposite ways: 0 from tax_open is a failure, while 0 from
    // zip_open below is success.
    if (functions_.tax_open() == 0) {
        functions_.tax_io_error(0);
        log(formatted("TaxOpen failed: %s", ""));
        return kCannotOpen;
    }
    log("TaxOpen succeeded.");
    log("Initialize Zip Structure.");
    if (functions_.zip_open(avp::kZipOpenMode) != 0) {
        log(formatted("ZipOpen failed: %s", "Unknown"));
        return kCannotOpen;
    }
    log("ZipOpen succeeded.");
    return kReady;
}

// A function that was never found is skipped, so this may be called before any initialisation and
// more than once. The results read in opposite ways here too: nonzero is a failure for zip_close
// and a success for tax_close.
void TaxwareBackEnd::close() {
    if (functions_.zip_close) {
        log("Initialize Zip Structure.");
        log(functions_.zip_close() != 0 ? formatted("ZipClose/ZIP020 failed: %s", "Unknown")
                                        : std::string("ZipClose/ZIP020 passed."));
    }
    if (functions_.tax_close) {
        log("Initialize Tax Structure.");
        log("Initialize Jursdiction Structure.");
        log(functions_.tax_close() != 0 ? std::string("AvpTaxClose/TAX010 passed.")
                                        : formatted("AvpTaxClose/TAX010 failed: %s", "Unknowns"));
    }
    // The pointers lead into the libraries, so they are cleared before these are released; the
    // request methods then see null and answer with a status.
    functions_ = {};
    tax_library_.release();
    zip_library_.release();
}

int TaxwareBackEnd::address_lookup(std::string_view data, const Send& send) {
    namespace z = avp::zip;
    if (!functions_.zip_lookup) return send_status(send, kTaxware, kBadRequest);
    const auto record = std::make_unique<ZipRecord>();
    record->fill(0, 8, ' ');
    log("Initialize Zip Structure.");
    log("Format Address.");
    FieldCopier copy(data, *this, [](TaxwareBackEnd& self, std::string_view text) { self.log(text); });
    copy.text(*record, 6, z::kCity, z::kCityWidth);
    copy.text(*record, 7, z::kState, z::kStateWidth);
    copy.text(*record, 8, z::kCode, z::kCodeWidth);
    record->put<int32_t>(z::kAction, 0);
    log("Call ZIP020Add/ZIP020 to determine Geo Code.");
    // The product gets only the address of the bytes, and its answer is read from the same record
    // afterwards.
    functions_.zip_lookup(record->data());
    log("Return from ZIP020Add/ZIP020.");

    const int32_t completion = record->get<int32_t>(z::kCompletion);
    // Any other completion has no rows to send and goes out as a status of 1100 plus its value.
    if (completion != z::kFound && completion != z::kSeveralCounties)
        return send_status(send, kTaxware, 1100.0 + completion);
    log("Send Address.");
    int32_t rows = 1;
    if (completion == z::kSeveralCounties) {
        // The table carries no count that is used here: rows are counted until one whose state is
        // two blanks, or until the table's end. When the first row is blank the header goes out
        // with a count of 0 and no rows follow.
        rows = 0;
        while (rows < static_cast<int32_t>(z::kMaxRows) &&
               record->text(z::kRows + z::kRowSize * static_cast<size_t>(rows) + z::kRowState, z::kRowStateWidth) !=
                   "  ")
            ++rows;
    }
    // The text can be taken without a test: six integers of at most 11 characters, each with its
    // separator, come to 72 at most, far below the limit.
    std::string header =
        *FiscorMessage().header(kResultHeader, kAddressLookup, 1, kTaxware, rows).integer(completion).text();
    if (!send(header)) return 1;
    for (int32_t row = 1; row <= rows; ++row) {
        // Rows are numbered from 1 in the messages but lie from 0 in the record, so row 1 is at
        // kRows itself.
        const size_t at = z::kRows + z::kRowSize * static_cast<size_t>(row - 1);
        const std::optional<std::string> text = FiscorMessage()
                                                    .header(kResultRow, kAddressLookup, 1, kTaxware, row)
                                                    .text(record->text(at + z::kRowCity, z::kRowCityWidth))
                                                    .text(record->text(at + z::kRowState, z::kRowStateWidth))
                                                    .text(record->text(at + z::kRowCode, z::kRowCodeWidth))
                                                    .text(record->text(at + z::kRowGeo, z::kRowGeoWidth))
                                                    .text(record->text(at + z::kRowCountyCode, z::kRowCountyCodeWidth))
                                                    .text(record->text(at + z::kRowCountyName, z::kRowCountyNameWidth))
                                                    .text(record->text(at + z::kRowIndicator, 1))
                                                    .text();
        if (!send(*text)) return 1;
    }
    return 0;
}

int TaxwareBackEnd::tax_calculation(std::string_view data, const Send& send) {
    namespace j = avp::jurisdiction;
    namespace t = avp::tax;
    if (!functions_.tax_common) return send_status(send, kTaxware, kBadRequest);
    const auto jurisdiction = std::make_unique<JurisdictionRecord>();
    const auto tax = std::make_unique<TaxRecord>();
    // As in the tax record, blanks come first and the zeros for the numeric part go over them.
    jurisdiction->fill(0, JurisdictionRecord::kSize, ' ');
    jurisdiction->fill(j::kZeroFrom, j::kZeroTo - j::kZeroFrom, '\0');
    log("Initialize Jursdiction Structure.");
    prepare_tax_record(*tax);
    log("Initialize Tax Structure.");
    tax->set_byte(t::kRequestFlag, 'Y');
    tax->set_byte(t::kRequestKind, '1');

    const bool enhanced = separator_count(data) > kEnhancedSeparators;
    FieldCopier copy(data, *this, [](TaxwareBackEnd& self, std::string_view text) { self.log(text); });
    for (size_t group = 0; group < std::size(kGroupOrder); ++group) {
        const size_t at = kGroupOrder[group];
        // Each group takes four fields in a row: the third group, index 2, begins at 6 + 2 * 4 =
        // 14 and takes fields 14 to 17.
        const int first = 6 + static_cast<int>(group) * 4;
        copy.text(*jurisdiction, first, at + j::kGroupName, j::kGroupNameWidth);
        copy.text(*jurisdiction, first + 1, at + j::kGroupState, j::kGroupStateWidth);
        copy.text(*jurisdiction, first + 2, at + j::kGroupZip, j::kGroupZipWidth);
        copy.text(*jurisdiction, first + 3, at + j::kGroupGeo, j::kGroupGeoWidth);
    }
    copy.first_character(*jurisdiction, 22, j::kFirstIndicator);
    copy.first_character(*jurisdiction, 23, j::kSecondIndicator);
    tax->put(t::kLineAmount, copy.number(24));
    tax->put(t::kSecondAmount, copy.number(25));
    tax->put(t::kThirdAmount, copy.number(26));
    // Only the low byte of the integer is kept, so 300 would be stored as 44.
    tax->set_byte(t::kSmallInteger, static_cast<char>(copy.integer(27)));
    tax->put<int32_t>(t::kInteger, copy.integer(28));
    for (const TextPlace& place : kTaxTexts) copy.text(*tax, place.field, place.offset, place.room);
    // The second place takes the text as the record holds it, already cut to its room, so this has
    // to follow the loop.
    tax->put_text(t::kText35Copy, tax->text(t::kText35, t::kText35Width), t::kText35Width);
    // This replaces the 1 set while the record was prepared; a missing or unreadable field gives
    // 0.
    tax->set_byte(t::kFlag34, static_cast<char>(copy.integer(34)));
    tax->set_byte(t::kFlag36, static_cast<char>(copy.integer(36)));

    const std::span<const int> levels = enhanced ? std::span<const int>(kEnhancedLevels) : kStandardLevels;
    // The rates follow the amounts directly: with 5 levels the amounts are fields 38 to 42 and the
    // rates 43 to 47, with 8 levels 38 to 45 and 46 to 53.
    const int rates_from = 38 + static_cast<int>(levels.size());
    double amounts = 0, rates = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        // Slots lie kOverrideStep bytes apart, and both the amount and the rate of a level are
        // found by the same distance from their first places.
        const size_t at = static_cast<size_t>(levels[i]) * t::kOverrideStep;
        const double amount = copy.number(38 + static_cast<int>(i));
        const auto rate = static_cast<float>(copy.number(rates_from + static_cast<int>(i)));
        tax->put(t::kOverrideAmount + at, amount);
        tax->put(t::kOverrideRate + at, rate);
        amounts += amount;
        rates += rate;
    }
    if (enhanced) {
        copy.first_character(*tax, 54, t::kCode54);
        for (size_t k = 0; k < 4; ++k) {
            // The same two fields are repeated in four places each; those of field 55 lie side by
            // side, those of field 56 at a step of their own.
            copy.text(*tax, 55, t::kCode55 + k * t::kCode55Width, t::kCode55Width);
            copy.text(*tax, 56, t::kCode56 + k * t::kCode56Step, t::kCode56Width);
        }
        copy.first_character(*tax, 57, t::kEnhancedFlag);
        for (size_t at = t::kEnhancedFlagsFrom; at < t::kEnhancedFlagsTo; ++at) copy.first_character(*tax, 57, at);
        // A request whose overrides are all 0 goes without the mark.
        if (amounts != 0 || rates != 0) tax->set_byte(t::kEnhancedMark, 'E');
    }
    // Tested once, after the last number is copied and before the product is called, so no
    // infinity or NaN from the request reaches it.
    if (!copy.all_finite()) return send_status(send, kTaxware, kBadRequest);

    log("Call AvpTaxCmn/TAX010 to determine tax.");
    functions_.tax_common(tax->data(), avp::kTaxSelection, jurisdiction->data());
    log("Return from AvpTaxCmn/TAX010.");

    const int32_t general = tax->get<int32_t>(t::kCompletion);
    const int32_t local = jurisdiction->get<int32_t>(j::kCompletion);
    const bool ignorable = std::ranges::count(kIgnorableCodes, general) != 0;
    if (general == 0)
        log("Successful Completion");
    else if (ignorable)
        log(formatted("Ignorable error code: %d", general));
    // Both records have to agree: the jurisdiction's completion must be 0 even when the tax
    // completion is one of the ignorable ones.
    if (!ignorable || local != 0) {
        // The jurisdiction's completion takes precedence over the tax one. With a jurisdiction
        // completion of 0 and a tax completion of 12, the code is 1212.
        const double code = local == j::kSeeCodes ? status_of_jurisdiction(*jurisdiction)
                            : local != 0          ? 1300.0 + local
                                                  : 1200.0 + general;
        return send_status(send, kTaxware, code);
    }

    // The row is built before the header is sent, so a result that cannot be expressed is answered
    // by a status alone and not by a header without its row.
    FiscorMessage row;
    row.header(kResultRow, kTaxCalculation, 1, kTaxware, 1);
    const std::span<const int> sent = enhanced ? std::span<const int>(kEnhancedLevels) : kStandardLevels;
    // All amounts come first and then all rates, as in the request. Amounts are doubles 8 bytes
    // apart and rates floats 4 bytes apart, so slot 7 lies at 56 and 28 bytes from their starts.
    for (const int level : sent) row.number(tax->get<double>(t::kAmounts + 8 * static_cast<size_t>(level)));
    for (const int level : sent) row.number(tax->get<float>(t::kRates + 4 * static_cast<size_t>(level)));
    row.text(jurisdiction->text(j::kResultIndicator, 1)).text(tax->text(t::kReturnedText, t::kReturnedWidth));
    const std::optional<std::string> result = row.text();
    // Nothing comes back when an amount or rate from the product is not finite or the row grows
    // too long.
    if (!result) return send_status(send, kTaxware, kBadRequest);
    log(enhanced ? "Send Tax Enhanced." : "Send Tax.");
    send(*FiscorMessage().header(kResultHeader, kTaxCalculation, 1, kTaxware, 1).integer(general).text());
    return send(*result) ? 0 : 1;
}

}  // namespace tarv::tax
