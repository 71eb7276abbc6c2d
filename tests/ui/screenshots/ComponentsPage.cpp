// Every component of the widget layer in each of its states, on one page.

#include "ScreenshotPages.h"

#include "model/Localization.h"
#include "model/LocalizedStrings.h"
#include "platform/gui/SymbolFont.h"
#include "probes/ByteCountFormatter.h"
#include "ui/components/AIBadge.h"
#include "ui/components/AIRefiningChip.h"
#include "ui/components/CleanupRowDivider.h"
#include "ui/components/HomeShortcutCard.h"
#include "ui/components/PrimaryButton.h"
#include "ui/components/SafetyBadge.h"
#include "ui/components/ScanReviewChip.h"
#include "ui/components/SkeletonBar.h"
#include "ui/components/Skeletons.h"
#include "ui/components/StorageBar.h"
#include "ui/components/StorageLegend.h"
#include "ui/components/Theme.h"
#include "ui/components/TriStateCheckbox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <utility>

namespace vessa::screenshots {
namespace {

// Keys are read as UTF-8 and looked up through Localization::text, so the page shows the product's
// own strings rather than Qt translations.
QString tr(const char* key)
{
    return Localization::text(QString::fromUtf8(key));
}

// A small caption naming what follows; harness text, not part of the product.
QLabel* heading(const QString& text, QWidget* parent)
{
    // The label is made in secondary colour at caption size, then given a demibold caption font so
    // that headings stand apart from the components under them.
    QLabel* label = Theme::plainLabel(text, TextStyle::caption, Theme::hierarchical(Hierarchy::secondary), parent);
    label->setFont(Theme::font(TextStyle::caption, QFont::DemiBold));
    return label;
}

// A plain holder whose layout adds no margins of its own.
template <class Layout>
std::pair<QWidget*, Layout*> boxWith(QWidget* parent)
{
    // The layout is built with the box as its parent, which installs it on the box. Both are
    // returned so that callers can set spacing and add children.
    auto* box = new QWidget(parent);
    auto* layout = new Layout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    return {box, layout};
}

QWidget* rowOf(const std::vector<QWidget*>& widgets, int spacing, QWidget* parent)
{
    // Each widget is reparented to the row before it is added, so widgets made without a parent,
    // as the checkboxes and badges are, end up owned by the row. Widgets are centred vertically
    // because components differ in height.
    const auto [row, layout] = boxWith<QHBoxLayout>(parent);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        widget->setParent(row);
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    }
    // The trailing stretch packs the widgets against the leading edge instead of spreading them
    // across the width.
    layout->addStretch(1);
    return row;
}

QWidget* checkboxes(QWidget* parent)
{
    std::vector<QWidget*> boxes;
    // Six boxes: off, mixed and on while enabled, then the same three disabled. Each click
    // callback does nothing.
    for (const bool enabled : {true, false}) {
        for (const TriState state : {TriState::off, TriState::mixed, TriState::on}) {
            boxes.push_back(new TriStateCheckbox(state, enabled, [] {}));
        }
    }
    return rowOf(boxes, 12, parent);
}

QWidget* badges(QWidget* parent)
{
    // The fourth badge passes true, the analysing state that the heading names.
    return rowOf({new SafetyBadge(Safety::seguro, false), new SafetyBadge(Safety::revisar, false),
                  new SafetyBadge(Safety::risco, false), new SafetyBadge(Safety::revisar, true), new AIBadge,
                  new AIDiscoveredBadge},
                 12, parent);
}

QWidget* chips(QWidget* parent)
{
    // Counts of zero, one and many.
    return rowOf({new AIRefiningChip(0), new AIRefiningChip(1), new AIRefiningChip(12), new ScanReviewChip}, 10,
                 parent);
}

QWidget* buttons(QWidget* parent)
{
    auto* disabled = new PrimaryButton(tr("cleanup.scan"));
    disabled->setEnabled(false);
    // Pressed once the page is shown (see the settle step below).
    auto* pressed = new PrimaryButton(tr("cleanup.scan"));
    // The object name lets pressPrimaryButton find this one button after the page is shown.
    pressed->setObjectName(QStringLiteral("pressedPrimary"));
    pressed->setPressDuration(0);
    return rowOf({new PrimaryButton(tr("cleanup.scan")), disabled, pressed}, 12, parent);
}

std::vector<StorageSegment> bucketSegments()
{
    // The five named buckets add up to 36'100'000'000 bytes, the figure the review card shows. The
    // last segment holds 1 byte, a share too small to see beside the others. System differs from
    // the rest in the last field.
    return {
        {"applications", tr("home.storage.bucket.applications"), 18'400'000'000, NamedColor::VessaAccentPurple, true},
        {"documents", tr("home.storage.bucket.documents"), 9'200'000'000, NamedColor::VessaAccentCyan, true},
        {"media", tr("home.storage.bucket.media"), 4'100'000'000, NamedColor::VessaAccentPink, true},
        {"library", tr("home.storage.bucket.library"), 2'800'000'000, NamedColor::VessaWarning, true},
        {"system", tr("home.storage.bucket.system"), 1'600'000'000, NamedColor::VessaMuted, false},
        {"tiny", tr("section.downloads"), 1, NamedColor::VessaAccentGreen, true},
    };
}

QWidget* storage(QWidget* parent)
{
    const auto [box, layout] = boxWith<QVBoxLayout>(parent);
    layout->setSpacing(10);
    auto* bar = new StorageBar(box);
    // The bar and the legend each get their own list from a separate call.
    bar->setSegments(bucketSegments());
    layout->addWidget(bar);
    auto* legend = new StorageLegend(box);
    legend->setSegments(bucketSegments());
    layout->addWidget(legend);
    auto* usedFree = new StorageBar(box);
    // 402 GB used and 98 GB free, 500 GB in all.
    usedFree->setSegments({{"used", tr("home.used"), 402'000'000'000, NamedColor::VessaAccentPurple, false},
                           {"available", tr("home.free"), 98'000'000'000, NamedColor::VessaAccentGreen, false}});
    layout->addWidget(usedFree);
    auto* empty = new StorageBar(box);
    // Every segment is zero bytes, so the bar has no total to divide.
    empty->setSegments({{"a", "a", 0, NamedColor::VessaAccentPink, false},
                        {"b", "b", 0, NamedColor::VessaAccentCyan, false},
                        {"c", "c", 0, NamedColor::VessaAccentGreen, false}});
    layout->addWidget(empty);
    return box;
}

// Byte counts right-aligned in a column: the digits line up because they are tabular.
QWidget* byteCounts(QWidget* parent)
{
    const auto [box, grid] = boxWith<QGridLayout>(parent);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(2);
    // The counts grow from zero to about ten trillion, so the column shows the formatter's strings
    // from shortest to longest.
    const qint64 counts[] = {0, 400, 1'111'111, 888'888'888, 11'111'111'111, 9'999'999'999'999};
    int row = 0;
    for (const qint64 count : counts) {
        const QString text = sharedByteCountFormatter().string(count);
        // Each count appears twice in its row, as caption in column 0 and callout in column 1, so
        // the digit alignment can be checked at two sizes.
        for (const auto& [column, style] : {std::pair{0, TextStyle::caption}, std::pair{1, TextStyle::callout}}) {
            QLabel* label = Theme::plainLabel(text, style, Theme::color(NamedColor::VessaSlate), box);
            grid->addWidget(label, row, column, Qt::AlignRight);
        }
        ++row;
    }
    // Stretching the empty third column keeps both figure columns at their natural width.
    grid->setColumnStretch(2, 1);
    return box;
}

QWidget* cards(QWidget* parent)
{
    const auto [box, grid] = boxWith<QGridLayout>(parent);
    grid->setSpacing(12);
    const ShortcutCardContent scan{"magnifyingglass", tr("home.shortcut.scanNow"),
                                   tr("home.shortcut.scanNow.subtitle")};
    const ShortcutCardContent review{
        "sparkles", tr("home.shortcut.reviewCleanup"),
        Localization::formatted(QStringLiteral("home.shortcut.reviewCleanup.subtitle %@"),
                                {sharedByteCountFormatter().string(36'100'000'000)}, QString())};
    // Long explanation texts as both title and subtitle force the card to wrap.
    const ShortcutCardContent wordy{"info.circle", tr("home.storage.bucket.system.explanation"),
                                    tr("home.storage.bucket.library.explanation") + QStringLiteral(" ") +
                                        tr("home.storage.bucket.system.explanation")};
    // The second card passes true, the disabled state the heading names. The last two pass no
    // callback and are the static cards.
    grid->addWidget(makeHomeShortcutCard(scan, false, [] {}), 0, 0);
    grid->addWidget(makeHomeShortcutCard(review, true, [] {}), 0, 1);
    grid->addWidget(makeHomeShortcutCard(wordy, false, {}), 1, 0);
    grid->addWidget(makeHomeShortcutCard(
                        {"trash", tr("probe.trash.title"), tr("home.shortcut.reviewCleanup.subtitleEmpty")}, false, {}),
                    1, 1);
    return box;
}

// Every symbol of the map, so that a missing glyph shows as a box at once.
QWidget* symbols(QWidget* parent)
{
    const auto [box, grid] = boxWith<QGridLayout>(parent);
    grid->setSpacing(6);
    int index = 0;
    const int perRow = 16;
    // Symbols fill rows of 16 from left to right: index 16, the seventeenth symbol, lands at row
    // 1, column 0.
    for (const auto& [name, point] : Theme::symbols().codePoints()) {
        QLabel* glyph =
            Theme::plainLabel(Theme::symbols().glyph(name), TextStyle::body, Theme::color(NamedColor::VessaInk), box);
        glyph->setFont(Theme::symbols().font(20));
        // Escaped because Qt may render a tooltip as rich text.
        glyph->setToolTip(name.toHtmlEscaped());
        grid->addWidget(glyph, index / perRow, index % perRow);
        ++index;
    }
    // Stretch in column 16, past the last glyph column, keeps the glyph columns packed to the
    // left.
    grid->setColumnStretch(perRow, 1);
    return box;
}

QWidget* placeholders(QWidget* parent)
{
    const auto [box, layout] = boxWith<QVBoxLayout>(parent);
    layout->setSpacing(8);
    layout->addWidget(new SkeletonBar(std::nullopt, 14, 7, box));
    layout->addWidget(
        rowOf({new SkeletonBar(96, 12, 4), new SkeletonBar(10, 10, 5), new SkeletonBar(220, 20, 6)}, 12, box));
    layout->addWidget(new CleanupRowDivider(box));
    return box;
}

std::unique_ptr<QWidget> buildComponentsPage()
{
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* columns = new QHBoxLayout(page.get());
    columns->setContentsMargins(24, 20, 24, 20);
    columns->setSpacing(32);

    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    // Each heading gets a 6-pixel gap above it and is parented to the same widget as its content.
    const auto add = [](QVBoxLayout* column, const QString& title, QWidget* content) {
        column->addSpacing(6);
        column->addWidget(heading(title, content->parentWidget()));
        column->addWidget(content);
    };
    add(left, "TriStateCheckbox: off, mixed, on; enabled, then disabled", checkboxes(page.get()));
    add(left, "SafetyBadge, analysing, AIBadge, AIDiscoveredBadge", badges(page.get()));
    add(left, "AIRefiningChip 0, 1, 12; ScanReviewChip", chips(page.get()));
    add(left, "PrimaryButton enabled, disabled, pressed", buttons(page.get()));
    add(left, "StorageBar and StorageLegend; used and free; all empty", storage(page.get()));
    add(left, "Byte counts", byteCounts(page.get()));
    add(left, "Symbols", symbols(page.get()));
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    add(right, "HomeShortcutCard: action, disabled, static (wrapping), static", cards(page.get()));
    add(right, "SkeletonBar, CleanupRowDivider", placeholders(page.get()));
    // The skeletons are built whole with the page as parent, so they need no builder function.
    add(right, "CleanupListSkeleton", new CleanupListSkeleton(page.get()));
    add(right, "StorageDashboardSkeleton", new StorageDashboardSkeleton(page.get()));
    right->addStretch(1);

    // Both columns get stretch 1, so they share the page width evenly.
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    return page;
}

// Runs once the page is shown. If no button has that name, nothing happens. The press is never
// released, so the pressed look stays in the picture.
void pressPrimaryButton(QWidget& page)
{
    if (auto* button = page.findChild<PrimaryButton*>(QStringLiteral("pressedPrimary"))) {
        QTest::mousePress(button, Qt::LeftButton);
    }
}

// One page of 1180 by 780 pixels, with the press applied after it is shown.
const Registration components{
    {QStringLiteral("components"), QSize(1180, 780), &buildComponentsPage, &pressPrimaryButton}};

}  // namespace
}  // namespace vessa::screenshots
