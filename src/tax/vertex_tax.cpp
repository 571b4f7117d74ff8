// The tax of one invoice line through the Vertex tax library, on the transaction handle of the back end.
#include <cmath>
#include <cstring>
#include <span>

#include "tax/message.h"
#include "tax/vertex.h"
#include "util/strings.h"

namespace tarv::tax {

/// A tax request, parsed once.
struct VertexRequest {
    bool enhanced = false;
    // Kept as text beside the number, because the exemption test in calculate looks at the leading
    // characters "77".
    std::string geo_text[3];  // ship-to, ship-from, order acceptance
    int32_t geo[3] = {}, indicator[3] = {};
    // The tax code serves set_overrides for requests in the standard form; the enhanced form
    // derives its own from `selector` and `override_switch`.
    int32_t transaction_type = 0, customer_type = 0, standard_tax_code = 6, quantity = 0, line = 0;
    int32_t invoice_flag = 0, override_switch = 0, selector = 0;
    bool write_register = false;
    double amount = 0;
    std::string product, customer, second_customer, invoice, detail, company, user_area, code52, code53, code54;
    // Indexed by Level, so 0 is state, 1 county, 2 city and 3 district. A standard request fills
    // the first three and leaves the district at 0.
    double rates[4] = {}, amounts[4] = {};  // of state, county, city, district
    // False once a numeric field read through number() was infinite or not a number;
    // tax_calculation then refuses the request before it touches the transaction.
    bool finite = true;
};

namespace {

using namespace vertex;

// A request with more separators than this, 49 or more, is read in the enhanced layout.
constexpr int kEnhancedSeparators = 48;
constexpr int32_t kBadRequest = 15;

// Zero lets the caller go on, which is why the steps can be chained as `if (failed = ...) return
// failed`. The kStopped... values tell which situs had no rate; the others name the step that
// failed.
enum Result : int32_t {
    kResultReady = 0,
    kStoppedShipTo = 1,
    kStoppedShipFrom = 10,
    kStoppedAcceptance = 100,
    kStoppedOther = 111,
    kSetUpFailed = 20,
    kInvoiceCheck = 21,
    kWriteRegisterCheck = 23,
    kUserAreaCheck = 24,
    kProductCheck = 25,
    kCalculationFailed = 26,
    kCompanyCheck = 27,
    kStateFailed = 28,
    kCityFailed = 29,
    kCountyFailed = 30,
    kDistrictFailed = 31,
    kAdditionalCountyFailed = 32,
    kAdditionalCityFailed = 33,
    kAdditionalDistrictFailed = 34,
    kCustomerCheck = 35,
    kResetFailed = 36,
};

// Turns a Result into the number sent as status. Stops become a fraction above 1600, for example
// 10 gives 1600.001 and 111 gives 1600.0111; other results are added to 1500, so 26 gives 1526.
double status_code(int32_t result) {
    if (result == kStoppedShipTo || result == kStoppedShipFrom || result == kStoppedAcceptance ||
        result == kStoppedOther || result == 11 || result == 101)
        return 1600 + result / 10000.0;
    return 1500 + result;
}

// Text for the log. Codes outside 1 to 13 give an empty text, and the gaps in the table within
// that range, 1 and 8, fall back to the Mem text.
const char* calc_text(int32_t code) {
    static constexpr const char* kTexts[] = {
        nullptr,
        nullptr,
        "eVstCalcRetCdInvalidShipTo.",
        "eVstCalcRetCdInvldNumLnItms.",
        "eVstCalcRetCdLocDbConnError.",
        "eVstCalcRetCdLocDbError.",
        "eVstCalcRetCdRateDbConnError.",
        "eVstCalcRetCdRateDbError.",
        nullptr,
        "eVstCalcRetCdTdmDbConnError.",
        "eVstCalcRetCdTdmDbError.",
        "eVstCalcRetCdRegDbConnError.",
        "eVstCalcRetCdRegDbError.",
        "eVstCalcRetCdNumElems.",
    };
    if (code < 1 || code > 13) return "";
    return kTexts[code] ? kTexts[code] : "eVstCalcRetCdMem.";
}

char situs_letter(int32_t situs) {
    switch (situs) {
        case kSitusShipTo: return 'T';
        case kSitusShipFrom: return 'F';
        case kSitusOrderAcceptance: return 'A';
        default: return ' ';
    }
}

int32_t stopped_result(int32_t situs) {
    switch (situs) {
        case kSitusShipTo: return kStoppedShipTo;
        case kSitusShipFrom: return kStoppedShipFrom;
        case kSitusOrderAcceptance: return kStoppedAcceptance;
        default: return kStoppedOther;
    }
}

std::string_view without_trailing_blanks(std::string_view text) {
    return trim_right(text, " ");
}

// The search for the NUL is bounded by `room`, so a buffer filled to its last byte is not read
// past its end.
std::string text_of(const char* buffer, size_t room) {
    return std::string(buffer, strnlen(buffer, room));
}

// The first pair whose left side equals `value` wins; with no match the result is `otherwise`.
int32_t mapped(int32_t value, std::initializer_list<std::pair<int32_t, int32_t>> pairs, int32_t otherwise) {
    for (const auto& [from, to] : pairs)
        if (value == from) return to;
    return otherwise;
}

// Reads fields and gathers what was wrong with them on the way: cut texts as log lines, non-finite
// numbers as one flag. Reading a field therefore has an effect even when its value is dropped. It
// holds a view, so the request data must outlive it.
class RequestParser {
public:
    explicit RequestParser(std::string_view data) : data_(data) {}

    // The value ends at the first NUL, then at `room` bytes. Only the second cut is noted, so what
    // follows a NUL disappears without a log line.
    std::string text(int field, size_t room) {
        std::string_view value = field_or_empty(data_, field);
        value = value.substr(0, value.find('\0'));
        if (value.size() > room) cut_.push_back(formatted("Data field %d cut to %zu characters.", field, room));
        return std::string(value.substr(0, room));
    }
    // A non-finite value is still returned; the flag is what makes the request fail later.
    double number(int field) {
        const double value = field_number(data_, field);
        if (!std::isfinite(value)) finite_ = false;
        return value;
    }
    int32_t integer(int field) { return field_integer(data_, field); }
    const std::vector<std::string>& cuts() const { return cut_; }
    bool finite() const { return finite_; }

private:
    std::string_view data_;
    std::vector<std::string> cut_;
    bool finite_ = true;
};

VertexRequest parse_request(std::string_view data, std::vector<std::string>& cuts) {
    RequestParser p(data);
    VertexRequest r;
    r.enhanced = separator_count(data) > kEnhancedSeparators;
    // Three address groups of five fields each, in the order of geo_text: ship-to from 6,
    // ship-from from 11, order acceptance from 16. In the first group the geo code is field 9 and
    // the indicator field 10.
    constexpr int kGroupStart[] = {6, 11, 16};
    for (size_t group = 0; group < 3; ++group) {
        const int first = kGroupStart[group];
        // The first three texts of a group are not used; reading them records a cut if they are
        // too long.
        p.text(first, 26);
        p.text(first + 1, 3);
        p.text(first + 2, 7);
        r.geo_text[group] = p.text(first + 3, 12);
        r.geo[group] = leading_integer(r.geo_text[group]);
        r.indicator[group] = p.integer(first + 4);
    }
    // Values 2 to 6 shift down by one, so 4 becomes 3; anything else becomes 0.
    r.transaction_type = mapped(p.integer(21), {{2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}}, 0);
    r.amount = p.number(22);
    // Dropped, but read so that a non-finite value here refuses the request too.
    p.number(23);
    p.number(24);
    const int32_t customer_type = p.integer(25);
    r.customer_type = mapped(customer_type, {{1, 1}, {2, 2}, {3, 3}}, 0);
    // The same field 25 also picks the override tax code: 2 gives 9, 3 gives 8, the rest 6.
    r.standard_tax_code = mapped(customer_type, {{2, 9}, {3, 8}}, 6);
    r.quantity = p.integer(26);
    r.product = p.text(27, 33);
    r.customer = p.text(28, 33);
    r.second_customer = p.text(29, 33);
    // Leading blanks go after the cut to 31, so they count toward that length. check_results
    // compares with this trimmed form.
    r.invoice = std::string(trim_left(p.text(30, 31), " "));
    r.detail = p.text(31, 9);
    r.line = p.integer(32);
    r.invoice_flag = p.integer(33) == 1 ? 3 : 0;
    r.write_register = p.integer(34) == 1;
    r.company = p.text(35, 6);
    r.user_area = p.text(36, 26);
    r.override_switch = p.integer(37);
    // The two layouts agree up to field 37. From there the enhanced one has four rates from 38 and
    // four amounts from 45, the standard one three rates from 38 and three amounts from 43.
    if (r.enhanced) {
        for (int level = 0; level < 4; ++level) {
            r.rates[level] = p.number(38 + level);
            r.amounts[level] = p.number(45 + level);
        }
        r.code52 = p.text(52, 6);
        r.code53 = p.text(53, 2);
        r.code54 = p.text(54, 19);
        r.selector = p.integer(55);
    } else {
        for (int level = 0; level < 3; ++level) {
            r.rates[level] = p.number(38 + level);
            r.amounts[level] = p.number(43 + level);
        }
    }
    // Must follow the last number() call, since later reads could still clear the flag.
    r.finite = p.finite();
    cuts = p.cuts();
    return r;
}

// The index is not checked; callers pass a Level, 0 to 3.
const char* level_name(int32_t level) {
    static constexpr const char* kNames[] = {"eVstStLocTypeState", "eVstStLocTypeCnty", "eVstStLocTypeCity",
                                             "eVstStLocTypeDist"};
    return kNames[level];
}

const char* additional_name(int32_t kind) {
    static constexpr const char* kNames[] = {"eVstLocAddtlTypeCnty", "eVstLocAddtlTypeCity", "eVstLocAddtlTypeDist"};
    return kNames[kind];
}

/// What the product returned for the levels of the line.
struct LineTaxes {
    // The main arrays are indexed by Level and the additional ones by AdditionalKind, where county
    // is 0 and city 1, so an index of one kind must not be used on the other. Levels not reached
    // after a stop keep 0.
    double rate[4] = {}, amount[4] = {};              // state, county, city, district
    double extra_rate[3] = {}, extra_amount[3] = {};  // additional county, city, district
    double value_a = 0, value_b = 0;
    int32_t situs = 0, extra_situs = 0;
    bool stopped = false, extra_stopped = false;
};

}  // namespace

// Parses, logs the cut fields, then lets calculate do the work. A result other than kResultReady
// is sent here as a status; with kResultReady the answer has already been attempted inside
// calculate, and `sent` decides between 0 and 1.
int VertexBackEnd::tax_calculation(std::string_view data, const Send& send) {
    std::vector<std::string> cuts;
    const VertexRequest request = parse_request(data, cuts);
    for (const std::string& cut : cuts) log(cut);
    if (!request.finite) return send_status(send, kVertex, kBadRequest);
    bool sent = false;
    const int32_t result = calculate(request, send, sent);
    if (result != kResultReady) return send_status(send, kVertex, status_code(result));
    return sent ? 0 : 1;
}

// Resets the transaction so that the next request does not start on this one's invoice, and hands
// `code` back unchanged, even when the reset fails, so a caller can return it directly.
int32_t VertexBackEnd::end_early(int32_t code) {
    log(functions_.reset(transaction_) ? "VstResetHdl passed." : "VstResetHdl failed, returned FALSE.");
    return code;
}

void VertexBackEnd::debug_trace(const char* text) {
    if (debug_level_ == 0) return;
    const std::string path = setting_.directory + "/tarv.out";
    functions_.debug(transaction_, path.c_str(), formatted("%s%s: %s", log_time_stamp().c_str(), text, "\n").c_str());
}

// Hands the request to the transaction in steps: the three jurisdictions, the invoice, the line,
// then the product of that line. The first refusal resets the transaction and ends with
// kSetUpFailed.
int32_t VertexBackEnd::set_up_invoice(const VertexRequest& r) {
    const Functions& f = functions_;
    const struct {
        int32_t kind, group;
        const char* name;
    } jurisdictions[] = {{kShipFrom, 1, "eVstJurisTypeShipFrom"},
                         {kShipTo, 0, "eVstJurisTypeShipTo"},
                         {kOrderAcceptance, 2, "eVstJurisTypeOrderAccept"}};
    for (const auto& j : jurisdictions) {
        const bool done = f.set_jurisdiction(transaction_, j.kind, 1, r.geo[j.group], r.indicator[j.group]) != 0;
        log(formatted("VstSetInvJuris(%s) %s", j.name, done ? "passed." : "failed, returned FALSE."));
        if (!done) return end_early(kSetUpFailed);
    }
    // The codes from fields 52 and 54 exist in the enhanced layout alone, so a standard request
    // passes empty texts here and for the line.
    const bool invoice = f.set_invoice(transaction_, r.detail.c_str(), r.invoice.c_str(), r.customer.c_str(),
                                       r.second_customer.c_str(), r.invoice_flag, r.company.c_str(),
                                       r.enhanced ? r.code52.c_str() : "", r.write_register ? 1 : 0) != 0;
    log(invoice ? "VstSetInvDetail() passed." : "VstSetInvDetail() failed, returned FALSE.");
    if (!invoice) return end_early(kSetUpFailed);
    // The two closing zeros are the rate and amount sums, which are filled when calculate submits
    // a stopped line again.
    const bool line =
        f.set_line(transaction_, r.line, r.customer_type, r.transaction_type, 1, r.amount, r.user_area.c_str(),
                   r.enhanced ? r.code54.c_str() : "", r.enhanced ? r.code52.c_str() : "", 0, 0) != 0;
    log(line ? "VstSetLineDetail passed." : "VstSetLineDetail failed, returned FALSE.");
    if (!line) return end_early(kSetUpFailed);
    const bool product = f.set_product(transaction_, r.line, r.quantity, r.product.c_str(), 0) != 0;
    log(product ? "VstSetLineProd passed." : "VstSetLineProd failed, returned FALSE.");
    if (!product) return end_early(kSetUpFailed);
    return kResultReady;
}

// Replaces the library's own rates with those of the request, level by level. It has to run after
// set_up_invoice, which creates the line, and before the calculation.
int32_t VertexBackEnd::set_overrides(const VertexRequest& r) {
    // The switch is read differently: in the enhanced form any non-zero value turns overrides on,
    // in the standard form 1 alone does. A 2 thus goes on for enhanced and returns here for
    // standard.
    if (r.enhanced ? r.override_switch == 0 : r.override_switch != 1) return kResultReady;
    struct Override {
        int32_t level;
        bool taxable;
        double amount, rate;
    };
    std::vector<Override> levels;
    int32_t tax_code = r.standard_tax_code;
    if (r.enhanced) {
        // A level with rate 0 is passed as not taxable, whatever its amount.
        for (const int32_t level : {kState, kCounty, kCity, kDistrict})
            levels.push_back({level, r.rates[level] != 0, r.amounts[level], r.rates[level]});
        const bool on = r.override_switch == 1;
        // Switch 1 and the other non-zero values use two separate ranges of codes. Selector 6
        // gives 8 with switch 1 and 4 with switch 2; a selector outside 5 to 7 gives 6 or 2.
        tax_code = mapped(r.selector, {{5, on ? 7 : 3}, {6, on ? 8 : 4}, {7, on ? 9 : 5}}, on ? 6 : 2);
    } else {
        for (const int32_t level : {kState, kCity, kCounty})
            levels.push_back({level, r.rates[level] != 0, r.amounts[level], r.rates[level]});
        // The standard form has no district fields, so the district takes the city's taxability
        // with rate and amount 0.
        levels.push_back({kDistrict, r.rates[kCity] != 0, 0, 0});
    }
    for (const Override& o : levels) {
        // A level that is not taxable gets the whole line amount in the argument after the code, a
        // taxable one 0. With an amount of 100 and a city rate of 0, the city is sent as
        // kNotTaxable with 100.
        const bool done =
            functions_.set_level(transaction_, r.line, o.level, o.taxable ? kTaxable : kNotTaxable, tax_code, 0,
                                 r.enhanced ? r.code53.c_str() : "", o.taxable ? 0 : r.amount, o.amount, o.rate) != 0;
        log(formatted("VstSetLineLocal(%s, %s) %s", level_name(o.level),
                      o.taxable ? "eVstTaxbltyTaxable" : "eVstTaxbltyNonTaxable",
                      done ? "passed." : "failed, returned FALSE."));
        if (!done) return end_early(kSetUpFailed);
    }
    return kResultReady;
}

// Reads the invoice back after the calculation and compares it with the request, so that figures
// belonging to another invoice are not returned. Each mismatch has its own result code.
int32_t VertexBackEnd::check_results(const VertexRequest& r) {
    const Functions& f = functions_;
    char invoice[kInvoiceLength + 1] = {}, customer[kCustomerLength + 1] = {}, second[kCustomerLength + 1] = {},
                                  company[kCompanyLength + 1] = {};
    int32_t write_register = 0;
    if (!f.get_invoice(transaction_, invoice, customer, second, company, &write_register)) {
        log("VstGetInvDetail failed, returned FALSE.");
        return end_early(kSetUpFailed);
    }
    // Trailing blanks are ignored on both sides, so a text padded by the library still matches.
    const auto same = [](std::string_view a, std::string_view b) {
        return without_trailing_blanks(a) == without_trailing_blanks(b);
    };
    if (!same(text_of(invoice, sizeof invoice), r.invoice)) {
        log("Invoice check failed.");
        return end_early(kInvoiceCheck);
    }
    log("Invoice check passed.");
    if (!same(text_of(customer, sizeof customer), r.customer) ||
        !same(text_of(second, sizeof second), r.second_customer)) {
        log("Customer check failed.");
        return end_early(kCustomerCheck);
    }
    log("Customer check passed.");
    // Any non-zero value read back counts as set.
    if ((write_register != 0) != r.write_register) {
        log("Write register check failed");
        return end_early(kWriteRegisterCheck);
    }
    if (!same(text_of(company, sizeof company), r.company)) {
        log("Company code check failed");
        return end_early(kCompanyCheck);
    }
    log("Write register and company code check passed");
    return kResultReady;
}

// Runs the whole exchange for one line: set up, calculate, verify, collect the levels, then either
// send the row or deal with a stop. Returning kResultReady means that sending was tried and `sent`
// holds its outcome; another value is left for tax_calculation to report.
int32_t VertexBackEnd::calculate(const VertexRequest& r, const Send& send, bool& sent) {
    const Functions& f = functions_;
    if (const int32_t failed = set_up_invoice(r)) return failed;
    if (const int32_t failed = set_overrides(r)) return failed;
    debug_trace("before calculation");
    const int32_t calculated = f.calculate(tax_, transaction_);
    // Code 8 counts as success as well, so it does not reach calc_text from here.
    if (calculated != kCalcDone && calculated != kCalcDoneWithNotes) {
        log(std::string("VstCalcTax failed, returned ") + calc_text(calculated));
        return end_early(kCalculationFailed);
    }
    log("VstCalcTax passed.");
    debug_trace("after calculation");
    if (const int32_t failed = check_results(r)) return failed;

    LineTaxes t;
    char user_area[kUserAreaLength + 1] = {};
    double extended = 0;
    if (!f.get_line(transaction_, r.line, &t.situs, &extended, &t.value_a, &t.value_b, user_area)) {
        log("VstGetLineDetail failed, returned FALSE");
        return end_early(kSetUpFailed);
    }
    log("VstGetLineDetail passed");
    // The amount is compared exactly, without tolerance, since it should come back as it was
    // submitted.
    if (extended != r.amount ||
        without_trailing_blanks(text_of(user_area, sizeof user_area)) != without_trailing_blanks(r.user_area)) {
        log("User area check failed");
        return end_early(kUserAreaCheck);
    }
    log("User area check passed");
    char product[kProductLength + 1] = {};
    if (!f.get_product(transaction_, r.line, product)) {
        log("VstGetLineProd failed, returned FALSE.");
        return end_early(kSetUpFailed);
    }
    log("VstGetLineProd passed.");
    if (without_trailing_blanks(text_of(product, sizeof product)) != without_trailing_blanks(r.product)) {
        log("Product check failed.");
        return end_early(kProductCheck);
    }
    log("Product check passed.");

    // A level without a rate stops the line, unless the jurisdiction that the situs names is exempt.
    const auto is_stop = [&](int32_t status, int32_t situs) {
        // The situs selects which geo code is tested. With situs 3 and a ship-from code starting
        // with "77", a status of 22 does not stop the line; an unknown situs gives -1 and no
        // exemption.
        const int group = situs == kSitusShipTo            ? 0
                          : situs == kSitusShipFrom        ? 1
                          : situs == kSitusOrderAcceptance ? 2
                                                           : -1;
        const bool exempt = group >= 0 && r.geo_text[group].starts_with("77");
        return status == kNoRate && !exempt;
    };
    // This order decides what survives a stop. If the city has no rate, the state's figures are
    // kept while county and district stay 0.
    const struct {
        int32_t level, failure;
    } levels[] = {{kState, kStateFailed}, {kCity, kCityFailed}, {kCounty, kCountyFailed}, {kDistrict, kDistrictFailed}};
    double district_rate = 0, district_amount = 0;
    int32_t district_add_to = 0;
    for (const auto& level : levels) {
        const std::string name = level.level == kCounty && r.enhanced ? "VstGetLineeLocal" : "VstGetLineLocal";
        // After a stop the remaining levels are logged but not queried.
        if (t.stopped) {
            log(formatted("%s(%s) passed.", name.c_str(), level_name(level.level)));
            continue;
        }
        int32_t status = 0, add_to = 0;
        double amount = 0, rate = 0;
        if (!f.get_level(transaction_, r.line, level.level, &status, &amount, &rate, &add_to)) {
            log(formatted("VstGetLineLocal(%s) failed, returned FALSE.", level_name(level.level)));
            return end_early(level.failure);
        }
        log(formatted("%s(%s) passed.", name.c_str(), level_name(level.level)));
        if (is_stop(status, t.situs)) {
            t.stopped = true;
            continue;
        }
        // Held back because its add-to indicator, not its level, decides where the figures go.
        if (level.level == kDistrict) {
            district_rate = rate;
            district_amount = amount;
            district_add_to = add_to;
        } else {
            t.rate[level.level] = rate;
            t.amount[level.level] = amount;
        }
    }
    const auto place_district = [&](double* rates, double* amounts, int city, int county, int district, double rate,
                                    double amount, int32_t add_to) {
        // Enhanced answers have a district column of their own. Standard ones fold the district
        // into city or county: a city rate of 0.02 and a district rate of 0.01 with add-to 1 give
        // a city rate of 0.03. Under another indicator the district is left out in both forms.
        if (r.enhanced) {
            if (add_to == kAddToCity || add_to == kAddToCounty) {
                rates[district] = rate;
                amounts[district] = amount;
            }
        } else if (add_to == kAddToCity || add_to == kAddToCounty) {
            const int into = add_to == kAddToCity ? city : county;
            rates[into] += rate;
            amounts[into] += amount;
        }
    };
    place_district(t.rate, t.amount, kCity, kCounty, kDistrict, district_rate, district_amount, district_add_to);

    if (!t.stopped) {
        // The district comes last because city and county are assigned, not added to; placed
        // earlier, its share would be overwritten.
        const struct {
            int32_t kind, failure;
        } additional[] = {{kAdditionalCity, kAdditionalCityFailed},
                          {kAdditionalCounty, kAdditionalCountyFailed},
                          {kAdditionalDistrict, kAdditionalDistrictFailed}};
        for (const auto& level : additional) {
            if (t.extra_stopped) {
                log(formatted("VstGetLineLocalAddtl(%s) passed.", additional_name(level.kind)));
                continue;
            }
            int32_t status = 0, situs = 0, add_to = 0;
            double amount = 0, rate = 0;
            const bool done =
                f.get_additional(transaction_, r.line, level.kind, &status, &amount, &rate, &situs, &add_to) != 0;
            // A district call that fails with the add-to indicator still 0 is accepted as a line
            // without an additional district.
            if (!done && (level.kind != kAdditionalDistrict || add_to != 0)) {
                log(formatted("VstGetLineLocalAddtl(%s) failed, returned FALSE.", additional_name(level.kind)));
                return level.failure;
            }
            log(formatted("VstGetLineLocalAddtl(%s) passed.", additional_name(level.kind)));
            // The last non-zero situs is kept, so a later level that reports 0 does not erase it.
            if (situs != 0) t.extra_situs = situs;
            if (is_stop(status, situs)) {
                t.extra_stopped = true;
                continue;
            }
            if (level.kind == kAdditionalDistrict) {
                place_district(t.extra_rate, t.extra_amount, kAdditionalCity, kAdditionalCounty, kAdditionalDistrict,
                               rate, amount, add_to);
            } else {
                t.extra_rate[level.kind] = rate;
                t.extra_amount[level.kind] = amount;
            }
        }
    }

    // Everything needed is already copied into `t`, so the transaction can be reset before the row
    // is built.
    if (!t.stopped && !t.extra_stopped) {
        if (!f.reset(transaction_)) {
            log("VstResetHdl failed, returned FALSE.");
            return kResetFailed;
        }
        log("VstResetHdl passed.");
        FiscorMessage row;
        row.header(kResultRow, kTaxCalculation, 1, kVertex, 1);
        static constexpr int kStandardMain[] = {kState, kCounty, kCity};
        static constexpr int kEnhancedMain[] = {kState, kCounty, kCity, kDistrict};
        static constexpr int kStandardExtra[] = {kAdditionalCounty, kAdditionalCity};
        static constexpr int kEnhancedExtra[] = {kAdditionalCounty, kAdditionalCity, kAdditionalDistrict};
        // Columns follow these lists, not the order of the queries: rates, additional rates,
        // amounts, additional amounts, then the two values. That makes 16 columns for enhanced,
        // and 14 for standard with its two situs letters.
        const std::span<const int> main_levels = r.enhanced ? std::span<const int>(kEnhancedMain) : kStandardMain;
        const std::span<const int> extra_levels = r.enhanced ? std::span<const int>(kEnhancedExtra) : kStandardExtra;
        for (const int level : main_levels) row.number(t.rate[level]);
        for (const int level : extra_levels) row.number(t.extra_rate[level]);
        for (const int level : main_levels) row.number(t.amount[level]);
        for (const int level : extra_levels) row.number(t.extra_amount[level]);
        row.number(t.value_a).number(t.value_b);
        if (!r.enhanced)
            row.text(std::string(1, situs_letter(t.situs))).text(std::string(1, situs_letter(t.extra_situs)));
        const std::optional<std::string> text = row.text();
        // No text means the row could not be formed. The status goes out here, and kResultReady
        // keeps tax_calculation from sending a second one.
        if (!text) {
            sent = send_status(send, kVertex, kBadRequest) == 0;
            return kResultReady;
        }
        // The header has to precede the row; if it cannot be sent, the row is not tried.
        if (!send(*FiscorMessage().header(kResultHeader, kTaxCalculation, 1, kVertex, 1).integer(0).text())) {
            sent = false;
            return kResultReady;
        }
        sent = send(*text);
        return kResultReady;
    }

    // The main levels take precedence; the additional situs counts when the stop came from there.
    const int32_t stopped_situs = t.stopped ? t.situs : t.extra_situs;
    double rate_sum = 0, amount_sum = 0;
    for (const int level : {kState, kCounty, kCity}) {
        rate_sum += t.rate[level];
        amount_sum += t.amount[level];
    }
    // In the standard form the district is already inside city or county, so adding it here would
    // not be needed; the enhanced form keeps it apart.
    if (r.enhanced) {
        rate_sum += t.rate[kDistrict];
        amount_sum += t.amount[kDistrict];
        for (int k = 0; k < 3; ++k) {
            rate_sum += t.extra_rate[k];
            amount_sum += t.extra_amount[k];
        }
    }
    // Without register writing, the stop is reported at once. With it, the line is submitted again
    // with the taxes found so far, provided their sum is above 0; otherwise the result is 111
    // whatever the situs.
    if (!r.write_register) return end_early(stopped_result(stopped_situs));
    if (amount_sum <= 0) return end_early(kStoppedOther);
    const bool again =
        f.set_line(transaction_, r.line, 0, 3, 1, r.amount, r.user_area.c_str(), "", "", rate_sum, amount_sum) != 0;
    if (!again) {
        log("VstSetLineDetail failed, returned FALSE.");
        return end_early(kSetUpFailed);
    }
    log("VstSetLineDetail passed.");
    f.calculate(tax_, transaction_);
    log("VstCalcTax unknown status.");
    // The figures read here are dropped and each call is logged. The answer remains the stop code
    // of the first calculation.
    for (const int32_t level : {kCounty, kCity, kState, kDistrict}) {
        int32_t status = 0, add_to = 0;
        double amount = 0, rate = 0;
        f.get_level(transaction_, r.line, level, &status, &amount, &rate, &add_to);
        const char* call = level == kState && r.enhanced ? "VstGetlineLocal" : "VstGetLineLocal";
        log(formatted("%s(%s) unknown status.", call, level_name(level)));
    }
    return end_early(stopped_result(stopped_situs));
}

}  // namespace tarv::tax
