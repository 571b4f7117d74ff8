// A message as the bridge reads it: its header and fields, and, as the data of an address lookup and of a tax
// request, what a back end makes of it with the stand-ins in this process: Taxware's over its tables, Vertex's with a
// server that cannot be reached, which still parses each request and sets its transaction up. Every answer must fit a
// message.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/process.h"
#include "tax/message.h"
#include "tax/taxware.h"
#include "tax/vertex.h"
#include "util/strings.h"

using namespace tarv;

namespace {

void write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const platform::Result<platform::Descriptor> file =
        platform::open_file(path, {.access = platform::Access::kWrite, .create = true, .truncate = true});
    if (file) static_cast<void>(platform::write_all(file->number(), text));
}

/// The stand-ins' set-up in a directory of this process's own, and the back end over it.
tax::TaxwareBackEnd& back_end() {
    static tax::TaxwareBackEnd* const opened = [] {
        const std::string root = formatted("/tmp/tax_messages_fuzzer.%d", platform::process_id());
        write(root + "/lib/AVPTAX.INI", "[AVPTAX]\nAVPAUDIT=a\nAVPIN=" + root + "/tax\nAVPOUT=o\nAVPTEMP=t\n");
        write(root + "/lib/AVPZIP.INI", "[AVPZIP]\nZIPIN=" + root + "/zip\nZIPOUT=o\nZIPTEMP=t\n");
        write(root + "/lib/AVPSTEP.INI", "[AVPSTEP]\nSTEPIN=i\nSTEPOUT=o\nSTEPTEMP=t\n");
        write(root + "/zip/zip.csv",
              "state,zip,city,geo,county,indicator\nCA,94101,San Francisco,01,075,1\n"
              "TX,75001,Addison,03,113,1\nTX,75001,Addison,04,085,1\n");
        write(root + "/zip/county.csv", "state,county,name\nCA,075,San Francisco\nTX,113,Dallas\nTX,085,Collin\n");
        write(root + "/tax/rates.csv", "geo,level,rate\n01,0,0.01\n01,1,0.0625\n01,7,1e300\n");
        ::setenv("QRV", root.c_str(), 1);
        static const tax::LogSetting setting = [&] {
            tax::LogSetting made;
            made.user = "fuzzer";
            made.directory = root;
            return made;
        }();
        auto* made = new tax::TaxwareBackEnd(setting);
        if (made->initialise() != tax::kReady) std::abort();
        std::filesystem::remove_all(root);
        return made;
    }();
    return *opened;
}

tax::VertexBackEnd& vertex() {
    static tax::VertexBackEnd* const opened = [] {
        back_end();
        ::setenv("VERTEXSERVER", "/nonexistent/tax_messages_fuzzer:1", 1);
        ::setenv("VERTEXUSER", "fuzzer", 1);
        static tax::LogSetting setting;
        setting.user = "fuzzer";
        setting.directory = "/nonexistent";
        auto* made = new tax::VertexBackEnd(setting);
        if (made->initialise() != tax::kReady) std::abort();
        return made;
    }();
    return *opened;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view message(reinterpret_cast<const char*>(data), std::min(size, tax::kMaxMessageText));
    const tax::MessageHeader header = tax::read_header(message);
    for (int field = 0; field <= 60; ++field) {
        const std::optional<std::string_view> text = tax::field_text(message, field);
        if (text && (text->data() < message.data() || text->end() > message.end())) std::abort();
        static_cast<void>(tax::field_number(message, field));
    }
    const tax::Send check = [](std::string_view text) {
        if (text.size() > tax::kMaxMessageText || text.empty() || text.back() != '~') std::abort();
        return true;
    };
    tax::BackEnd& product = header.subprovider == tax::kVertex ? static_cast<tax::BackEnd&>(vertex()) : back_end();
    if (header.action == tax::kAddressLookup) {
        product.address_lookup(message, check);
    } else {
        product.tax_calculation(message, check);
    }
    return 0;
}
