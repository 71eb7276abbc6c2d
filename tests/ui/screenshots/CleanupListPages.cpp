// The cleanup list where its figures and its search are easiest to get wrong: a path listed in
// two groups and a folder listed with an item inside it, and a search that finds items by name.

#include "CleanupScreenPage.h"
#include "ScreenshotPages.h"

#include "probes/ScanProbe.h"
#include "ui/components/CleanupGroupRow.h"
#include "ui/components/Motion.h"
#include "ui/screens/CleanupView.h"
#include "viewmodels/GroupFixtures.h"

#include <QApplication>

namespace vessa::screenshots {
namespace {

ScannableItem fileAt(const QString& path, qint64 size)
{
    ScannableItem made = test::item(path, size);
    made.isDirectory = false;
    return made;
}

CleanupGroup probeGroup(const QString& id, const CleanupSection& section, std::vector<ScannableItem> items,
                        Safety baseline = Safety::seguro)
{
    CleanupGroup made = test::group(id, section, std::move(items), baseline);
    GroupMetadata metadata;
    metadata.id = id;
    made.subtitle = itemCountSubtitle(metadata, qint64(made.items.size()));
    return made;
}

// A model over groups, as a scan leaves it: the found total from the list, everything selected
// unless told otherwise.
std::unique_ptr<CleanupViewModel> modelOver(std::vector<CleanupGroup> groups, bool selectAll)
{
    Motion::setEnabled(false);
    auto model = CleanupViewModel::heroSample(cleanupServices());
    model->setGroups(std::move(groups));
    model->setFoundTotalBytes(model->totalBytes());
    model->setIndexedBytes(model->totalBytes() * 4);
    model->setLastScanDate(QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC));
    model->clearSelectedItemIDs();
    if (selectAll) {
        for (const auto& entry : model->sections()) model->toggleSection(entry.section);
    }
    return model;
}

// An AppImage in both download groups, the user cache folder and the pip cache inside it.
std::unique_ptr<QWidget> overlaps()
{
    const QString home = QStringLiteral("/home/user");
    const auto appImage = fileAt(home + "/Downloads/Obsidian-1.4.16.AppImage", 170'100'000);
    const auto iso = fileAt(home + "/Downloads/debian-12.4.0-amd64-netinst.iso", 658'505'728);
    const auto backup = fileAt(home + "/Downloads/backup.tar.gz", 93'400'000);
    return cleanupScreenPage(modelOver(
        {
            probeGroup("trash", CleanupSection::system(),
                       {test::item(home + "/.local/share/Trash/files/old-project", 48'200'000),
                        fileAt(home + "/.local/share/Trash/files/notes.pdf", 2'300'000)}),
            probeGroup("discover.caches", CleanupSection::caches(), {test::item(home + "/.cache", 1'240'000'000)},
                       Safety::revisar),
            probeGroup("cache.pip", CleanupSection::caches(), {test::item(home + "/.cache/pip", 412'000'000)}),
            probeGroup("downloads.unopened", CleanupSection::downloads(), {appImage, backup}),
            probeGroup("downloads.stale", CleanupSection::downloads(), {appImage, iso}, Safety::revisar),
        },
        true));
}

std::vector<CleanupGroup> projects()
{
    const QString home = QStringLiteral("/home/user");
    return {
        probeGroup("project.artifacts", CleanupSection::development(),
                   {test::item(home + "/src/shop/node_modules", 612'000'000),
                    test::item(home + "/src/blog/node_modules", 240'500'000),
                    test::item(home + "/src/rusty/target", 1'830'000'000),
                    test::item(home + "/src/admin-panel/node_modules", 88'000'000)}),
        probeGroup("discover.appSupport", CleanupSection::apps(),
                   {test::item(home + "/.config/Slack", 310'000'000),
                    test::item(home + "/.config/old-editor", 41'000'000)},
                   Safety::revisar),
        probeGroup("cache.npm", CleanupSection::caches(), {test::item(home + "/.npm/_cacache", 905'000'000)}),
    };
}

// "node" names three build folders of one group, not the group: the group shows those three.
std::unique_ptr<QWidget> searchItems()
{
    auto model = modelOver(projects(), false);
    model->setSearchText(QStringLiteral("node"));
    return cleanupScreenPage(std::move(model));
}

std::unique_ptr<QWidget> noMatches()
{
    auto model = modelOver(projects(), false);
    model->setSearchText(QStringLiteral("photoshop"));
    return cleanupScreenPage(std::move(model));
}

// Every group with more than one item open.
void expandGroups(QWidget& page)
{
    CleanupView& view = cleanupViewOf(page);
    view.refreshNow();
    for (const auto& entry : cleanupModelOf(page).sections()) {
        for (const auto& group : entry.groups) {
            if (group.items.size() < 2) continue;
            if (CleanupGroupRow* row = view.rowForGroup(group.id)) row->setExpanded(true);
        }
    }
    QApplication::processEvents();
}

const Registration pagesOfTheCleanupList[] = {
    Registration{{"cleanup-overlaps", {900, 1000}, &overlaps, &expandGroups}},
    Registration{{"cleanup-search-items", {900, 700}, &searchItems, &expandGroups}},
    Registration{{"cleanup-no-matches", {900, 560}, &noMatches}},
};

}  // namespace
}  // namespace vessa::screenshots
