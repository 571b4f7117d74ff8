// Starts or stops the environment's own PostgreSQL server. A driver that needs it starts it by itself.
#include <cstdio>
#include <string_view>

#include "standins/postgres/cluster.h"

int main(int argc, char** argv) {
    const std::string_view command = argc == 2 ? argv[1] : "";
    if (command != "start" && command != "stop") {
        std::fputs("usage: dbcluster start|stop\n", stderr);
        return 2;
    }
    tarv::postgres::Cluster cluster;
    const tarv::postgres::Outcome failed = command == "start" ? cluster.start() : cluster.stop();
    if (failed) std::fprintf(stderr, "dbcluster: %s\n", failed->message.c_str());
    return failed ? 1 : 0;
}
