#include "display/link.h"

#include <utility>

namespace tarv {

// Not destroyed at exit: the streams must outlive whatever still writes then.
constinit DsLink* detail::current_link = nullptr;

DsLink& detail::make_link() {
    current_link = new DsLink();
    return *current_link;
}

void ds_reset_link() {
    DsCloseStreams();
    delete std::exchange(detail::current_link, new DsLink());
}

void ds_link_failure(std::string_view text) {
    DsLink& link = ds_link();
    link.fatal = true;
    if (link.fatal_handler) link.fatal_handler(text);
}

}  // namespace tarv
