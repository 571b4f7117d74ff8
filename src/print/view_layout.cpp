#include "print/view_layout.h"

#include <algorithm>

namespace tarv::print {

int32_t page_pitch(const PageMetrics& page, Resolution screen) {
    return mul_div(page.physical_height, screen.y, kTwipsPerInch) + kGapBetweenPages;
}

ScrollSizes scroll_sizes(const PageMetrics& page, size_t pages, Resolution screen, int32_t client_width,
                         int32_t client_height) {
    ScrollSizes sizes;
    sizes.width = mul_div(page.physical_width, screen.x, kTwipsPerInch);
    const int64_t height =
        int64_t{page_pitch(page, screen)} * static_cast<int64_t>(std::max<size_t>(pages, 1)) - kGapBetweenPages;
    sizes.height = static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX));
    sizes.line_x = screen.x / 12;
    sizes.line_y = screen.y / 6;
    sizes.page_x = client_width - sizes.line_x;
    sizes.page_y = client_height - sizes.line_y;
    return sizes;
}

DeviceRect printable_area(const PageMetrics& page, Resolution screen, int32_t top, const DeviceRect& clip) {
    const int32_t left = mul_div(page.offset_x, screen.x, kTwipsPerInch);
    const int32_t upper = top + mul_div(page.offset_y, screen.y, kTwipsPerInch);
    DeviceRect area{std::max(left, clip.left), std::max(upper, clip.top),
                    std::min(left + mul_div(page.printable_width, screen.x, kTwipsPerInch), clip.right),
                    std::min(upper + mul_div(page.printable_height, screen.y, kTwipsPerInch), clip.bottom)};
    area.right = std::max(area.right, area.left);
    area.bottom = std::max(area.bottom, area.top);
    return area;
}

std::optional<size_t> page_at(int32_t y, const PageMetrics& page, Resolution screen, size_t pages) {
    const int32_t pitch = page_pitch(page, screen);
    if (y < 0 || pitch <= 0) return std::nullopt;
    const auto index = static_cast<size_t>(y / pitch);
    if (index >= pages) return std::nullopt;
    return index;
}

std::optional<ViewHit> HitTest(CPrenvoDoc& document, PageRenderer& renderer, Canvas& screen, const PageMetrics& page,
                               DevicePoint point, const DeviceRect& clip, bool full) {
    const Resolution resolution = screen.resolution();
    const auto index = page_at(point.y, page, resolution, document.pages.size());
    if (!index) return std::nullopt;
    ViewHit hit;
    hit.page = *index;
    CQzwPage& current = document.pages[*index];
    hit.target.bin = current.bin;
    if (!full) return hit;
    const int32_t top = static_cast<int32_t>(*index) * page_pitch(page, resolution);
    const DevicePoint origin = {mul_div(page.offset_x, resolution.x, kTwipsPerInch),
                                top + mul_div(page.offset_y, resolution.y, kTwipsPerInch)};
    hit.found = renderer.RenderPage(current, screen, document.options.start_font, document.options.left_margin, origin,
                                    clip, point) == 1;
    if (hit.found) {
        const HitResult& result = renderer.hit();
        hit.target.font_hit = true;
        hit.target.font = std::clamp(result.font, 0, kFontCount - 1);
        hit.target.barcode_type = result.barcode ? result.barcode_type : std::u16string();
        hit.target.barcode_has_aspect_ratio = result.barcode && result.barcode_aspect_ratio;
    }
    return hit;
}

}  // namespace tarv::print
