#include "text/log_converter.h"

#include "env/log/log_conversion.h"
#include "text/cirvant.h"
#include "text/store_mode.h"

namespace tarv {

namespace {

class CirvantLogConverter : public LogConverter {
public:
    bool initialize() override { return cirvant_try_initialize(); }

    LogStoreMode store_mode() override { return TSSis_utft() ? LogStoreMode::kUtfT : LogStoreMode::kClassic; }

    Result convert(LogStoreMode mode, std::string_view text, std::span<char> out) override {
        // The log shows what it cannot convert in its own way; a report would only be logged in turn.
        const QuietConversions quiet;
        ConversionControl control{.source_length = static_cast<int32_t>(text.size()),
                                  .capacity = static_cast<int32_t>(out.size()),
                                  .options = kConvertStopAtNul};
        const auto& conversion = mode == LogStoreMode::kUtfT ? CirvantTssToUtf8 : CirvantTssToNative;
        const int32_t status = conversion(text.data(), out.data(), &control);
        return {status, static_cast<size_t>(control.consumed), static_cast<size_t>(control.written)};
    }
};

static_assert(LogConverter::kUnconvertible == kReplacementUsed);

}  // namespace

void install_log_converter() {
    // Never destroyed, since a program may log until its very end.
    static auto& converter = *new CirvantLogConverter;
    log_set_converter(&converter);
}

}  // namespace tarv
