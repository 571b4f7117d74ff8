// The first byte chooses what reads the rest: 0 the text of lib/audit_spec for table tccom001 in company 100,
// 1 the text of lib/audit_set, 2 the three headers of a trail, one after the other, 3 an info file that is searched
// for the sequences 0 to 5.
#include <string>

#include "driver/audit/audit_set.h"
#include "driver/audit/audit_spec.h"
#include "driver/audit/trail_files.h"
#include "driver/audit/trail_format.h"
#include "env/log/log.h"
#include "support/environment.h"

namespace tarv::driver {
namespace {

void read_headers(std::string_view bytes) {
    const std::string_view info = bytes.substr(0, kInfoHeaderSize);
    if (const std::optional<InfoHeader> header = decode_info_header(info)) {
        // A text read up to its padding is written back padded: what was read stays what is read.
        const std::string written = encode_info_header(*header);
        if (written.size() != kInfoHeaderSize || encode_info_header(*decode_info_header(written)) != written)
            std::abort();
    }
    bytes.remove_prefix(info.size());
    const std::string_view fixed = bytes.substr(0, kSeqHeaderFixedSize);
    bytes.remove_prefix(fixed.size());
    const size_t columns = fixed.size() == kSeqHeaderFixedSize ? static_cast<unsigned char>(fixed[55]) : 0;
    const std::string_view list = bytes.substr(0, columns * kSeqColumnSize);
    bytes.remove_prefix(list.size());
    if (const std::optional<SeqHeader> header = decode_seq_header(fixed, list)) {
        if (header->columns.size() != columns || encode_seq_header(*header).size() != header->size()) std::abort();
    }
    if (const std::optional<TranHeader> header = decode_tran_header(bytes.substr(0, kTranHeaderSize))) {
        if (encode_tran_header(*header).size() != kTranHeaderSize) std::abort();
    }
}

void search(std::string_view info) {
    for (int32_t seq = 0; seq <= 5; ++seq) {
        const int64_t place = find_seq_header(info, seq);
        if (place > static_cast<int64_t>(info.size())) std::abort();
    }
}

}  // namespace
}  // namespace tarv::driver

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tarv::test::Environment environment;
    const tarv::QuietLog quiet;
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0: {
            const std::optional<tarv::driver::TrailSettings> settings =
                tarv::driver::spec_settings(tarv::driver::join_spec_lines(input), "tccom001", 100, data[0] & 0x10);
            if (settings && (settings->to_seq < 2 || settings->to_seq > 999)) std::abort();
            break;
        }
        case 1: {
            tarv::driver::AuditSet set;
            const std::string text(input);
            set.read(&text);
            set.always_logged("tccom001", 100, {"cuno", "name"});
            break;
        }
        case 2: tarv::driver::read_headers(input); break;
        default: tarv::driver::search(input); break;
    }
    return 0;
}
