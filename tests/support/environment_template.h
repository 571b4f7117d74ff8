#pragma once

#include <string>
#include <string_view>

namespace tarv::test {

/// What an environment is made from: `share/environment` of the checkout. A test program reads it at run time, so
/// that one built before the checkout moved on would run its own code against another template.
std::string environment_template();

/// The SHA-1 digest, in hexadecimal, of the files below `directory`: each one's path below it and the digest of its
/// contents, in the order of the paths. Links, and what lies behind them, do not count.
std::string template_digest(const std::string& directory);

/// That of the template when this program was built.
std::string_view built_template_digest();

}  // namespace tarv::test
