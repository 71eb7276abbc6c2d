/*
 * Collects pages registered by static objects in any file and hands them out sorted by name.
 */
#include "ScreenshotPages.h"

#include <algorithm>

namespace vessa::screenshots {
namespace {

std::vector<Page>& registry()
{
    // A function-local static is built on first use, so another file's static Registration can
    // never reach it unconstructed.
    static std::vector<Page> pages;
    return pages;
}

}  // namespace

const std::vector<Page>& pages()
{
    std::vector<Page>& all = registry();
    std::sort(all.begin(), all.end(), [](const Page& a, const Page& b) { return a.name < b.name; });
    return all;
}

Registration::Registration(Page page)
{
    registry().push_back(std::move(page));
}

}  // namespace vessa::screenshots
