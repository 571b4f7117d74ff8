// A dump of row images, as a reconfiguration writes one and reads it back: the first byte chooses the table, whose
// rows are read as they are or converted into a new definition of every column's type, and how many parts the rest
// is cut into, at each "PART" in it. A dump whose parts are not all marked complete is refused; every record that
// reads has the record's length, is converted, and is followed by its BLOB blocks.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../sample_table.h"
#include "support/sample_dictionary.h"
#include "table_tools/dump_blob.h"
#include "table_tools/dump_file.h"
#include "table_tools/row_conversion.h"

namespace tarv {
namespace {

std::string field(std::string_view name, std::string_view lines) {
    return "F\n:NAME xxcnv001." + std::string(name) + "\n" + std::string(lines) + "\n";
}

constexpr std::string_view kKey = "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF xxcnv001.id\n";

/// The sample tables, and a table whose every column changes its type in its new definition.
struct Tables {
    Tables() {
        const test::Environment& environment = sample.environment;
        test::write_dictionary_file(environment, "dxx.pd",
                                    "D\n:NAME xxlong\n:TYPE l\n:DIGV 10\nD\n:NAME xxbyte\n:TYPE b\n:DIGV 3\n"
                                    "D\n:NAME xxdate\n:TYPE t\nD\n:NAME xxtime\n:TYPE k\n"
                                    "D\n:NAME xxnarrow\n:TYPE s\n:CLEN 4\n:ALIG r\nD\n:NAME xxcode\n:TYPE s\n:CLEN 6\n"
                                    "D\n:NAME xxreal\n:TYPE d\n:DIGV 9\n:DIGA 4\nD\n:NAME xxmb8\n:TYPE m\n:CLEN 8\n"
                                    "D\n:NAME xxmb6\n:TYPE m\n:CLEN 6\n");
        test::write_dictionary_file(environment, "dxxcnv001",
                                    field("id", ":DOMA xxlong") + field("big", ":DOMA xxlong") +
                                        field("day", ":DOMA xxdate") + field("utc", ":DOMA xxtime") +
                                        field("num", ":DOMA xxlong") + field("word", ":DOMA xxcode") +
                                        field("real", ":DOMA xxreal") + field("mb", ":DOMA xxmb8") + std::string(kKey));
        test::write_dictionary_file(
            environment, "dxxcnv001.new",
            field("id", ":DOMA xxlong") + field("big", ":DOMA xxbyte") + field("day", ":DOMA xxtime") +
                field("utc", ":DOMA xxdate") + field("num", ":DOMA xxnarrow") + field("word", ":DOMA xxlong") +
                field("real", ":DOMA xxnarrow") + field("mb", ":DOMA xxmb6") + std::string(kKey));
        for (const char* name : {"tctst001", "tctst002"}) {
            const qpd_table* table = qpd_get_table(name);
            if (!table) std::abort();
            maps.push_back(reconfig_column_map(*table, *table));
        }
        std::optional<ColumnMap> converted = reconfig_column_map("xxcnv001");
        if (!converted) std::abort();
        maps.push_back(std::move(*converted));
        name = sample.environment.path("tmp/R.images");
    }

    SampleTable sample;
    std::vector<ColumnMap> maps;
    std::string name;
};

void write_parts(const std::string& name, std::string_view rest, int most) {
    for (int part = 0;; ++part) {
        const size_t cut = part + 1 < most ? rest.find("PART") : std::string_view::npos;
        FILE* file = std::fopen(DumpFile::part_name(name, part).c_str(), "wb");
        if (!file) std::abort();
        const std::string_view bytes = rest.substr(0, cut);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        if (cut == std::string_view::npos) return;
        rest.remove_prefix(cut + 4);
    }
}

void read_images(const ColumnMap& map, const std::string& name) {
    std::unique_ptr<DumpFile> dump = DumpFile::dump_open_images(name, DumpAccess::kRead);
    if (!dump || dump->dump_check_complete() != kDumpOk) return;
    const size_t length = map.old_table->int_len;
    std::string record, row;
    for (;;) {
        const int read = dump->dump_read_block(record, length);
        if (read != kDumpOk) return;
        if (record.size() != length) std::abort();
        row.assign(map.default_row().begin(), map.default_row().end());
        if (const std::optional<ConversionFailure> failure = reconfig_convert_row(record, row, map)) {
            if (failure->column.empty()) std::abort();
            return;
        }
        if (row.size() != static_cast<size_t>(map.new_table->int_len)) std::abort();
        for (size_t blob = 0; blob < map.blobs.size(); ++blob) {
            if (dump_read_blob(*dump, 0, nullptr, BlobRead::kSkip) != 1) return;
        }
    }
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    static Tables& tables = *new Tables;
    if (size == 0) return 0;
    const ColumnMap& map = tables.maps[data[0] % tables.maps.size()];
    write_parts(tables.name, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 1 + data[0] / 3 % 4);
    read_images(map, tables.name);
    if (DumpFile::dump_remove(tables.name) != kDumpOk) std::abort();
    return 0;
}
