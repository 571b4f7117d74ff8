#pragma once

#include <cstdint>
#include <string>

namespace tarv {

/// The database client's last error in this thread. It lives here because every logged message shows it.
inline thread_local int32_t qdm_errno = 0;

/// Empty for 0. Numbers above 1000 are a database system's own.
std::string qdm_errno_text(int32_t number);

/// The text of errno, which is left as it is.
std::string al_errno_text();
std::string al_errno_text(int number);

}  // namespace tarv
