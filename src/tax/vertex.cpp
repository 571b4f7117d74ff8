#include "tax/vertex.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/process.h"
#include "tax/message.h"
#include "util/strings.h"

namespace tarv::tax {
namespace {

using namespace vertex;

constexpr int kBatch = 75;
constexpr int32_t kContextFailed = 1401, kNothingFound = 1402;
constexpr const char* kMaskedPassword = "********";

std::string variable(const char* name) {
    const char* value = platform::get_variable(name);
    return value ? value : "";
}

const char* loc_db_text(int32_t code) {
    static constexpr const char* kTexts[] = {
        "eLocDbRetDbExists.",           "eLocDbRetDbExistsPartially.",
        "eLocDbRetDirectoryTooLong.",   "eLocDbRetAdminReadFailed.",
        "eLocDbRetAdminWriteFailed.",   "eLocDbRetIndexCreateFailed.",
        "eLocDbRetIndexReIndexFailed.", "eLocDbRetIndexDropFailed.",
        "eLocDbRetInvalidVersion.",     "eLocDbRetOpenUpdateFileFailed.",
        "eLocDbRetInvalidAccessMode.",  "eLocDbRetCallBackError.",
        "eLocDbRetDatabaseError.",
    };
    if (code == 1) return "eLocDbRetInvalidDataSource.";
    if (code >= 100 && code <= 112) return kTexts[code - 100];
    return "";
}

const char* vst_db_text(int32_t code, int32_t kind) {
    static constexpr const char* kTexts[] = {
        "eVstDbRetCdNone.",          "eVstDbRetCdInvalidDb.",       "eVstDbRetCdInvalidDataSource.",
        "eVstDbRetCdInvalidUserID.", "eVstDbRetCdInvalidPassword.", "eVstDbRetCdFail.",
        "eVstDbRetCdMem.",           "eVstDbRetCdInvalidRegID.",
    };
    if (code == kVstDbInvalidDataSource && kind == kTdmDb) return "eVstDbRetCdInvalidDataSourcei.";
    if (code >= 0 && code <= 7) return kTexts[code];
    if (code == 113) return "eVstDbRetCdNumElems.";
    return "";
}

const char* db_type_name(int32_t kind) {
    switch (kind) {
        case kLocationDb: return "eVstDbTypeLocation";
        case kRateDb: return "eVstDbTypeRate";
        case kTdmDb: return "eVstDbTypeTDM";
        default: return "eVstDbTypeRegister";
    }
}

/// One row of an address result.
struct AddressRow {
    std::string city, state, county, geo_code;
};

/// Copies a text field into its room, and tells whether it was cut.
bool copy_field(std::string_view data, int field, size_t room, std::string& into) {
    std::string_view value = field_or_empty(data, field);
    value = value.substr(0, value.find('\0'));
    into.assign(value.substr(0, room));
    return value.size() <= room;
}

std::string name_of(const decltype(&LocGetName) get, LocRef location, int32_t kind, int32_t option,
                    int32_t max_length) {
    std::vector<char> buffer(static_cast<size_t>(max_length) + 1, '\0');
    get(location, kind, option, buffer.data(), max_length);
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

}  // namespace

InitResult VertexBackEnd::initialise() {
    close();
    debug_level_ = leading_integer(variable("VERTEXDEBUG"));
    log_.open(debug_level_ != 0);
    if (const InitResult loaded = load_libraries(); loaded != kReady) return loaded;
    if (const InitResult checked = check_settings(); checked != kReady) return checked;
    connect();
    return kReady;
}

InitResult VertexBackEnd::load_libraries() {
    log("Loading vst.DLL.");
    if (!tax_library_.load("vst")) {
        log("Loading vst.DLL failed, possible problem with PATH.");
        return kCannotOpen;
    }
    log("Loading vst.DLL succeeded.");
    Functions& f = functions_;
    const ProductLibrary& vst = tax_library_;
    if (!vst.find_symbol("VstOpenDb", f.open_db) || !vst.find_symbol("VstCreateConnHdl", f.create_connection) ||
        !vst.find_symbol("VstCalcTax", f.calculate) || !vst.find_symbol("VstCreateHdl", f.create_handle) ||
        !vst.find_function("VstDebugHdl", f.debug) || !vst.find_function("VstReleaseConnHdl", f.release_connection) ||
        !vst.find_function("VstCloseDb", f.close_db) || !vst.find_function("VstReleaseHdl", f.release_handle) ||
        !vst.find_function("VstResetHdl", f.reset) ||
        !vst.find_function("VstGetDatabaseConnHdl", f.database_connection) ||
        !vst.find_function("VstGetInvDetail", f.get_invoice) || !vst.find_function("VstGetLineDetail", f.get_line) ||
        !vst.find_function("VstGetLineProd", f.get_product) || !vst.find_function("VstGetLineLocal", f.get_level) ||
        !vst.find_function("VstGetLineLocalAddtl", f.get_additional) ||
        !vst.find_function("VstSetLineLocal", f.set_level) ||
        !vst.find_function("VstSetInvJuris", f.set_jurisdiction) ||
        !vst.find_function("VstSetInvDetail", f.set_invoice) || !vst.find_function("VstSetLineProd", f.set_product) ||
        !vst.find_function("VstSetLineDetail", f.set_line)) {
        log("Missing function in DLL.");
        return kCannotOpen;
    }
    log("Loading location.DLL.");
    if (!location_library_.load("location")) {
        log("Loading location.DLL failed, possible problem with PATH.");
        return kCannotOpen;
    }
    log("Loading location.DLL succeeded.");
    const ProductLibrary& loc = location_library_;
    if (!loc.find_function("LocCreateConnHdl", f.loc_create_connection) ||
        !loc.find_function("LocReleaseConnHdl", f.loc_release_connection) ||
        !loc.find_function("LocOpenDb", f.loc_open_db) || !loc.find_function("LocCloseDb", f.loc_close_db) ||
        !loc.find_function("LocDestroyFindContext", f.loc_destroy_context) ||
        !loc.find_function("LocRelease", f.loc_release) ||
        !loc.find_function("LocGetGeoCodeString", f.loc_geo_code_string) ||
        !loc.find_function("LocGetName", f.loc_name) || !loc.find_function("LocGetGeoCode", f.loc_geo_code) ||
        !loc.find_function("LocGetLocations", f.loc_locations) ||
        !loc.find_function("LocSetNameCriteria", f.loc_criteria) ||
        !loc.find_function("LocCreateFindContext", f.loc_create_context)) {
        log("Missing function in DLL.");
        return kCannotOpen;
    }
    return kReady;
}

InitResult VertexBackEnd::check_settings() {
    log("Checking environment variables");
    Settings& s = settings_;
    const auto read = [&](const char* name, std::string& into, bool secret = false) {
        into = variable(name);
        log(formatted("%s - <%s>", name, secret && !into.empty() ? kMaskedPassword : into.c_str()));
    };
    read("VERTEXSERVER", s.server);
    read("VERTEXTDM", s.tdm);
    read("VERTEXPWD", s.password, true);
    read("VERTEXUSER", s.user);
    read("VERTEXGEO", s.geo);
    if (s.geo.empty() && s.user.empty()) {
        log("VERTEXGEO or VERTEXUSER not set.");
        return kCannotOpen;
    }
    read("VERTEXRATE", s.rate);
    if (s.rate.empty() && s.user.empty()) {
        log("VERTEXRATE or VERTEXUSER not set.");
        return kCannotOpen;
    }
    read("VERTEXREG", s.reg);
    if (s.reg.empty() && s.user.empty()) {
        log("VERTEXREG or VERTEXUSER not set.");
        return kCannotOpen;
    }
    return kReady;
}

void VertexBackEnd::connect() {
    const Settings& s = settings_;
    location_ = functions_.loc_create_connection();
    log(location_ ? "LocCreateConnHdl passed." : "LocCreateConnHdl failed, returned NULL.");
    if (location_) {
        const int32_t code =
            functions_.loc_open_db(location_, s.geo.c_str(), s.server.c_str(), s.user.c_str(), s.password.c_str());
        if (code == 0) {
            log("LocOpenDb passed.");
        } else {
            log(std::string("LocOpenDb() failed, returned ") + loc_db_text(code));
            functions_.loc_release_connection(location_);
            location_ = nullptr;
        }
    }
    open_tax_connection();
    transaction_ = functions_.create_handle();
    log(transaction_ ? "VstCreateHdl passed." : "VstCreateHdl failed, returned NULL.");
}

void VertexBackEnd::open_tax_connection() {
    const Settings& s = settings_;
    tax_ = functions_.create_connection();
    if (!tax_) {
        log("VstCreateConnHdl failed, returned NULL.");
        return;
    }
    log("VstCreateConnHdl passed.");
    const struct {
        int32_t kind;
        const std::string& database;
        int32_t mode;
    } databases[] = {{kLocationDb, s.geo, kReadMode},
                     {kRateDb, s.rate, kReadMode},
                     {kTdmDb, s.tdm, kReadMode},
                     {kRegisterDb, s.reg, kWriteMode}};
    for (const auto& database : databases) {
        const int32_t code = functions_.open_db(tax_, database.kind, database.database.c_str(), s.server.c_str(),
                                                s.user.c_str(), s.password.c_str(), database.mode);
        if (code != 0) {
            log(formatted("VstOpenDb(%s) failed, returned %s", db_type_name(database.kind),
                          vst_db_text(code, database.kind)));
            functions_.release_connection(tax_);
            tax_ = nullptr;
            return;
        }
        log(formatted("VstOpenDb(%s) passed.", db_type_name(database.kind)));
    }
}

void VertexBackEnd::close() {
    const Functions& f = functions_;
    if (f.loc_close_db && location_) {
        const int32_t code = f.loc_close_db(location_);
        log(code == 0 ? std::string("LocCloseDb passed.")
                      : std::string("LocOpenDb() failed, returned ") + loc_db_text(code));
    }
    if (f.loc_release_connection && location_)
        log(f.loc_release_connection(location_) == 1 ? "LocReleaseConnHdl passed."
                                                     : "LocReleaseConnHdl failed, returned FALSE.");
    if (f.release_handle && transaction_)
        log(f.release_handle(transaction_) == 1 ? "VstReleaseHdl passed." : "VstReleaseHdl failed, returned FALSE.");
    if (f.close_db && tax_) {
        for (const int32_t kind : {kRateDb, kLocationDb, kTdmDb, kRegisterDb}) {
            log(f.close_db(tax_, kind) == 0
                    ? formatted("VstCloseDb(%s) passed.", db_type_name(kind))
                    : formatted("VstCloseDb(%s) failed, returned eVstDbRetCdNone.", db_type_name(kind)));
        }
    }
    if (f.release_connection && tax_)
        log(f.release_connection(tax_) == 1 ? "VstReleaseConnHdl passed."
                                            : "VstReleaseConnHdl failed, returned FALSE.");
    location_ = nullptr;
    tax_ = nullptr;
    transaction_ = nullptr;
    functions_ = {};
    tax_library_.release();
    location_library_.release();
    log_.close();
}

int VertexBackEnd::address_lookup(std::string_view data, const Send& send) {
    const Functions& f = functions_;
    std::string city, state, zip;
    for (const auto& [field, room, into] :
         {std::tuple<int, size_t, std::string*>{6, 26, &city}, {7, 3, &state}, {8, 7, &zip}}) {
        if (!copy_field(data, field, room, *into)) log(formatted("Data field %d cut to %zu characters.", field, room));
    }
    const auto finish = [&](int32_t code) { return send_status(send, kVertex, code); };

    LocFindContext context = f.loc_create_context(location_);
    if (!context) {
        log("LocCreateFindContext failed, returned NULL.");
        return finish(kContextFailed);
    }
    log("LocCreateFindContext passed.");
    if (!f.loc_criteria(context, 2, state.c_str(), 1, city.c_str(), zip.c_str())) {
        log("LocSetNameCriteria failed, returned FALSE.");
        f.loc_destroy_context(context);
        return finish(kNothingFound);
    }
    log("LocSetNameCriteria passed.");

    std::vector<AddressRow> rows;
    std::array<LocRef, kBatch> batch{};
    int32_t more = 0;
    for (int32_t count; (count = f.loc_locations(context, batch.data(), kBatch, &more)) > 0;) {
        rows.assign(static_cast<size_t>(std::min(count, kBatch)), {});
        for (size_t i = 0; i < rows.size(); ++i) {
            f.loc_geo_code(batch[i]);
            rows[i].city = name_of(f.loc_name, batch[i], 2, 1, 25);
            rows[i].state = name_of(f.loc_name, batch[i], 0, 0, 25);
            rows[i].county = name_of(f.loc_name, batch[i], 1, 1, 20);
            std::array<char, kLocGeoCodeLength + 1> geo{};
            f.loc_geo_code_string(batch[i], geo.data());
            rows[i].geo_code.assign(geo.data(), strnlen(geo.data(), geo.size()));
        }
        if (f.loc_release(batch.data(), count) != 1) {
            f.loc_destroy_context(context);
            return finish(kContextFailed);
        }
    }
    if (rows.empty()) {
        log("LocGetLocations failed, returned 0.");
        f.loc_destroy_context(context);
        return finish(kNothingFound);
    }
    log("LocGetLocations passed.");
    if (f.loc_destroy_context(context) != 1) {
        log("LocDestroyFindContext failed, returned FALSE.");
        return finish(kContextFailed);
    }
    log("LocDestroyFindContext passed.");

    const auto count = static_cast<int32_t>(rows.size());
    if (!send(*FiscorMessage().header(kResultHeader, kAddressLookup, 1, kVertex, count).integer(0).text())) return 1;
    for (int32_t i = 1; i <= count; ++i) {
        const AddressRow& row = rows[static_cast<size_t>(i - 1)];
        const std::optional<std::string> text = FiscorMessage()
                                                    .header(kResultRow, kAddressLookup, 1, kVertex, i)
                                                    .text(row.city, 26)
                                                    .text(row.state, 3)
                                                    .text(zip, 7)
                                                    .text(row.geo_code, 10)
                                                    .text(row.county, 21)
                                                    .text();
        if (!text || !send(*text)) return 1;
    }
    return 0;
}

}  // namespace tarv::tax
