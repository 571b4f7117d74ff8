#pragma once

// The back end of subprovider 2: Vertex's location and tax libraries, over connections and a transaction handle
// that the initialisation makes, with a log of its own in vertex.log.

#include <optional>
#include <source_location>
#include <string>

#include "tax/back_end.h"
#include "tax/logs.h"
#include "tax/products.h"
#include "tax/vertex_interface.h"

namespace tarv::tax {

struct VertexRequest;

class VertexBackEnd final : public BackEnd {
public:
    explicit VertexBackEnd(const LogSetting& setting)
        : setting_(setting), log_(setting, "vertex.log", kVertexFrame, "vertex") {}
    ~VertexBackEnd() override = default;

    InitResult initialise() override;
    void close() override;
    int address_lookup(std::string_view data, const Send& send) override;
    int tax_calculation(std::string_view data, const Send& send) override;

private:
    struct Functions {
        decltype(&VstOpenDb) open_db = nullptr;
        decltype(&VstCreateConnHdl) create_connection = nullptr;
        decltype(&VstCalcTax) calculate = nullptr;
        decltype(&VstCreateHdl) create_handle = nullptr;
        decltype(&VstDebugHdl) debug = nullptr;
        decltype(&VstReleaseConnHdl) release_connection = nullptr;
        decltype(&VstCloseDb) close_db = nullptr;
        decltype(&VstReleaseHdl) release_handle = nullptr;
        decltype(&VstResetHdl) reset = nullptr;
        decltype(&VstGetDatabaseConnHdl) database_connection = nullptr;
        decltype(&VstGetInvDetail) get_invoice = nullptr;
        decltype(&VstGetLineDetail) get_line = nullptr;
        decltype(&VstGetLineProd) get_product = nullptr;
        decltype(&VstGetLineLocal) get_level = nullptr;
        decltype(&VstGetLineLocalAddtl) get_additional = nullptr;
        decltype(&VstSetLineLocal) set_level = nullptr;
        decltype(&VstSetInvJuris) set_jurisdiction = nullptr;
        decltype(&VstSetInvDetail) set_invoice = nullptr;
        decltype(&VstSetLineProd) set_product = nullptr;
        decltype(&VstSetLineDetail) set_line = nullptr;

        decltype(&LocCreateConnHdl) loc_create_connection = nullptr;
        decltype(&LocReleaseConnHdl) loc_release_connection = nullptr;
        decltype(&LocOpenDb) loc_open_db = nullptr;
        decltype(&LocCloseDb) loc_close_db = nullptr;
        decltype(&LocDestroyFindContext) loc_destroy_context = nullptr;
        decltype(&LocRelease) loc_release = nullptr;
        decltype(&LocGetGeoCodeString) loc_geo_code_string = nullptr;
        decltype(&LocGetName) loc_name = nullptr;
        decltype(&LocGetGeoCode) loc_geo_code = nullptr;
        decltype(&LocGetLocations) loc_locations = nullptr;
        decltype(&LocSetNameCriteria) loc_criteria = nullptr;
        decltype(&LocCreateFindContext) loc_create_context = nullptr;
    };

    struct Settings {
        std::string server, user, password, geo, rate, tdm, reg;
    };

    InitResult load_libraries();
    InitResult check_settings();
    void connect();
    void open_tax_connection();

    /// The result code of a tax request: 0, or what its status tells.
    int32_t calculate(const VertexRequest& request, const Send& send, bool& sent);
    int32_t set_up_invoice(const VertexRequest& request);
    int32_t set_overrides(const VertexRequest& request);
    int32_t check_results(const VertexRequest& request);
    int32_t end_early(int32_t code);
    void debug_trace(const char* text);

    void log(std::string_view text, std::source_location where = std::source_location::current()) {
        log_.entry(text, static_cast<int>(where.line()));
    }

    const LogSetting& setting_;
    BackEndLog log_;
    int32_t debug_level_ = 0;
    ProductLibrary tax_library_, location_library_;
    Functions functions_;
    Settings settings_;
    LocConnHdl location_ = nullptr;
    VstConnHdl tax_ = nullptr;
    VstHdl transaction_ = nullptr;
};

}  // namespace tarv::tax
