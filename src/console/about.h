// console/about.h
#pragma once

#include "console/guard.h"
#include "console/host.h"
#include "console/module.h"

/// What the host shows of the service manager before it is added: its description, provider, version and images.
namespace tarv::console {

class TarvManAbout final : public About {
public:
    Result get_description(std::string& text) override;
    Result get_provider(std::string& text) override;
    Result get_version(std::string& text) override;
    Result get_image(ImageStrip& icon) override;
    Result get_static_folder_image(ImageStrip& small, ImageStrip& small_open, ImageStrip& large) override;

private:
    ModuleLock lock_;
};

/// "8.6a.03, PA.4047.64-bit": the product's version and the build's port.
std::string snap_in_version();

}  // namespace tarv::console
