// A reader of audit trails for tests, which checks every byte against the layout: the info header, the chain of
// sequence headers, each sequence file's id and header copy, and its transactions with their images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/audit/trail_format.h"

namespace tarv::test {

struct ReadImage {
    char action = 0;
    int32_t number = 0;
    std::string data;
};

struct ReadTransaction {
    driver::TranHeader header;
    int32_t offset = 0;
    std::vector<ReadImage> images;
};

struct ReadSequence {
    driver::SeqHeader header;
    bool file_present = false;
    std::vector<ReadTransaction> transactions;
};

struct ReadTrail {
    driver::InfoHeader info;
    std::vector<ReadSequence> sequences;  // in the order of the info file
    std::string fault;                    // empty when the trail is sound

    /// The transactions that were written and not voided, in order.
    std::vector<ReadTransaction> committed() const;
};

/// Reads the trail whose info file is `info_path`.
ReadTrail read_trail(const std::string& info_path);

}  // namespace tarv::test
