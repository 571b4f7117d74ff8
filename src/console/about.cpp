/*
 * Answers the host's questions about the snap-in from the module's resources and the build's
 * version fields. Every method does its work in a lambda passed to `guard`, which names the
 * operation for the reporter. A missing text is a failure, but a missing image is not.
 */
#include "console/about.h"

#include "console/resources.h"
#include "env/system/version.h"
#include "platform/process.h"

namespace tarv::console {
namespace {

// The longest text handed to the host, in chars: one of 300 is cut to its first 255, and a shorter
// one passes whole.
constexpr size_t kStringRoom = 255;

template <class Body>
Result guard(std::string_view operation, Body&& body) {
    return guarded(plain_reporter(), method_text(operation), std::forward<Body>(body));
}

// On failure `text` keeps what the caller had in it.
Result string_answer(int32_t id, std::string& text) {
    const std::optional<std::string> found = resources().string(id);
    if (!found) return Result::failed;  // the resources give no text for one they hold empty
    text = found->substr(0, kStringRoom);
    return Result::ok;
}

}  // namespace

std::string snap_in_version() {
    // The first field is made a std::string so that "+" joins text from there on.
    return std::string(version_field(kVersionRelease)) + ", " + version_field(kVersionPortNumber);
}

Result TarvManAbout::get_description(std::string& text) {
    return guard("GetSnapinDescription", [&] { return string_answer(res::kDescription, text); });
}

Result TarvManAbout::get_provider(std::string& text) {
    return guard("GetProvider", [&] { return string_answer(res::kProvider, text); });
}

Result TarvManAbout::get_version(std::string& text) {
    return guard("GetSnapinVersion", [&] {
        text = snap_in_version();
        return Result::ok;
    });
}

Result TarvManAbout::get_image(ImageStrip& icon) {
    return guard("GetSnapinImage", [&] {
        // Without the bitmap, `icon` stays as the caller passed it and the result is still ok.
        if (const std::optional<ImageStrip> found = resources().bitmap(res::kSnapInIcon)) icon = *found;
        return Result::ok;
    });
}

Result TarvManAbout::get_static_folder_image(ImageStrip& small, ImageStrip& small_open, ImageStrip& large) {
    return guard("GetStaticFolderImage", [&] {
        // Checked before any image is fetched, so with the variable set the crash comes first.
        if (platform::get_variable(kTriggerCrashVariable)) trigger_crash(kTriggerCrashDepth);
        // One bitmap serves for both the closed and the open small folder. The large one is looked
        // up separately, so either can be missing without affecting the other.
        if (const std::optional<ImageStrip> found = resources().bitmap(res::kSmallFolder)) small = small_open = *found;
        if (const std::optional<ImageStrip> found = resources().bitmap(res::kLargeFolder)) large = *found;
        return Result::ok;
    });
}

}  // namespace tarv::console
