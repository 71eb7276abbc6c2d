#include "ui/screens/BucketDetailView.h"

#include "engine/GroupConsolidation.h"
#include "model/Localization.h"
#include "model/LocalizedTitles.h"
#include "probes/ByteCountFormatter.h"
#include "platform/gui/SymbolFont.h"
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

QString formatted(qint64 bytes)
{
    return sharedByteCountFormatter().string(bytes);
}

QVBoxLayout* block(QVBoxLayout* parent, const QString& headingKey, QWidget* owner)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(Theme::plainLabel(Localization::text(headingKey), TextStyle::subheadline,
                                        Theme::hierarchical(Hierarchy::primary), owner));
    column->itemAt(0)->widget()->setFont(Theme::font(TextStyle::subheadline, QFont::DemiBold));
    parent->addLayout(column);
    return column;
}

}  // namespace

QString BucketDetailView::explanationKey(const QString& bucketID)
{
    return QStringLiteral("home.storage.bucket.") + bucketID + QStringLiteral(".explanation");
}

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

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);

    // Header: symbol, title and size.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* symbol = Theme::plainLabel(Theme::symbols().glyph(bucket.icon), TextStyle::title2,
                                     Theme::color(bucket.accentColor()), content);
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
    auto* explanation = Theme::plainLabel(CatalogText::shown(explanationKey(bucket.id)), TextStyle::subheadline,
                                          Theme::hierarchical(Hierarchy::secondary), content);
    explanation->setObjectName(QStringLiteral("inspectorExplanation"));
    explanation->setWordWrap(true);
    explanationBlock->addWidget(explanation);

    if (!bucket.paths.empty()) {
        auto* paths = block(column, QStringLiteral("home.storage.inspector.paths"), content);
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

    if (!cleanupSummaries.empty()) {
        auto* found = block(column, QStringLiteral("home.storage.inspector.foundForCleanup"), content);
        for (const auto& summary : cleanupSummaries) {
            auto* row = new QHBoxLayout;
            auto* name = Theme::plainLabel(LocalizedTitles::consultantCategoryTitle(summary.category.id),
                                           TextStyle::subheadline, Theme::hierarchical(Hierarchy::primary), content);
            name->setObjectName(QStringLiteral("inspectorSummary"));
            row->addWidget(name, 1);
            row->addWidget(Theme::plainLabel(formatted(summary.totalBytes), TextStyle::caption,
                                             Theme::hierarchical(Hierarchy::secondary), content));
            found->addLayout(row);
        }
        if (const qint64 total = foundTotalBytes(cleanupSummaries); total >= 1) {
            auto* line = Theme::plainLabel(
                Localization::formatted(QStringLiteral("home.storage.cleanupOpportunities.subtitle %@"),
                                        {formatted(total)}, formatted(total)),
                TextStyle::caption, Theme::hierarchical(Hierarchy::secondary), content);
            line->setObjectName(QStringLiteral("inspectorFoundTotal"));
            found->addWidget(line);
        }
    }
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // The bottom bar stays in place while the content scrolls.
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, Theme::hierarchical(Hierarchy::quaternary));
    divider->setPalette(line);
    outer->addWidget(divider);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("inspectorBar"));
    bar->setAutoFillBackground(true);
    QPalette material = bar->palette();
    material.setColor(QPalette::Window, Theme::material());
    bar->setPalette(material);
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(20, 20, 20, 20);
    buttons->addStretch(1);
    auto* review = new PrimaryButton(Localization::text(QStringLiteral("home.storage.reviewInCleanup")), bar);
    review->setObjectName(QStringLiteral("reviewInCleanup"));
    connect(review, &QAbstractButton::clicked, this, &BucketDetailView::reviewInCleanupRequested);
    buttons->addWidget(review);
    outer->addWidget(bar);
}

}  // namespace vessa
