#pragma once

#include <cstdint>
#include <string>

namespace tarv::driver {

/// The inquiry after the database system's version.
inline constexpr int32_t kInquireDatabase = 101;

/// The server-wide commands that every driver knows; the answer replaces `text`. Unknown ones succeed.
int dbs_exec_server(int32_t kind, std::string& text);

}  // namespace tarv::driver
