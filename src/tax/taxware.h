#pragma once

// The back end of subprovider 1: Taxware's AVP libraries, with a log of its own in avp.log.

#include <source_location>

#include "tax/avp_interface.h"
#include "tax/back_end.h"
#include "tax/logs.h"
#include "tax/products.h"

namespace tarv::tax {

class TaxwareBackEnd final : public BackEnd {
public:
    explicit TaxwareBackEnd(const LogSetting& setting) : log_(setting, "avp.log", kTaxwareFrame, "avp") {}
    ~TaxwareBackEnd() override = default;

    InitResult initialise() override;
    void close() override;
    int address_lookup(std::string_view data, const Send& send) override;
    int tax_calculation(std::string_view data, const Send& send) override;

private:
    struct Functions {
        decltype(&AVPTAXOPEN) tax_open = nullptr;
        decltype(&AVPTAXCLOSE) tax_close = nullptr;
        decltype(&AVPTAXCMN) tax_common = nullptr;
        decltype(&AVPTAX_IO_ERR) tax_io_error = nullptr;
        decltype(&ZIPOPEN) zip_open = nullptr;
        decltype(&ZIPCLOSE) zip_close = nullptr;
        decltype(&ZIP020) zip_lookup = nullptr;
    };

    InitResult load_libraries();
    InitResult check_settings();
    InitResult open_products();
    void log(std::string_view text, std::source_location where = std::source_location::current()) {
        log_.entry(text, static_cast<int>(where.line()));
    }

    BackEndLog log_;
    ProductLibrary tax_library_, zip_library_;
    Functions functions_;
};

}  // namespace tarv::tax
