#include "display/link.h"

namespace tarv {
namespace {

std::unique_ptr<DsLink>& link_instance() {
    static auto& instance = *new std::unique_ptr<DsLink>(std::make_unique<DsLink>());
    return instance;
}

}  // namespace

DsLink& ds_link() {
    return *link_instance();
}

void ds_reset_link() {
    DsCloseStreams();
    link_instance() = std::make_unique<DsLink>();
}

void ds_link_failure(std::string_view text) {
    DsLink& link = ds_link();
    link.fatal = true;
    if (link.fatal_handler) link.fatal_handler(text);
}

}  // namespace tarv
