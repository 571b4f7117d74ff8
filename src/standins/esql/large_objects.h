#pragma once

// Smart large objects as PostgreSQL's large objects, whose number the locator holds. Each call returns what the
// runtime's does; one that fails sets the status and writes its SQLCODE into `error`.

#include <optional>
#include <span>
#include <string_view>

#include "standins/esql/runtime.h"

namespace tarv::esql {

/// Where a new object is to be made; the stand-in keeps all objects alike, in the server's own storage.
struct CreateSpec {
    std::string space;
    int32_t flags = 0;
};

struct LargeObjectStat {
    int64_t size;
};

}  // namespace tarv::esql

namespace tarv::esqllib {

int32_t create_object(const esql::CreateSpec& spec, int32_t mode, esql::LargeObjectLocator& locator, int32_t* error);
int32_t open_object(const esql::LargeObjectLocator& locator, int32_t mode, int32_t* error);
int32_t close_object(int32_t descriptor);
/// Without a position, at the current one.
int32_t write_object(int32_t descriptor, std::string_view data, std::optional<std::pair<int64_t, int32_t>> position,
                     int32_t* error);
int32_t read_object(int32_t descriptor, std::span<char> buffer, int64_t offset, int32_t whence, int32_t* error);
int32_t truncate_object(int32_t descriptor, int64_t length);
std::optional<int64_t> object_size(int32_t descriptor, int32_t* error);

}  // namespace tarv::esqllib
