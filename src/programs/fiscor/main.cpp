// The tax bridge: answers the address and tax requests of a 4GL program over two queues, through Taxware's or
// Vertex's libraries.
#include <string>
#include <vector>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/users/users.h"
#include "platform/process.h"
#include "tax/bridge.h"
#include "tax/taxware.h"
#include "tax/vertex.h"

using namespace tarv;

namespace {

constexpr uint32_t kLogFlags = 1;

tax::BackEnds make_back_ends(const tax::LogSetting& setting) {
    return {std::make_unique<tax::TaxwareBackEnd>(setting), std::make_unique<tax::VertexBackEnd>(setting)};
}

}  // namespace

int main(int argc, char** argv) {
    log_set_progname(platform::program_path(), kLogFlags);
    al_display_alloc_symbols();
    al_init_user(kUserAnyAccount | kUserReadDataLanguages);
    platform::ignore_broken_pipes();
    const std::vector<std::string> words(argv + 1, argv + argc);
    return tax::fiscor_main(argv[0], words, make_back_ends);
}
