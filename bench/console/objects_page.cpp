// The shared memory's objects page over a node store of 100,000 objects, beside a bare walk of the store that
// formats and sorts the same lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "console/pages/shm_content_pages.h"
#include "console/service_node.h"
#include "console/snap_in.h"
#include "env/log/log.h"
#include "env/streams/stream.h"
#include "ipc/node_store.h"
#include "ipc/object_cache.h"
#include "ipc/shared_memory.h"
#include "platform/file_status.h"
#include "support/console/recording_host.h"
#include "support/environment.h"
#include "support/shared_memory_server.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int kObjects = 100'000;

/// The environment "test" with its shared memory, made and filled by this process once.
class Store {
public:
    // The order matters: the shared memory has to exist before the allocator is set on it, and the
    // globals and nodes are set up before the first object is added. A failed step throws, so no
    // benchmark runs on a half-filled store.
    Store() {
        log_start_tool("bench", kLogFile);
        test::register_environment(environment_);
        ::setenv("SHMSDS", "0", 1);  // the node store, whose objects the page can remove
        if (!shm_create(uint64_t{256} << 20, 1, nullptr, nullptr)) throw std::runtime_error("no shared memory");
        (void)link_shm();  // the pages' own detaching leaves the creator's link
        ShmSetAlloc(shm_brk);
        ShmInitGlobals();
        // The table is a file of 100,000 empty lines. The stream is a temporary that stays open
        // until this call returns.
        ShmInitNodes(sopen(environment_.write("table", std::string(kObjects, '\n')), "r").get());
        platform::FileStatus status;
        status.inode = 1;
        status.modified = 1;
        for (int i = 0; i < kObjects; ++i) {
            // 7919 shares no factor with 100,000, so each number from 0 to 99,999 comes up exactly
            // once but out of order: 0, 7919, and at i = 13 it wraps to 2947. This leaves the
            // sorting real work to do.
            const std::string section = formatted("o%06d", (i * 7919) % kObjects);
            const std::string file = environment_.write("o/" + section, "");
            const int added = ShmAddObject("a", section, file, ShmObjectKind::program, shm_strsave("x"), status);
            if (added != kShmAdded) throw std::runtime_error(formatted("object %d not added: %d", i, added));
        }
        // The shared memory allocator is in force only while the store is filled.
        ShmSetAlloc(nullptr);
    }

private:
    test::Environment environment_;
};

Store& store() {
    // Never deleted, so the environment's destructor does not run among the other static objects
    // at exit.
    static Store& instance = *new Store;
    return instance;
}

void bare_walk_and_sort(benchmark::State& state) {
    store();
    for (auto _ : state) {
        std::vector<std::string> lines;
        lines.reserve(kObjects);
        shmWalkNodes([&](const ShmNode& node) {
            lines.push_back(formatted("%s\t%s\t%s", node.section, node.combination, node.file_name));
        });
        std::sort(lines.begin(), lines.end());
        // Makes the sorted lines count as used, so that the compiler cannot drop the work.
        benchmark::DoNotOptimize(lines.data());
        if (lines.size() != kObjects) state.SkipWithError("objects missing");
    }
}

void objects_page(benchmark::State& state) {
    store();
    test::RecordingHost host;
    console::TarvManSnapIn snap_in;
    host.set_snap_in(&snap_in);
    (void)snap_in.initialize(host.console());
    // The node and the snap-in are declared before the sheet whose page is given them, so they are
    // destroyed after it.
    console::SharedMemoryNode node(nullptr, "test");
    test::RecordedSheet sheet(host, "Zelto Halden Shared Memory test");
    sheet.add_page(std::make_unique<console::ShmObjectsPage>(host.make_notify_handle(true), "test", node, snap_in));
    sheet.show(0);
    test::RecordedPage& page = sheet.page(0);
    for (auto _ : state) {
        // Only the refresh is timed; building and first showing the sheet lie outside the loop.
        page.click(console::ShmObjectsPage::kRefresh);
        if (page.item_count(console::ShmObjectsPage::kList) != kObjects) state.SkipWithError("objects missing");
    }
    // The teardown runs backwards through the setup: the sheet, then the host, then the snap-in.
    sheet.close();
    host.close();
    (void)snap_in.destroy();
}

BENCHMARK(objects_page)->Name("objects_page/tarv")->Unit(benchmark::kMillisecond);
BENCHMARK(bare_walk_and_sort)->Name("objects_page/walk_and_sort")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarv
