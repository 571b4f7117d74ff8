// Starts or stops the environment's own PostgreSQL server. A driver that needs it starts it by itself.
#include <cstdio>
#include <string_view>

#include "standins/postgres/cluster.h"
#include "util/short_options.h"

namespace {

void print_usage(std::FILE* stream) {
    std::fputs("usage: dbcluster start|stop\n", stream);
}

}  // namespace

int main(int argc, char** argv) {
    tarv::answer_help({argv, static_cast<size_t>(argc)}, print_usage);
    const std::string_view command = argc == 2 ? argv[1] : "";
    if (command != "start" && command != "stop") {
        print_usage(stderr);
        return 2;
    }
    tarv::postgres::Cluster cluster;
    const tarv::postgres::Outcome failed = command == "start" ? cluster.start() : cluster.stop();
    if (failed) std::fprintf(stderr, "dbcluster: %s\n", failed->message.c_str());
    return failed ? 1 : 0;
}
