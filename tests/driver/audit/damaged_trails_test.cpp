// Trails damaged from outside, in their headers, their sequence files or their folder: the next commit refuses each
// with a message that says what is wrong, or repairs it, and never writes over a transaction that was acknowledged.

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "driver/audit/refusal_log.h"
#include "driver/audit/trail_files.h"
#include "layer_fixture.h"
#include "platform/clock.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace driver;
using testing::HasSubstr;
namespace fs = std::filesystem;

constexpr int kAcknowledged = 62;

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void overwrite(const std::string& path, int64_t offset, std::string_view bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void replace(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string big_endian(int32_t value, size_t size) {
    std::string bytes(size, '\0');
    if (size == 2) store_big_endian<int16_t>(bytes.data(), static_cast<int16_t>(value));
    if (size == 4) store_big_endian<int32_t>(bytes.data(), value);
    return bytes;
}

std::string random_bytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

/// What a case does to the trail, and what the next commit must then do.
struct Damage {
    const char* name;
    std::function<void(const struct Places&)> apply;
    const char* refusal;  // a part of the message that refuses it; none when the commit repairs the trail
    const char* held_refusal = nullptr;  // when a server that has the trail open says it otherwise
};

/// The files of the trail, and the places of its bytes as the sound trail has them.
struct Places {
    std::string folder;
    std::string info;
    std::string seq;
    int32_t current_offset = 0;
    std::vector<ReadTransaction> transactions;  // acknowledged, in order
};

class DamagedTrails : public LayerFixture {
protected:
    DamagedTrails() {
        customers = &table("tccom001", 100, {{"cuno", 6, 8}, {"name", 6, 30}});
        EXPECT_EQ(describe(*customers), 0);
    }

    int commit_rows(int first, int rows) {
        for (int i = 0; i < rows; ++i) {
            if (insert(*customers, {formatted("C%05d", first + i), formatted("name %d", first + i)}) != 0) return -1;
        }
        return commit();
    }

    /// As a new audit server starts: no file of the trail open, nothing known of it.
    void start_afresh() {
        abort();
        session.tables.clear();
        session.layer_data.reset();
        layer->attach_session(session);
        customers->dd.layer_data.reset();
        ASSERT_EQ(describe(*customers), 0);
    }

    /// The sound trail of kAcknowledged transactions of one or two rows, kept aside to be put back for each case.
    Places make_trail() {
        for (int n = 0; n < kAcknowledged; ++n) EXPECT_EQ(commit_rows(2 * n, 1 + n % 2), 0) << environment.logs();
        Places places;
        places.folder = environment.path("trails/atccom");
        places.info = info_path("tccom001", 100);
        places.seq = sequence_path(places.info, 0);
        const ReadTrail read = trail();
        EXPECT_EQ(read.fault, "");
        places.transactions = read.committed();
        EXPECT_EQ(places.transactions.size(), static_cast<size_t>(kAcknowledged));
        places.current_offset = read.info.current_offset;
        fs::copy(places.folder, environment.path("sound"), fs::copy_options::recursive);
        return places;
    }

    void put_back(const Places& places) {
        fs::remove_all(places.folder);
        fs::copy(environment.path("sound"), places.folder, fs::copy_options::recursive);
    }

    std::string folder_bytes(const Places& places) const {
        std::string all;
        if (!fs::is_directory(places.folder)) return "file:" + contents(places.folder);
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(places.folder)) names.push_back(entry.path());
        std::ranges::sort(names);
        for (const fs::path& name : names) all += name.filename().string() + ":" + contents(name) + "\n";
        return all;
    }

    /// Runs each case as a new audit server would meet it, or after this one wrote to the trail when `held`.
    void run_cases(const std::vector<Damage>& cases, bool held) {
        const Places places = make_trail();
        int next = 1000;
        for (const Damage& damage : cases) {
            SCOPED_TRACE(damage.name);
            // A refusal is logged once in each period; cases that are refused alike are apart by one.
            platform::pause(kRefusalPeriod);
            put_back(places);
            start_afresh();
            if (held) {
                ASSERT_EQ(commit_rows(next++, 1), 0) << environment.logs();
            }
            const ReadTrail sound = trail();
            const std::vector<ReadTransaction> before = sound.committed();
            Places now = places;
            now.current_offset = sound.info.current_offset;
            now.transactions = before;
            damage.apply(now);
            const std::string damaged = folder_bytes(places);
            const std::string logged = environment.logs();
            const int result = commit_rows(next++, 1);
            const std::string log = environment.logs();
            if (damage.refusal) {
                EXPECT_EQ(result, -1);
                EXPECT_TRUE(folder_bytes(places) == damaged) << "a refused trail is left as it is";
                EXPECT_GT(log.size(), logged.size());
                const std::string said = log.substr(std::min(log.size(), logged.size()));
                EXPECT_TRUE(said.find(held && damage.held_refusal ? damage.held_refusal : damage.refusal) !=
                            std::string::npos)
                    << said.substr(0, 3000);
                EXPECT_EQ(commit_rows(next++, 1), -1) << "and refused again";
                EXPECT_TRUE(folder_bytes(places) == damaged);
                continue;
            }
            EXPECT_EQ(result, 0) << log.substr(logged.size());
            const ReadTrail read = trail();
            EXPECT_EQ(read.fault, "");
            const std::vector<ReadTransaction> after = read.committed();
            ASSERT_EQ(after.size(), before.size() + 1);
            for (size_t i = 0; i < before.size(); ++i) {
                EXPECT_EQ(after[i].header.gati_first, before[i].header.gati_first) << i;
                EXPECT_EQ(after[i].images.size(), before[i].images.size()) << i;
                if (!after[i].images.empty()) {
                    EXPECT_EQ(after[i].images[0].data, before[i].images[0].data) << i;
                }
            }
        }
    }

    TableSpec* customers = nullptr;
};

// Offsets of the info header and of the first sequence header behind it.
constexpr int64_t kCurrentSeq = 27;
constexpr int64_t kCurrentOffset = 29;
constexpr int64_t kFirstSeqHeader = kInfoHeaderSize;

std::vector<Damage> damages() {
    const auto cut = [](const std::string Places::*file, size_t size) {
        return [file, size](const Places& p) { fs::resize_file(p.*file, size); };
    };
    const auto at = [](const std::string Places::*file, int64_t offset, std::string bytes) {
        return [file, offset, bytes](const Places& p) { overwrite(p.*file, offset, bytes); };
    };
    // The place in the sequence file of a field of the tenth transaction, or of its first image.
    const auto tenth = [](const Places& p, size_t field) {
        return static_cast<int64_t>(p.transactions[9].offset) + static_cast<int64_t>(field);
    };
    return {
        {"inf_empty", cut(&Places::info, 0), "exists. Roll or Purge audit files using Audit 4GL",
         "Error reading info file header"},
        {"inf_cut_20", cut(&Places::info, 20), "Error reading info file header"},
        {"inf_cut_41", cut(&Places::info, 41), "mismatch in info and sequence file", "missing in the info file"},
        {"inf_cut_100", cut(&Places::info, 100), "Info. file is corrupted"},
        {"inf_seq_len", at(&Places::info, kFirstSeqHeader, big_endian(70, 2)), "Info. file is corrupted"},
        {"inf_version", at(&Places::info, 0, "9   "), "have structure version 9   , which can not be used"},
        {"inf_random", at(&Places::info, 0, random_bytes(41, 7)), "which can not be used"},
        {"inf_offset_huge", at(&Places::info, kCurrentOffset, big_endian(0x7fffffff, 4)), "lies outside sequence file"},
        {"inf_offset_negative", at(&Places::info, kCurrentOffset, big_endian(-5, 4)), "offset -5"},
        {"inf_offset_back", at(&Places::info, kCurrentOffset, big_endian(2000, 4)), "past the current offset 2000"},
        {"inf_offset_back_to_a_transaction",
         [](const Places& p) { overwrite(p.info, kCurrentOffset, big_endian(p.transactions[30].offset, 4)); },
         "lies before the end of transaction 31 of the"},
        {"inf_offset_ahead",
         [](const Places& p) { overwrite(p.info, kCurrentOffset, big_endian(p.current_offset + 100, 4)); },
         "does not lie behind the last of its"},
        {"inf_offset_zero", at(&Places::info, kCurrentOffset, big_endian(0, 4)),
         "exists. Roll or Purge audit files using Audit 4GL", "Current offset 0 of tccom001100 lies outside"},
        {"seq_header_flip", at(&Places::seq, kSeqIdSize + 4, "1999"), "mismatch in info and sequence file"},
        {"both_swapped",
         [](const Places& p) {
             const std::string info = contents(p.info);
             replace(p.info, contents(p.seq));
             replace(p.seq, info);
         },
         "which can not be used"},
        {"seq_cut_1000", cut(&Places::seq, 1000), "lies outside sequence file"},
        {"seq_missing", [](const Places& p) { fs::remove(p.seq); }, "is missing. Terminate sequence using Audit 4GL"},
        {"seq_empty", cut(&Places::seq, 0), "Read HEADER failed", "ends before its header does"},
        {"seq_cut_5", cut(&Places::seq, 5), "Read HEADER failed", "ends before its header does"},
        {"seq_zeros", [](const Places& p) { replace(p.seq, std::string(contents(p.seq).size(), '\0')); },
         "mismatch in info and sequence file", "its id is not the one of this trail"},
        {"seq_id_zero", at(&Places::seq, 0, std::string(kSeqIdSize, '\0')), "its id is not the one of this trail"},
        {"seq_tran_status", [&](const Places& p) { overwrite(p.seq, tenth(p, 41), "\x55"); }, "has the status 0125"},
        {"seq_tran_bytes_huge", [&](const Places& p) { overwrite(p.seq, tenth(p, 74), big_endian(0x7fffff00, 4)); },
         "past the current offset"},
        {"seq_image_len", [&](const Places& p) { overwrite(p.seq, tenth(p, kTranHeaderSize), big_endian(3, 2)); },
         "an image has the length 3"},
        {"seq_random_tail", [](const Places& p) { overwrite(p.seq, p.current_offset - 300, random_bytes(300, 11)); },
         "Terminate sequence using Audit 4GL"},
        {"dir_is_file",
         [](const Places& p) {
             fs::remove_all(p.folder);
             replace(p.folder, "not a folder");
         },
         "Error 20"},
        // Repaired: nothing acknowledged is lost, and the new transaction follows the others.
        {"inf_current_seq_7", at(&Places::info, kCurrentSeq, big_endian(7, 2)), nullptr},
        {"inf_seq_count_small", at(&Places::info, kFirstSeqHeader + 34, big_endian(3, 4)), nullptr},
        {"inf_seq_count_huge", at(&Places::info, kFirstSeqHeader + 34, big_endian(0x7fffffff, 4)), nullptr},
        {"inf_junk_appended", [](const Places& p) { std::ofstream(p.info, std::ios::app) << random_bytes(50, 3); },
         nullptr},
        {"seq_garbage_after_offset", [](const Places& p) { overwrite(p.seq, p.current_offset, random_bytes(500, 5)); },
         nullptr},
    };
}

TEST_F(DamagedTrails, AreRefusedWithWhatIsWrongOrRepairedAndNeverWrittenOver) {
    run_cases(damages(), false);
}

// A server that checked a sequence's transactions reads again its head and what others wrote since, not what it
// found sound before. Files replaced behind its back it opens afresh, as a new server does.
TEST_F(DamagedTrails, AreRefusedOrRepairedAlsoByAServerThatWroteToTheTrailBefore) {
    constexpr std::string_view kNotReadAgain[] = {"seq_missing",     "dir_is_file",         "both_swapped",
                                                  "seq_tran_status", "seq_tran_bytes_huge", "seq_image_len",
                                                  "seq_random_tail"};
    std::vector<Damage> cases;
    for (const Damage& damage : damages()) {
        if (std::ranges::find(kNotReadAgain, std::string_view(damage.name)) == std::end(kNotReadAgain))
            cases.push_back(damage);
    }
    run_cases(cases, true);
}

}  // namespace
}  // namespace tarv::test
