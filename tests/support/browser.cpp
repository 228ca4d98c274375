#include "browser.h"

#include <regex>
#include <sstream>

#include "temp_dir.h"

namespace fs = std::filesystem;

namespace test_support {

std::string chromium() { return fs::exists("/usr/bin/chromium") ? "/usr/bin/chromium" : ""; }

page_in_browser open_in_browser(const fs::path& page, const fs::path& profile, const fs::path& screenshot,
                                int width, int height) {
    page_in_browser result;
    if (chromium().empty()) {
        result.failure = "chromium is not installed (scripts/setup.sh installs it)";
        return result;
    }
    // The browser's own options: no sandbox (tests may run as root), a private profile, bounded in time.
    const std::string browser = "timeout 60 " + chromium() +
                                " --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir='" +
                                profile.string() + "' --enable-logging=stderr --v=0 --virtual-time-budget=5000";
    const fs::path folder = page.parent_path();
    if (!screenshot.empty()) {
        // The page as it is: loaded, screenshot taken, and nothing said on the console (a page without a
        // script has nothing to say, so any console line is a complaint of the browser about the page).
        const auto shot =
            run_command(browser + " --window-size=" + std::to_string(width) + "," + std::to_string(height) +
                            " --screenshot='" + screenshot.string() + "' 'file://" + page.string() + "'",
                        folder);
        if (shot.exit_code != 0) {
            result.failure = "screenshot failed: " + shot.err;
            return result;
        }
        std::istringstream lines(shot.err);
        for (std::string line; std::getline(lines, line);)
            if (line.find(":CONSOLE") != std::string::npos) result.messages += line + "\n";
    }
    // A copy beside it, with a test script that records the natural width of every image once the page has
    // loaded; the browser prints the document it ends with.
    std::string probe = read_text(page.string());
    const std::size_t body_end = probe.find("</body>");
    if (body_end == std::string::npos) {
        result.failure = "the page has no </body>";
        return result;
    }
    probe.replace(
        body_end, 7,
        "<script>window.addEventListener('load', function () {"
        "var w = []; for (var i = 0; i < document.images.length; ++i) w.push(document.images[i].naturalWidth);"
        "document.body.setAttribute('data-widths', w.join(','));});</script></body>");
    const fs::path probe_path = folder / (page.stem().string() + "_probe.html");
    write_text(probe_path.string(), probe);
    const auto dom = run_command(browser + " --dump-dom 'file://" + probe_path.string() + "'", folder);
    fs::remove(probe_path);
    std::smatch widths;
    if (dom.exit_code != 0 || !std::regex_search(dom.out, widths, std::regex("data-widths=\"([0-9,]*)\""))) {
        result.failure = "the probe did not report: " + dom.err + dom.out.substr(0, 400);
        return result;
    }
    std::istringstream list(widths[1].str());
    for (std::string w; std::getline(list, w, ',');) result.image_widths.push_back(std::stoi(w));
    result.opened = true;
    return result;
}

}  // namespace test_support
