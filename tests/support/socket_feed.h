#pragma once

#include <string_view>

#include "platform/descriptor.h"

namespace tarv::test {

/// A connected socket that delivers `bytes` and then the end of the data, as a peer that has sent them and closed
/// would. Empty when the bytes do not fit the connection's buffer.
platform::Descriptor socket_with(std::string_view bytes);

}  // namespace tarv::test
