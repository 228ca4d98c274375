#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

/// A page opened in a real headless Chromium, bounded in time, with a private profile.
struct page_in_browser {
    bool opened = false;           ///< Chromium ran and loaded the page
    std::string messages;          ///< what it said on its console (a page without a script gets none)
    std::vector<int> image_widths; ///< the natural width of every image of the page once loaded (0: not decoded)
    std::string failure;           ///< why it did not open
};

/// The Chromium of the machine; empty when it is not installed.
std::string chromium();

/// Opens page (an HTML file) in headless Chromium: takes a screenshot of `width` × `height` pixels into
/// screenshot (when not empty), then loads a copy of the page beside it with a probe that records the
/// natural width of every image. profile is a scratch folder for the browser's profile.
page_in_browser open_in_browser(const std::filesystem::path& page, const std::filesystem::path& profile,
                                const std::filesystem::path& screenshot = {}, int width = 1100, int height = 3000);

}  // namespace test_support
