#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What the operations that take a file-name template have in common.

namespace tarv {

/// A name without its ":user:passwd:qrv@" part. Nothing, after a trace for `caller`, when that part has no end.
std::optional<std::string_view> without_logon(std::string_view name, const char* caller);

/// The part of a remote name that its host resolves.
std::string_view remote_path(std::string_view name);

/// Offers `attempt` each candidate of the template `name` until it returns true, and returns that candidate. That, or
/// else the name, becomes the sopen_last_name.
std::optional<std::string> search_candidates(const char* caller, std::string_view name,
                                             const std::function<bool(const std::string& candidate)>& attempt);

void set_sopen_last_name(std::string_view name);

}  // namespace tarv
