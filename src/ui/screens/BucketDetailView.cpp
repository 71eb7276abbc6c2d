/*
 * Builds the inspector panel for one storage bucket: a scrolling column with a header, an
 * explanation, the bucket's paths and a findings slot, above a fixed bar that holds the review
 * button. The constructor fills the slot once from the category summaries. Later setFindings and
 * setWorkingOut each empty the slot through clearFindings and put in their own block, so either
 * may follow the other in any order. setWorkingOut disables the review button and gives it a
 * waiting tooltip; setFindings enables it again and clears those texts. The button's clicks leave
 * the panel as reviewInCleanupRequested.
 */
#include "ui/screens/BucketDetailView.h"

#include "engine/GroupConsolidation.h"
#include "model/Localization.h"
#include "model/LocalizedStrings.h"
#include "model/LocalizedTitles.h"
#include "probes/ByteCountFormatter.h"
#include "platform/gui/SymbolFont.h"
#include "ui/components/BusySpinner.h"
#include "ui/components/PrimaryButton.h"
#include "ui/components/Theme.h"
#include "ui/screens/CatalogText.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vessa {

namespace {

// Every byte figure in the panel goes through the one shared formatter.
QString formatted(qint64 bytes)
{
    return sharedByteCountFormatter().string(bytes);
}

// Block headings take the catalog text for key as it is, in subheadline size made demibold. The
// findings and working-out blocks use it too, so their headings match the other blocks.
QLabel* heading(const QString& key, QWidget* owner)
{
    auto* label = Theme::plainLabel(Localization::text(key), TextStyle::subheadline,
                                    Theme::hierarchical(Hierarchy::primary), owner);
    label->setFont(Theme::font(TextStyle::subheadline, QFont::DemiBold));
    return label;
}

// Appends a heading-topped column to parent and returns it for the caller to fill. The column
// belongs to parent's layout and its widgets to owner.
QVBoxLayout* block(QVBoxLayout* parent, const QString& headingKey, QWidget* owner)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(heading(headingKey, owner));
    parent->addLayout(column);
    return column;
}

// Secondary-colour caption text, used for figures and shares notes.
QLabel* caption(const QString& text, QWidget* owner)
{
    return Theme::plainLabel(text, TextStyle::caption, Theme::hierarchical(Hierarchy::secondary), owner);
}

// "shares 21 MB" under a figure that other parts count too, and why the parts add up to more.
QLabel* sharesNote(qint64 sharedBytes, QWidget* owner)
{
    auto* note = caption(LocalizedStrings::figureShares(formatted(sharedBytes)), owner);
    // The tooltip holds the longer help, and the accessible description repeats it so screen
    // readers get the same explanation.
    note->setToolTip(LocalizedStrings::figureSharesHelp(formatted(sharedBytes)));
    note->setAccessibleDescription(note->toolTip());
    return note;
}

}  // namespace

// Example: bucketID "caches" gives "home.storage.bucket.caches.explanation". The id is not
// checked, so an empty id still yields a key with an empty middle part.
QString BucketDetailView::explanationKey(const QString& bucketID)
{
    return QStringLiteral("home.storage.bucket.") + bucketID + QStringLiteral(".explanation");
}

// The sizes are combined with GroupConsolidation::addSizes, not plain +. An empty list gives 0.
qint64 BucketDetailView::foundTotalBytes(const std::vector<ConsultantCategorySummary>& summaries)
{
    qint64 total = 0;
    for (const auto& summary : summaries) total = GroupConsolidation::addSizes(total, summary.totalBytes);
    return total;
}

BucketDetailView::BucketDetailView(const StorageCategoryBucket& bucket,
                                           std::vector<ConsultantCategorySummary> cleanupSummaries, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("storageInspector"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // widgetResizable lets the content follow the viewport's width. With the horizontal scroll bar
    // off, long texts and paths wrap instead of widening the panel.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    // Kept so the findings and working-out blocks made later are parented to the scrolled content.
    content_ = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);

    // Header: symbol, title and size.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* symbol = Theme::plainLabel(Theme::symbols().glyph(bucket.icon), TextStyle::title2,
                                     Theme::color(bucket.accentColor()), content);
    // The symbol is drawn two pixels larger than the title2 text size.
    symbol->setFont(Theme::symbols().font(Theme::pixelSize(TextStyle::title2) + 2));
    symbol->setObjectName(QStringLiteral("inspectorSymbol"));
    header->addWidget(symbol, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = Theme::plainLabel(CatalogText::shown(bucket.titleKey), TextStyle::title3,
                                    Theme::hierarchical(Hierarchy::primary), content);
    title->setFont(Theme::font(TextStyle::title3, QFont::DemiBold));
    title->setObjectName(QStringLiteral("inspectorTitle"));
    title->setWordWrap(true);
    // The symbol and the title stand on one baseline: whichever rises less starts lower.
    const int symbolAscent = QFontMetrics(symbol->font()).ascent();
    const int titleAscent = QFontMetrics(title->font()).ascent();
    // Example: a title ascent of 20 and a symbol ascent of 24 give the symbol a top margin of 0
    // and the titles a top margin of 4. The title then starts 4 pixels lower, and both baselines
    // line up.
    symbol->setContentsMargins(0, qMax(0, titleAscent - symbolAscent), 0, 0);
    titles->setContentsMargins(0, qMax(0, symbolAscent - titleAscent), 0, 0);
    titles->addWidget(title);
    auto* size = Theme::plainLabel(formatted(bucket.bytes), TextStyle::subheadline,
                                   Theme::hierarchical(Hierarchy::secondary), content);
    size->setObjectName(QStringLiteral("inspectorSize"));
    titles->addWidget(size);
    header->addLayout(titles, 1);
    column->addLayout(header);

    // What this is. A bucket without an explanation in the catalog shows none rather than its key.
    auto* explanationBlock = block(column, QStringLiteral("home.storage.inspector.whatIsThis"), content);
    // The label is added even when its text comes back empty, so the heading always stands over
    // it.
    auto* explanation = Theme::plainLabel(CatalogText::shown(explanationKey(bucket.id)), TextStyle::subheadline,
                                          Theme::hierarchical(Hierarchy::secondary), content);
    explanation->setObjectName(QStringLiteral("inspectorExplanation"));
    explanation->setWordWrap(true);
    explanationBlock->addWidget(explanation);

    // Without paths the whole block, heading included, is left out.
    if (!bucket.paths.empty()) {
        auto* paths = block(column, QStringLiteral("home.storage.inspector.paths"), content);
        // Paths use the system's fixed-width font at caption pixel size. They are selectable by
        // mouse and keyboard so they can be copied.
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(Theme::pixelSize(TextStyle::caption));
        for (const QString& path : bucket.paths) {
            auto* label = Theme::plainLabel(path, TextStyle::caption, Theme::hierarchical(Hierarchy::secondary), content);
            label->setObjectName(QStringLiteral("inspectorPath"));
            label->setFont(mono);
            label->setWordWrap(true);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            paths->addWidget(label);
        }
    }

    // What the scan found here comes later than the rest: it has a place of its own.
    findingsSlot_ = new QVBoxLayout;
    // Zero margins keep the findings flush with the other blocks. The column's spacing alone
    // separates them.
    findingsSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(findingsSlot_);
    // The trailing stretch keeps the blocks at the top when the content is shorter than the
    // viewport.
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // The bottom bar stays in place while the content scrolls.
    auto* divider = new QWidget(this);
    // The divider is a one-pixel widget filled with the quaternary colour. autoFillBackground is
    // needed for the palette's Window colour to be painted at all.
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, Theme::hierarchical(Hierarchy::quaternary));
    divider->setPalette(line);
    outer->addWidget(divider);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("inspectorBar"));
    // As with the divider, the bar's material colour shows only because the background is
    // auto-filled.
    bar->setAutoFillBackground(true);
    QPalette material = bar->palette();
    material.setColor(QPalette::Window, Theme::material());
    bar->setPalette(material);
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(20, 20, 20, 20);
    buttons->addStretch(1);
    review_ = new PrimaryButton(Localization::text(QStringLiteral("home.storage.reviewInCleanup")), bar);
    review_->setObjectName(QStringLiteral("reviewInCleanup"));
    connect(review_, &QAbstractButton::clicked, this, &BucketDetailView::reviewInCleanupRequested);
    buttons->addWidget(review_);
    outer->addWidget(bar);

    // Going through setFindings gives the constructor the same end state as a later call with
    // these findings, including an enabled review button.
    setFindings({cleanupSummaries, foundTotalBytes(cleanupSummaries), 0});
}

void BucketDetailView::clearFindings()
{
    // takeAt(0) returns null once the slot is empty. Each item's widget, the previous findings or
    // working-out block, is deleted, and then the item itself, whose ownership takeAt hands over.
    while (QLayoutItem* item = findingsSlot_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void BucketDetailView::setFindings(const BucketFindings::Shortcuts& findings)
{
    clearFindings();
    // Everything setWorkingOut changed is undone before the empty check, so even empty findings
    // leave the button enabled and without a tooltip.
    workingOut_ = false;
    review_->setEnabled(true);
    review_->setToolTip(QString());
    review_->setAccessibleDescription(QString());
    // With no categories the slot stays empty: no heading, and no total even if totalBytes is not
    // zero.
    if (findings.categories.empty()) return;

    // Parented to content_ first so the block's labels have an owner before the slot takes it.
    auto* found = new QWidget(content_);
    found->setObjectName(QStringLiteral("inspectorFindings"));
    auto* column = new QVBoxLayout(found);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(heading(QStringLiteral("home.storage.inspector.foundForCleanup"), found));
    for (const auto& summary : findings.categories) {
        auto* row = new QHBoxLayout;
        // The category's title comes from LocalizedTitles by its id.
        auto* name = Theme::plainLabel(LocalizedTitles::consultantCategoryTitle(summary.category.id),
                                       TextStyle::subheadline, Theme::hierarchical(Hierarchy::primary), found);
        name->setObjectName(QStringLiteral("inspectorSummary"));
        name->setWordWrap(true);
        row->addWidget(name, 1);
        // The figure, and under it what other categories here count too, as the dashboard's rows.
        auto* figures = new QVBoxLayout;
        figures->setSpacing(0);
        auto* figure = caption(formatted(summary.totalBytes), found);
        figure->setObjectName(QStringLiteral("inspectorSummaryBytes"));
        figures->addWidget(figure, 0, Qt::AlignTrailing);
        // A shares note appears only for a category with a positive shared size.
        if (summary.sharedBytes > 0) {
            auto* note = sharesNote(summary.sharedBytes, found);
            note->setObjectName(QStringLiteral("inspectorSummaryShares"));
            figures->addWidget(note, 0, Qt::AlignTrailing);
        }
        row->addLayout(figures);
        column->addLayout(row);
    }
    // A zero total shows no total line.
    if (findings.totalBytes >= 1) {
        auto* line = caption(Localization::formatted(QStringLiteral("home.storage.cleanupOpportunities.subtitle %@"),
                                                     {formatted(findings.totalBytes)}, formatted(findings.totalBytes)),
                             found);
        line->setObjectName(QStringLiteral("inspectorFoundTotal"));
        line->setWordWrap(true);
        auto* total = new QVBoxLayout;
        total->setSpacing(2);
        total->addWidget(line);
        // Files that other buckets' findings count too: the buckets add up to more than the whole.
        if (findings.sharedBytes > 0) {
            auto* note = sharesNote(findings.sharedBytes, found);
            note->setObjectName(QStringLiteral("inspectorFoundShares"));
            // The total line also carries the shares help as its accessible description, so it is
            // read together with the total.
            line->setAccessibleDescription(note->toolTip());
            total->addWidget(note);
        }
        column->addLayout(total);
    }
    findingsSlot_->addWidget(found);
    // In a panel already on screen the block shows now, not after the next turn of the loop.
    found->show();
}

void BucketDetailView::setWorkingOut()
{
    // Each call builds a new pending block. A second call in a row replaces the spinner and text
    // rather than adding to them.
    clearFindings();
    workingOut_ = true;
    const QString waiting = Localization::text(QStringLiteral("home.storage.inspector.workingOut"));
    auto* pending = new QWidget(content_);
    pending->setObjectName(QStringLiteral("inspectorWorkingOut"));
    // The container, the spinner and the label all carry the same waiting text for accessibility.
    pending->setAccessibleName(waiting);
    auto* column = new QVBoxLayout(pending);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(heading(QStringLiteral("home.storage.inspector.foundForCleanup"), pending));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* spinner = new BusySpinner(14, pending);
    spinner->setAccessibleName(waiting);
    row->addWidget(spinner, 0, Qt::AlignTop);
    auto* text = Theme::plainLabel(waiting, TextStyle::subheadline, Theme::hierarchical(Hierarchy::secondary), pending);
    text->setObjectName(QStringLiteral("inspectorWorkingOutText"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    column->addLayout(row);
    findingsSlot_->addWidget(pending);
    // Shown at once, for the same reason as the findings block.
    pending->show();

    // Pressed now it could only switch screens without showing the findings: it waits for them.
    review_->setEnabled(false);
    // The tooltip and description stay until the next setFindings clears them.
    review_->setToolTip(Localization::text(QStringLiteral("home.storage.reviewInCleanup.waiting")));
    review_->setAccessibleDescription(review_->toolTip());
}

}  // namespace vessa
