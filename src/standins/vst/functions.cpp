// The tax library: connections to its databases, a transaction of one invoice line, and its calculation.
#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/file.h"
#include "standins/vertex_db/database.h"
#include "tax/vertex_interface.h"

namespace {

using namespace tarv::tax::vertex;
using tarv::vertex_db::Database;
using tarv::vertex_db::TextRows;

// What VstCalcTax returns when a database that it needs is not open; kRateDbError stands for a
// failed query, also for one on the taxability table.
constexpr int32_t kRateConnectionError = 6, kTdmConnectionError = 9, kRegisterConnectionError = 11,
                  kLocationConnectionError = 4, kRateDbError = 7;
// The size of the array that a caller's database kind indexes, so valid kinds run from 0 to 3.
constexpr int kDatabases = 4;
constexpr uint32_t kTracePermissions = 0640;

// The outcome for one tax level or one additional rate. All zeros means status 0 and no tax, as
// for an exempt level; a level without a rate has kNoRate instead.
struct LevelResult {
    int32_t status = 0;
    double amount = 0, rate = 0;
    int32_t add_to = 0;
};

// A caller's wish for one level. Zero in amount or rate means that none was given, and a
// taxability other than kTaxable takes the tax off the level.
struct Override {
    bool set = false;
    int32_t taxability = kTaxable;
    double amount = 0, rate = 0;
};

// Independent of the locale. Text that does not begin with a number gives 0, and what follows the
// number is ignored.
double number_of(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// As number_of, for whole numbers; a value beyond 32 bits also gives 0.
int32_t integer_of(const std::string& text) {
    int32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The shortest digits that read back as the same double, so 0.1 is written as 0.1 and not with a
// long tail.
std::string text_of(double value) {
    char digits[64];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
    return error == std::errc() ? std::string(digits, end) : "0";
}

// max_length leaves out the terminator, so the buffer needs one byte more: with 3, "abcd" fills
// four bytes with "abc" and the zero. A null buffer is skipped, which makes the getters' text
// outputs optional.
void copy_text(const std::string& text, char* buffer, size_t max_length) {
    if (!buffer) return;
    const size_t length = std::min(text.size(), max_length);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace

// The four databases are opened and closed one by one, so a calculation that writes no register
// can do without that one.
struct VstConnection {
    std::array<Database, kDatabases> databases;
};

// One invoice line at a time. The fields above the gap are the caller's input; those below it are
// filled by calculate(), and the getters refuse to read them until calculated is set.
struct VstTransaction {
    std::array<int32_t, 3> geo{}, indicator{};  // by JurisdictionKind
    std::string detail, invoice, customer, second_customer, company;
    bool write_register = false;
    int32_t line = 0, customer_type = 0, transaction_type = 0, quantity = 0;
    double amount = 0, rate_sum = 0, amount_sum = 0;
    std::string user_area, product;
    std::array<Override, 4> overrides;

    bool calculated = false;
    int32_t situs = 0;
    double value_a = 0, value_b = 0;
    std::array<LevelResult, 4> levels;
    std::array<LevelResult, 3> additional;
    // Forced failures for the product, by the name of a call or of an output field. The code
    // matters to VstCalcTax and to the getters that take a level or kind; elsewhere the entry's
    // presence is enough.
    std::map<std::string, int32_t> faults;

    bool faulted(const char* call) const { return faults.count(call) != 0; }
    // With the entry VstGetLineLocal = 2, only the read of level 2 fails and the other levels are
    // still given.
    bool faulted(const char* call, int32_t code) const {
        const auto fault = faults.find(call);
        return fault != faults.end() && fault->second == code;
    }
};

namespace {

// Without leading zeros, unlike in state_of, so the geo_code columns must hold the codes in the
// same form to be found.
std::string geo_text(int32_t geo) {
    std::string text = std::to_string(geo);
    return text;
}

/// The state of a geo code: its first two of nine digits.
std::string state_of(int32_t geo) {
    std::string digits = std::to_string(geo);
    // A code that begins with zero has lost it as a number: 10010000 is padded to 010010000, whose
    // state is 01 and not 10.
    if (digits.size() < 9) digits.insert(0, 9 - digits.size(), '0');
    return digits.substr(0, 2);
}

// Works in a fixed order: forced faults, the place whose rates apply, rates, exemptions,
// overrides, the caller's tax sum, additional rates, and the register last. Each early return
// comes before calculated is set, so on a new handle the getters stay closed after a failure.
int32_t calculate(VstConnection& connection, VstTransaction& t) {
    Database& rates = connection.databases[kRateDb];
    Database& tdm = connection.databases[kTdmDb];
    Database& reg = connection.databases[kRegisterDb];
    // The location database must be open, though none of the queries below goes to it.
    if (!connection.databases[kLocationDb].is_open()) return kLocationConnectionError;
    if (!rates.is_open()) return kRateConnectionError;
    if (!tdm.is_open()) return kTdmConnectionError;
    if (t.write_register && !reg.is_open()) return kRegisterConnectionError;

    const std::optional<TextRows> faults = rates.query(
        "SELECT call::text, code::text FROM " + rates.table("faults") + " WHERE product = $1::text", {t.product});
    if (!faults) return kRateDbError;
    // The handle may have calculated another product before, whose faults must not linger.
    t.faults.clear();
    for (const auto& row : *faults) t.faults[row[0]] = integer_of(row[1]);
    // A forced "done with notes" still calculates.
    const auto forced = t.faults.find("VstCalcTax");
    const bool with_notes = forced != t.faults.end() && forced->second == kCalcDoneWithNotes;
    // Any other forced code ends the call here, before a rate is read or the register written.
    if (forced != t.faults.end() && !with_notes) return forced->second;

    const std::optional<TextRows> rule = rates.query(
        "SELECT situs::text FROM " + rates.table("situs") + " WHERE state = $1::text", {state_of(t.geo[kShipTo])});
    if (!rule) return kRateDbError;
    // A state without a rule is taxed where the goods are shipped to.
    t.situs = rule->empty() ? kSitusShipTo : integer_of(rule->front()[0]);
    // The rule is found by the ship-to state, but may point elsewhere: with kSitusShipFrom, both
    // the rates and the additional rates are those of the ship-from code. An unknown situs falls
    // back to ship-to.
    const int32_t geo = t.situs == kSitusShipFrom          ? t.geo[kShipFrom]
                        : t.situs == kSitusOrderAcceptance ? t.geo[kOrderAcceptance]
                                                           : t.geo[kShipTo];
    const std::optional<TextRows> found =
        rates.query("SELECT level::text, rate::text, coalesce(add_to, 0)::text FROM " + rates.table("rates") +
                        " WHERE geo_code = $1::text",
                    {geo_text(geo)});
    const std::optional<TextRows> taxability = tdm.query(
        "SELECT level::text, taxable::text FROM " + tdm.table("taxability") + " WHERE product = $1::text", {t.product});
    const std::optional<TextRows> extra =
        rates.query("SELECT kind::text, rate::text, coalesce(add_to, 0)::text FROM " + rates.table("additional_rates") +
                        " WHERE geo_code = $1::text",
                    {geo_text(geo)});
    if (!found || !taxability || !extra) return kRateDbError;

    t.levels = {};
    // Levels start as kNoRate, and only those with a row below get status 0, so the caller can
    // tell a missing rate from a rate of zero.
    for (LevelResult& level : t.levels) level.status = kNoRate;
    for (const auto& row : *found) {
        const int32_t level = integer_of(row[0]);
        // The level comes from the table and indexes the array, so a row outside 0 to 3 is passed
        // over.
        if (level < 0 || level >= 4) continue;
        t.levels[static_cast<size_t>(level)] = {0, 0, number_of(row[1]), integer_of(row[2])};
    }
    // Exemptions come after the rates, since they clear what a rate row has filled in. An exempt
    // level reports status 0, even if it had no rate.
    for (const auto& row : *taxability) {
        const int32_t level = integer_of(row[0]);
        if (level >= 0 && level < 4 && row[1] == "false") t.levels[static_cast<size_t>(level)] = {};
    }
    double total = 0;
    for (size_t level = 0; level < t.levels.size(); ++level) {
        LevelResult& result = t.levels[level];
        const Override& given = t.overrides[level];
        if (given.set && given.taxability != kTaxable) {
            result = {};
        } else {
            // An override makes the level count as found. For an amount of 200 and a found rate of
            // 0.05, an override rate of 0.06 gives 200 * 0.06 = 12; an override amount of 9 gives
            // 9 and leaves the rate as it is.
            if (given.set) {
                result.status = 0;
                if (given.rate != 0) result.rate = given.rate;
            }
            result.amount = given.set && given.amount != 0 ? given.amount : t.amount * result.rate;
        }
        total += result.amount;
    }
    // A tax sum from the caller replaces all levels and their overrides. With a sum of 8 and a
    // rate sum of 0.08, the state level holds 8 at 0.08, the others are zero and the total is 8. A
    // rate sum alone changes nothing.
    if (t.amount_sum != 0) {
        t.levels = {};
        t.levels[kState] = {0, t.amount_sum, t.rate_sum, 0};
        total = t.amount_sum;
    }
    // Additional rates apply to the full line amount and are added even to a caller's tax sum: 100
    // at 0.01 adds 1. The total agrees with the entries as long as the table has one row for each
    // kind and geo code.
    t.additional = {};
    for (const auto& row : *extra) {
        const int32_t kind = integer_of(row[0]);
        if (kind < 0 || kind >= 3) continue;
        const double rate = number_of(row[1]);
        t.additional[static_cast<size_t>(kind)] = {0, t.amount * rate, rate, integer_of(row[2])};
        total += t.amount * rate;
    }
    // The tax alone, then the line with its tax: an amount of 200 with 13 of tax gives 13 and 213.
    t.value_a = total;
    t.value_b = t.amount + total;
    // The change is committed at once, so the row stays when the handle is later reset or
    // released. Parameters travel as text, hence the casts to the columns' types.
    if (t.write_register &&
        !reg.change(
            "INSERT INTO " + reg.table("register") +
                " (invoice, line, customer, company, product, amount, tax) VALUES"
                " ($1::text, $2::text::integer, $3::text, $4::text, $5::text, $6::text::numeric,"
                " $7::text::numeric)",
            {t.invoice, std::to_string(t.line), t.customer, t.company, t.product, text_of(t.amount), text_of(total)}))
        return 12;
    t.calculated = true;
    return with_notes ? kCalcDoneWithNotes : kCalcDone;
}

// A failure without a code of its own, such as kNoServer, becomes kVstDbFail.
int32_t open_failure_code(tarv::vertex_db::OpenFailure failure) {
    switch (failure) {
        case tarv::vertex_db::OpenFailure::kNone: return 0;
        case tarv::vertex_db::OpenFailure::kNoSchema: return kVstDbInvalidDataSource;
        case tarv::vertex_db::OpenFailure::kNoRole: return kVstDbInvalidUser;
        case tarv::vertex_db::OpenFailure::kBadPassword: return kVstDbInvalidPassword;
        default: return kVstDbFail;
    }
}

// Must be asked before the kind is cast to size_t, where a negative one would become a huge index.
bool valid_kind(int32_t kind) {
    return kind >= 0 && kind < kDatabases;
}

}  // namespace

// The caller owns the handle and gives it back through VstReleaseConnHdl.
VstConnHdl VstCreateConnHdl(void) {
    return new VstConnection();
}

// Returns 0 on success, unlike the transaction's calls, where 0 is failure. Null texts count as
// empty, and an empty server means the usual one.
int32_t VstOpenDb(VstConnHdl connection, int32_t kind, const char* database, const char* server, const char* user,
                  const char* password, int32_t) {
    if (!connection || !valid_kind(kind)) return kVstDbInvalidDb;
    return open_failure_code(connection->databases[static_cast<size_t>(kind)].open(
        database ? database : "", server ? server : "", user ? user : "", password ? password : ""));
}

int32_t VstCloseDb(VstConnHdl connection, int32_t kind) {
    if (!connection || !valid_kind(kind) || !connection->databases[static_cast<size_t>(kind)].is_open())
        return kVstDbFail;
    // A fresh Database replaces the old one, so the same kind can be opened again.
    connection->databases[static_cast<size_t>(kind)] = {};
    return 0;
}

// Returns 1 when a handle was released. Transactions keep no pointer to a connection, so the two
// kinds of handle can be released in either order.
int32_t VstReleaseConnHdl(VstConnHdl connection) {
    if (!connection) return 0;
    delete connection;
    return 1;
}

// The pointer is to a Database inside the handle, so it must not be used after VstReleaseConnHdl.
// It is given whether or not that database is open.
void* VstGetDatabaseConnHdl(VstConnHdl connection, int32_t kind) {
    if (!connection || !valid_kind(kind)) return nullptr;
    return &connection->databases[static_cast<size_t>(kind)];
}

VstHdl VstCreateHdl(void) {
    return new VstTransaction();
}

int32_t VstReleaseHdl(VstHdl transaction) {
    if (!transaction) return 0;
    delete transaction;
    return 1;
}

int32_t VstResetHdl(VstHdl transaction) {
    if (!transaction) return 0;
    // Read before the reset, which wipes the faults as well. A forced failure changes only the
    // return value: the handle is cleared all the same.
    const bool fails = transaction->calculated && transaction->faulted("VstResetHdl");
    *transaction = {};
    return fails ? 0 : 1;
}

// Appends the text as it stands, without a line end. With no return value, a file that cannot be
// opened or written goes unreported.
void VstDebugHdl(VstHdl, const char* file, const char* text) {
    if (!file || !text) return;
    const tarv::platform::Result<tarv::platform::Descriptor> trace = tarv::platform::open_file(
        file,
        {.access = tarv::platform::Access::kWrite, .create = true, .append = true, .permissions = kTracePermissions});
    if (trace) static_cast<void>(tarv::platform::write_all(trace->number(), text));
}

int32_t VstSetInvJuris(VstHdl transaction, int32_t kind, int32_t, int32_t geo_code, int32_t indicator) {
    if (!transaction || kind < 0 || kind > 2) return 0;
    transaction->geo[static_cast<size_t>(kind)] = geo_code;
    transaction->indicator[static_cast<size_t>(kind)] = indicator;
    return 1;
}

// Only the detail may be null. The other texts are checked before the first assignment, so a
// refused call leaves the transaction unchanged.
int32_t VstSetInvDetail(VstHdl transaction, const char* detail, const char* invoice, const char* customer,
                        const char* second_customer, int32_t, const char* company, const char*,
                        int32_t write_register) {
    if (!transaction || !invoice || !customer || !second_customer || !company) return 0;
    transaction->detail = detail ? detail : "";
    transaction->invoice = invoice;
    transaction->customer = customer;
    transaction->second_customer = second_customer;
    transaction->company = company;
    transaction->write_register = write_register != 0;
    return 1;
}

int32_t VstSetLineDetail(VstHdl transaction, int32_t line, int32_t customer_type, int32_t transaction_type, int32_t,
                         double amount, const char* user_area, const char*, const char*, double rate_sum,
                         double amount_sum) {
    if (!transaction) return 0;
    VstTransaction& t = *transaction;
    t.line = line;
    t.customer_type = customer_type;
    t.transaction_type = transaction_type;
    t.amount = amount;
    t.user_area = user_area ? user_area : "";
    t.rate_sum = rate_sum;
    t.amount_sum = amount_sum;
    return 1;
}

// The product chooses both the taxability rows and the forced faults of the calculation.
int32_t VstSetLineProd(VstHdl transaction, int32_t line, int32_t quantity, const char* product, int32_t) {
    if (!transaction || !product || line != transaction->line) return 0;
    transaction->quantity = quantity;
    transaction->product = product;
    return 1;
}

// A second call for a level replaces its whole override. Overrides last until VstResetHdl;
// VstSetLineDetail does not clear them.
int32_t VstSetLineLocal(VstHdl transaction, int32_t line, int32_t level, int32_t taxability, int32_t, int32_t,
                        const char*, double, double override_amount, double override_rate) {
    if (!transaction || line != transaction->line || level < 0 || level > 3) return 0;
    transaction->overrides[static_cast<size_t>(level)] = {true, taxability, override_amount, override_rate};
    return 1;
}

int32_t VstCalcTax(VstConnHdl connection, VstHdl transaction) {
    if (!connection) return kRateConnectionError;
    if (!transaction) return 3;
    return calculate(*connection, *transaction);
}

// A forced fault on a field alters the value handed out, not the stored one, so the caller sees an
// answer that differs from its input.
int32_t VstGetInvDetail(VstHdl transaction, char* invoice, char* customer, char* second_customer, char* company,
                        int32_t* write_register) {
    if (!transaction || !transaction->calculated || transaction->faulted("VstGetInvDetail")) return 0;
    const VstTransaction& t = *transaction;
    copy_text(t.invoice + (t.faulted("invoice") ? "X" : ""), invoice, kInvoiceLength);
    copy_text(t.customer + (t.faulted("customer") ? "X" : ""), customer, kCustomerLength);
    copy_text(t.second_customer, second_customer, kCustomerLength);
    copy_text(t.company + (t.faulted("company") ? "X" : ""), company, kCompanyLength);
    // The inequality works as an exclusive or: a fault turns 1 into 0 and 0 into 1.
    if (write_register) *write_register = (t.write_register != t.faulted("write_register")) ? 1 : 0;
    return 1;
}

// All refusals come before the first output is written. A null output is skipped, and a fault on
// the extended amount makes 100 into 101.
int32_t VstGetLineDetail(VstHdl transaction, int32_t line, int32_t* situs, double* extended_amount, double* value_a,
                         double* value_b, char* user_area) {
    if (!transaction || !transaction->calculated || line != transaction->line ||
        transaction->faulted("VstGetLineDetail"))
        return 0;
    const VstTransaction& t = *transaction;
    if (situs) *situs = t.situs;
    if (extended_amount) *extended_amount = t.amount + (t.faulted("extended") ? 1 : 0);
    if (value_a) *value_a = t.value_a;
    if (value_b) *value_b = t.value_b;
    copy_text(t.user_area + (t.faulted("user_area") ? "X" : ""), user_area, kUserAreaLength);
    return 1;
}

int32_t VstGetLineProd(VstHdl transaction, int32_t line, char* product) {
    if (!transaction || !transaction->calculated || line != transaction->line || transaction->faulted("VstGetLineProd"))
        return 0;
    copy_text(transaction->product + (transaction->faulted("product") ? "X" : ""), product, kProductLength);
    return 1;
}

int32_t VstGetLineLocal(VstHdl transaction, int32_t line, int32_t level, int32_t* status, double* amount, double* rate,
                        int32_t* add_to) {
    if (!transaction || !transaction->calculated || line != transaction->line || level < 0 || level > 3 ||
        transaction->faulted("VstGetLineLocal", level))
        return 0;
    const LevelResult& result = transaction->levels[static_cast<size_t>(level)];
    if (status) *status = result.status;
    if (amount) *amount = result.amount;
    if (rate) *rate = result.rate;
    if (add_to) *add_to = result.add_to;
    return 1;
}

// A kind without a row reads as zeros with status 0, as kNoRate is not used here.
int32_t VstGetLineLocalAddtl(VstHdl transaction, int32_t line, int32_t kind, int32_t* status, double* amount,
                             double* rate, int32_t* situs, int32_t* add_to) {
    if (!transaction || !transaction->calculated || line != transaction->line || kind < 0 || kind > 2) return 0;
    const LevelResult& result = transaction->additional[static_cast<size_t>(kind)];
    // Written ahead of the fault check, so a forced failure still hands out add_to and leaves the
    // other outputs untouched.
    if (add_to) *add_to = result.add_to;
    if (transaction->faulted("VstGetLineLocalAddtl", kind)) return 0;
    if (status) *status = result.status;
    if (amount) *amount = result.amount;
    if (rate) *rate = result.rate;
    if (situs) *situs = transaction->situs;
    return 1;
}
