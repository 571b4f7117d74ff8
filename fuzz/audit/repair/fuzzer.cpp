// The repair of a trail at its next open. Each input makes a fresh trail of tccom001 in company 100 (TOSEQ 3,
// MAXSEQSIZE 64K) by real commits, and then damages it:
//
//   byte 0     bits 0-1: how many commits of 30 rows make the trail first (0 to 3, so that it may have rolled over);
//              bit 2: the power goes during one more commit; bit 3: the patches below are applied
//   byte 1     at which write, truncation or sync of that commit the power goes
//   bytes 2-5  which of the pages written since the last sync the disk kept
//   the rest   patches, each: the file (0 the info file, 1 the current sequence file, 2 a header move's copy beside
//              the info file, 3 the info file cut short), an offset of two bytes, a length of one, and the bytes
//
// Then a process that knows nothing of the earlier ones commits again. Whatever the damage, it must not crash. After a
// power cut alone it must also succeed, and the info file must count at least every transaction that was reported.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "db/common/commands.h"
#include "driver/audit/audit_set.h"
#include "driver/audit/audit_spec.h"
#include "driver/audit/layer.h"
#include "driver/audit/trail_format.h"
#include "driver/framework/dictionary/dictionary.h"
#include "driver/framework/server/session.h"
#include "driver/framework/server/table.h"
#include "env/log/log.h"
#include "platform/file.h"
#include "support/environment.h"
#include "support/power_cut_system_calls.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr int kCompany = 100;
constexpr int32_t kNameSize = 1000;

/// A customer table of a key and a long name, both audited.
struct Customers {
    Customers() {
        dbs_column key;
        key.name = "cuno";
        key.c_type = 6;
        key.size = 8;
        key.flags = kColBase | kColAudit;
        dbs_column name = key;
        name.name = "name";
        name.size = kNameSize;
        name.offset = key.size;
        columns = {key, name};
        key_parts = {&columns[0]};
        dd.name = "tccom001";
        dd.key = dbs_dd_key(dd.name, kCompany);
        dd.log_compnr = dd.phys_compnr = kCompany;
        dd.row_len = dd.row_len_server = key.size + name.size;
        dd.columns = columns;
        dd.indexes.push_back({.parts = key_parts, .number = kPrimaryIndex});
    }

    std::vector<dbs_column> columns;
    std::vector<const dbs_column*> key_parts;
    dbs_dd dd;
};

/// One process's view of the trail: a layer, a session and the table, as a process that starts afresh has them.
class Writer {
public:
    Writer() : layer_(audit_init_driver_ops()) {
        session_.name = "fuzz";
        layer_->attach_session(session_);
        if (layer_->handle_ddinfo(table_.dd) != 0) std::abort();
    }
    Writer(const Writer&) = delete;

    ~Writer() {
        layer_->exec_session(session_, D_ABORT);
        session_.tables.clear();
    }

    /// 0 when the commit of `rows` new customers was reported.
    int commit(int rows) {
        auto [place, made] = session_.tables.try_emplace(&table_.dd, session_, table_.dd);
        dbs_table& used = place->second;
        if (used.cursors.empty()) {
            used.cursors.push_back(std::make_unique<dbs_cursor>(used));
            layer_->attach_cursor(*used.cursors.back());
        }
        dbs_cursor& cursor = *used.cursors.back();
        for (int i = 0; i < rows; ++i) {
            std::string row(static_cast<size_t>(table_.dd.row_len), 'x');
            row.replace(0, 8, formatted("C%07d", next_id_ % 10000000));
            cursor.row = row;
            if (layer_->row_action(cursor, DB_INSERT, 0) != 0) return -1;
        }
        ++next_id_;
        session_.stamp = {next_id_, next_id_ & 0xFFFF, next_id_};
        return layer_->exec_session(session_, D_COMMIT);
    }

private:
    Customers table_;
    std::unique_ptr<dbs_driver_ops> layer_;
    dbs_session session_;
    static inline int32_t next_id_ = 1700000000;
};

/// The transactions that the info file's copies of the sequence headers count, or -1 when its chain is broken.
int64_t counted_transactions(const std::string& info_path) {
    const platform::Result<std::string> bytes = platform::read_file(info_path);
    if (!bytes || bytes->size() < kInfoHeaderSize) return -1;
    int64_t count = 0;
    size_t at = kInfoHeaderSize;
    while (at + kSeqHeaderFixedSize <= bytes->size()) {
        const size_t columns = load_big_endian<uint16_t>(bytes->data() + at + 54);
        const std::string_view list = std::string_view(*bytes).substr(at + kSeqHeaderFixedSize, columns * 12);
        const std::optional<SeqHeader> header =
            decode_seq_header(std::string_view(*bytes).substr(at, kSeqHeaderFixedSize), list);
        if (!header || list.size() != columns * 12) return -1;
        if (!(header->status & kSeqRemoved)) count += header->transactions;
        at += header->size();
    }
    return count;
}

void patch(const std::string& path, std::string_view bytes, size_t offset, bool cut_short) {
    if (cut_short) {
        std::error_code ignored;
        if (std::filesystem::file_size(path, ignored) > offset) std::filesystem::resize_file(path, offset, ignored);
        return;
    }
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!file) file.open(path, std::ios::binary | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int32_t current_sequence(const std::string& info_path) {
    const platform::Result<std::string> bytes = platform::read_file(info_path);
    if (!bytes) return 0;
    const std::optional<InfoHeader> info = decode_info_header(std::string_view(*bytes).substr(0, kInfoHeaderSize));
    return info ? info->current_seq : 0;
}

void run(const test::Environment& environment, std::string_view input) {
    const auto mode = static_cast<uint8_t>(input[0]);
    const int cut_at = input.size() > 1 ? static_cast<uint8_t>(input[1]) + 1 : 1;
    const uint32_t seed = input.size() >= 6 ? load_big_endian<uint32_t>(input.data() + 2) : 0;
    input.remove_prefix(std::min<size_t>(input.size(), 6));

    std::filesystem::remove_all(environment.path("trails"));
    const std::string info = environment.path("trails/atccom/acom001100.inf");
    int64_t reported = 0;
    {
        Writer writer;
        for (int i = 0; i < (mode & 3); ++i) {
            if (writer.commit(30) == 0) ++reported;
        }
        if (mode & 4) {
            test::PowerCutSystemCalls calls(cut_at, seed);
            if (writer.commit(30) == 0) ++reported;
            if (calls.cut()) calls.settle();
        }
    }
    const bool patched = (mode & 8) && !input.empty();
    while ((mode & 8) && input.size() >= 4) {
        const auto file = static_cast<uint8_t>(input[0]) % 4;
        const size_t offset = load_big_endian<uint16_t>(input.data() + 1);
        const size_t length = std::min<size_t>(static_cast<uint8_t>(input[3]), input.size() - 4);
        const std::string_view bytes = input.substr(4, length);
        const std::string path = file == 1   ? sequence_path(info, current_sequence(info))
                                 : file == 2 ? environment.path("trails/atccom/tccom001100.tinf")
                                             : info;
        patch(path, bytes, offset, file == 3);
        input.remove_prefix(4 + length);
    }
    Writer next;
    const int result = next.commit(1);
    if (patched) return;
    if (result != 0) {
        std::fprintf(stderr, "the commit after the cut failed with %d\n%s", result, environment.logs().c_str());
        std::abort();
    }
    if (counted_transactions(info) < reported + 1) {
        std::fprintf(stderr, "the info file counts %lld transactions, %lld were reported\n",
                     static_cast<long long>(counted_transactions(info)), static_cast<long long>(reported + 1));
        std::abort();
    }
}

}  // namespace
}  // namespace tarv::driver

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tarv::test::Environment environment;
    static const bool prepared = [] {
        tarv::log_start_program("audit");
        environment.write("lib/auditdef6.2", "*:*:" + environment.path("trails") + "\n");
        environment.write("lib/audit_spec", "tccom:*:TOSEQ 3 MAXSEQSIZE 64K\n");
        ::setenv("AUD_NO_MINSEQSIZE", "1", 1);
        tarv::driver::audit_forget_spec();
        tarv::driver::audit_set() = {};
        tarv::driver::audit_set().read(nullptr);
        return true;
    }();
    static_cast<void>(prepared);
    const tarv::QuietLog quiet;
    if (size == 0) return 0;
    tarv::driver::run(environment, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
