// The numbers of the queries and statements of a process.
#pragma once

#include <cstdint>

namespace tarv {

/// The next number of the one counter that numbers the queries of the classic query processor and the statements of the
/// SQL statement interface alike, so that a number names one of them in every trace of the process.
uint32_t qp_next_query_id();

}  // namespace tarv
