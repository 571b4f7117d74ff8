#pragma once

#include <cstdint>
#include <optional>

#include "print/canvas.h"
#include "print/document.h"
#include "print/print_job.h"
#include "print/renderer.h"
#include "print/settings_menu.h"

// How the view lays the pages out at the screen's resolution, one below the other with a gap of 10 units, and what
// lies under a point of it.

namespace tarv::print {

inline constexpr int32_t kGapBetweenPages = 10;

struct ScrollSizes {
    int32_t width = 0;  // the whole document, device units
    int32_t height = 0;
    int32_t line_x = 0, line_y = 0;  // one step of an arrow
    int32_t page_x = 0, page_y = 0;  // one step of the bar itself
};

/// The distance from one page's top to the next one's, device units.
int32_t page_pitch(const PageMetrics& page, Resolution screen);
/// A document without pages is sized as one page.
ScrollSizes scroll_sizes(const PageMetrics& page, size_t pages, Resolution screen, int32_t client_width,
                         int32_t client_height);

/// The printable area of the page whose top is at `top` (device units of the document), within the clip box `clip`:
/// the part of the page that paper takes, and the only part the view draws on. Empty where the two do not meet.
DeviceRect printable_area(const PageMetrics& page, Resolution screen, int32_t top, const DeviceRect& clip);

/// The page under a point of the document (device units from its top left); none below the last page or above
/// the first.
std::optional<size_t> page_at(int32_t y, const PageMetrics& page, Resolution screen, size_t pages);

/// What lies under a point: the page, and with it the menu's target.
struct ViewHit {
    size_t page = 0;
    bool found = false;  // a text or a barcode was hit
    MenuTarget target;
};

/// Finds the page under `point` (device units of the document, from its top left) and, with `full`, the font or
/// barcode there, by rendering the page in hit-test mode. None outside the pages. `clip` is the visible part of the
/// document.
std::optional<ViewHit> HitTest(CPrenvoDoc& document, PageRenderer& renderer, Canvas& screen, const PageMetrics& page,
                               DevicePoint point, const DeviceRect& clip, bool full);

}  // namespace tarv::print
