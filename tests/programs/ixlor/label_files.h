#pragma once

// Label dumps for tests, written as the dump format lays them down.

#include <cstdint>
#include <string>
#include <vector>

namespace tarv::test {

struct DumpRecord {
    std::string code;
    uint8_t context = 0;
    uint8_t expired = 2;
    uint8_t height = 1;
    uint8_t length = 10;
    std::string text;
};

struct Dump {
    char language = '2';
    std::string package = "tc";
    std::string vrc;
    std::string locale = "ISO-8859-1";
    std::string unique_id;
    std::vector<DumpRecord> records;
};

std::string dump_bytes(const Dump& dump);

}  // namespace tarv::test
