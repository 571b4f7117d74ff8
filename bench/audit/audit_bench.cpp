// Commits of one image each through the audit layer, beside a bare loop that makes the same writes, syncs and locks,
// in one process and in sixteen; and a 4GL program's one-row transactions on an audited table, beside the same on a
// table that is not audited.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "db/common/commands.h"
#include "driver/audit/layer.h"
#include "driver/framework/server/session.h"
#include "driver/framework/server/table.h"
#include "env/log/log.h"
#include "platform/file.h"
#include "support/environment.h"
#include "support/runtime.h"
#include "support/sample_dictionary.h"
#include "support/shared_memory_server.h"
#include "util/bytes.h"

namespace tarv::driver {
namespace {

/// One audited table of one 8-byte key, in a trail of its own.
class Trail {
public:
    Trail() {
        log_start_program("audit");
        environment_.write("lib/auditdef6.2", "*:*:" + environment_.path("trails") + "\n");
        column_.name = "code";
        column_.c_type = 6;
        column_.size = 8;
        column_.flags = kColBase | kColAudit;
        key_.push_back(&column_);
        dd_.name = "tcbch001";
        dd_.log_compnr = dd_.phys_compnr = 100;
        dd_.row_len = dd_.row_len_server = column_.size;
        dd_.columns = {&column_, 1};
        dd_.indexes.push_back({.parts = key_, .number = kPrimaryIndex});
        layer_ = audit_init_driver_ops();
        session_.name = "bench";
        layer_->attach_session(session_);
        layer_->handle_ddinfo(dd_);
        dbs_table& table = session_.tables.try_emplace(&dd_, session_, dd_).first->second;
        table.cursors.push_back(std::make_unique<dbs_cursor>(table));
        cursor_ = table.cursors.back().get();
        layer_->attach_cursor(*cursor_);
    }

    ~Trail() { session_.tables.clear(); }

    bool commit_one() {
        cursor_->row = "C0000001";
        ++id_;
        session_.stamp = {id_, id_, id_};
        return layer_->row_action(*cursor_, DB_INSERT, 0) == 0 && layer_->exec_session(session_, D_COMMIT) == 0;
    }

    std::string path(const std::string& name) const { return environment_.path(name); }

private:
    test::Environment environment_;
    dbs_column column_;
    std::vector<const dbs_column*> key_;
    dbs_dd dd_;
    std::unique_ptr<dbs_driver_ops> layer_;
    dbs_session session_;
    dbs_cursor* cursor_ = nullptr;
    int32_t id_ = 1700000000;
};

constexpr int kProcesses = 16;
constexpr int kEach = 100;

/// Runs `work` in each of 16 processes at once, and waits for them all.
template <class Work>
void in_processes(const Work& work) {
    std::vector<pid_t> children;
    for (int child = 0; child < kProcesses; ++child) {
        const pid_t made = ::fork();
        if (made == 0) {
            work(child);
            ::_exit(0);
        }
        children.push_back(made);
    }
    for (const pid_t child : children) ::waitpid(child, nullptr, 0);
}

void OneImageCommit_tarv(benchmark::State& state) {
    Trail trail;
    for (auto _ : state) {
        if (!trail.commit_one()) state.SkipWithError("commit failed");
    }
}
BENCHMARK(OneImageCommit_tarv)->Name("OneImageCommit/tarv")->Iterations(2000);

/// The same calls of the system that a commit of one image needs, without anything around them. Under the locks the
/// info file says where the transaction goes, as it must when other processes append to the same files, and the
/// sequence file's end whether zeros must go 64 KiB ahead of the transactions, as the server writes them so that a
/// sync leaves the file's size alone.
void bare_commit(int info, int seq, platform::LockWait wait) {
    static const std::string header(87, 'h');
    static const std::string transaction(78 + 19 + 24, 't');
    constexpr int64_t kFirstOffset = 99;
    const auto lock = [&](int descriptor, int64_t start, int64_t length, platform::LockType type) {
        static_cast<void>(platform::lock_region(descriptor, type, {start, length}, wait));
    };
    lock(info, 0, 41, platform::LockType::kExclusive);
    lock(info, 41, 89, platform::LockType::kExclusive);
    lock(seq, 0, 99, platform::LockType::kExclusive);
    std::string info_header(41 + header.size(), '\0');
    static_cast<void>(platform::read_at(info, info_header, 0));
    const int64_t offset = std::max(kFirstOffset, load_big_endian<int64_t>(info_header.data()));
    const int64_t end = offset + static_cast<int64_t>(transaction.size());
    const int64_t size = platform::seek(seq, 0, SEEK_END).value_or(0);
    if (end > size) {
        constexpr int64_t kAhead = 64 * 1024;
        const int64_t until = (end + kAhead - 1) / kAhead * kAhead;
        static_cast<void>(platform::write_at(seq, std::string(static_cast<size_t>(until - size), '\0'), size));
    }
    static_cast<void>(platform::write_at(seq, transaction, offset));
    static_cast<void>(platform::sync_file(seq));
    static_cast<void>(platform::write_at(seq, header, 10));
    static_cast<void>(platform::write_at(info, header, 41));
    info_header.resize(41);
    store_big_endian<int64_t>(info_header.data(), offset + 78 + 19);
    static_cast<void>(platform::write_at(info, info_header, 0));
    static_cast<void>(platform::sync_file(info));
    lock(info, 0, 41, platform::LockType::kUnlock);
    lock(info, 41, 89, platform::LockType::kUnlock);
    lock(seq, 0, 99, platform::LockType::kUnlock);
}

void OneImageCommit_bare(benchmark::State& state) {
    const test::Environment environment;
    const platform::OpenOptions options{.access = platform::Access::kReadWrite, .create = true};
    platform::Descriptor info = std::move(*platform::open_file(environment.path("bare.inf"), options));
    platform::Descriptor seq = std::move(*platform::open_file(environment.path("bare.000"), options));
    for (auto _ : state) bare_commit(info.number(), seq.number(), platform::LockWait::kFailAtOnce);
}
BENCHMARK(OneImageCommit_bare)->Name("OneImageCommit/bare")->Iterations(2000);

/// Sixteen processes, each with its own audit layer, commit to the same trail.
void SixteenProcesses_tarv(benchmark::State& state) {
    for (auto _ : state) {
        Trail trail;
        in_processes([&](int) {
            for (int i = 0; i < kEach; ++i) trail.commit_one();
        });
    }
}
BENCHMARK(SixteenProcesses_tarv)->Name("SixteenProcesses/tarv")->Iterations(3)->UseRealTime();

void SixteenProcesses_bare(benchmark::State& state) {
    for (auto _ : state) {
        const test::Environment environment;
        const platform::OpenOptions options{.access = platform::Access::kReadWrite, .create = true};
        in_processes([&](int) {
            // Each process opens the files itself, so that the locks keep the processes apart.
            platform::Descriptor info = std::move(*platform::open_file(environment.path("bare.inf"), options));
            platform::Descriptor seq = std::move(*platform::open_file(environment.path("bare.000"), options));
            for (int i = 0; i < kEach; ++i) bare_commit(info.number(), seq.number(), platform::LockWait::kWait);
        });
    }
}
BENCHMARK(SixteenProcesses_bare)->Name("SixteenProcesses/bare")->Iterations(3)->UseRealTime();

constexpr int kTransactions = 200;

/// Runs a program of `kTransactions` one-row transactions on tccom001, audited or not, and times the runtime.
void one_row_transactions(benchmark::State& state, bool audited) {
    const test::Environment environment;
    test::install_sample_dictionary(environment);
    test::add_reference_counters(environment);
    environment.write("application/dtccom/dtccom001",
                      environment.read("application/dtccom/dtccom001") + "A\n:COLS tccom001.cuno    tccom001.name\n");
    environment.write("lib/tabledef6.2", audited ? "tccom:*:db2:Y\n*:*:db2\n" : "*:*:db2\n");
    environment.write("lib/auditdef6.2", "tc:*:" + environment.path("trails") + "\n");
    test::register_environment(environment);
    const test::SharedMemoryServer server(environment);
    test::install_program(environment, "setup", R"(table ttccom001 table tttaud110
        function main() { db.create.table(tttaud110) commit.transaction() db.create.table(ttccom001) commit.transaction() })");
    test::install_program(environment, "work", R"(table ttccom001
        function main() {
            long n, first
            first = lval(argv$(1))
            for n = first to first + 199
                tccom001.cuno = str$(n)
                tccom001.name = "name"
                db.insert(ttccom001)
                commit.transaction()
            endfor
        })");
    const auto run = [&](const char* program, const std::string& argument) {
        return environment.run("ntvekta", {"-server", "-logfile", environment.path("tmp/run.log"), program, argument})
            .status;
    };
    if (run("./setup", "") != 0) state.SkipWithError("the tables were not made");
    int first = 1;
    for (auto _ : state) {
        // New keys each time, so that every insert is one.
        if (run("./work", std::to_string(first)) != 0) state.SkipWithError("the program failed");
        first += kTransactions;
    }
    state.SetLabel(std::to_string(kTransactions) + " transactions");
}

void OneRowTransactions_tarv(benchmark::State& state) {
    one_row_transactions(state, true);
}
BENCHMARK(OneRowTransactions_tarv)->Name("OneRowTransactions/tarv")->Iterations(3)->UseRealTime();

void OneRowTransactions_unaudited(benchmark::State& state) {
    one_row_transactions(state, false);
}
BENCHMARK(OneRowTransactions_unaudited)->Name("OneRowTransactions/unaudited")->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace tarv::driver
