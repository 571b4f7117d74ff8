#include "db/query/query_ids.h"

namespace tarv {
namespace {

uint32_t query_counter = 0;

}  // namespace

uint32_t qp_next_query_id() {
    return ++query_counter;
}

}  // namespace tarv
