// The cleanup screen over a home whose package store is hard-linked into two projects and whose
// pip cache holds a wheel also linked from Documents: the sections, the legend and the footer
// say what the parts share and what stays on disk.

#include "../SharedFilesList.h"
#include "CleanupScreenPage.h"
#include "ScreenshotPages.h"

#include "ui/components/Motion.h"

namespace vessa::screenshots {
namespace {

// The store ticked, as its "seguro" rating invites: nearly all of it stays on disk.
std::unique_ptr<QWidget> sharedFiles()
{
    Motion::setEnabled(false);
    auto model = CleanupViewModel::heroSample(cleanupServices());
    model->setGroups(test::sharedFilesList());
    model->setFoundTotalBytes(model->totalBytes());
    model->setIndexedBytes(model->totalBytes() * 4);
    model->setLastScanDate(QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC));
    model->setSelectedItemIDs({QString::fromLatin1(test::sharedFilesStore)});
    return cleanupScreenPage(std::move(model));
}

const Registration pagesOfSharedFiles[] = {
    Registration{{"cleanup-shared-files", {900, 720}, &sharedFiles}},
    Registration{{"cleanup-shared-files-narrow", {620, 720}, &sharedFiles}},
    Registration{{"cleanup-shared-files-rtl", {900, 720}, &sharedFiles, {}, Qt::RightToLeft}},
};

}  // namespace
}  // namespace vessa::screenshots
