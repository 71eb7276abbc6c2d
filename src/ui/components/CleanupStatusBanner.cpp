/*
 * Turns a CleanupStatus into a stack of accented strips, rebuilding every child widget from
 * scratch whenever the status changes. The order of the checks in rebuild is the top-to-bottom
 * order of the strips. The cleanup message appears either inside the error strip or in its own
 * result strip, never in both. With no strip to show, the widget hides itself and takes no height.
 */
#include "ui/components/CleanupStatusBanner.h"

#include "model/Localization.h"
#include "model/LocalizedStrings.h"
#include "platform/gui/SymbolFont.h"
#include "ui/components/PlainText.h"
#include "ui/components/StripFrame.h"
#include "ui/components/SymbolLabel.h"
#include "ui/components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vessa {
namespace {

// Labels wrap and take no mouse or keyboard interaction unless the caller enables it afterwards.
QLabel* messageLabel(const QString& text, const QColor& color, QWidget* parent, bool semibold = false)
{
    auto* label = Theme::plainLabel(text, TextStyle::callout, color, parent);
    if (semibold) label->setFont(Theme::font(TextStyle::callout, QFont::DemiBold));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

QHBoxLayout* symbolLine(const QString& symbol, QLabel* text, const QColor& color)
{
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    // The symbol is two pixels larger than the callout text and aligned to the top, so it stays
    // beside the first line of wrapped text. It is parented to the text's widget because this
    // layout is not installed anywhere yet.
    line->addWidget(new SymbolLabel(symbol, color, Theme::pixelSize(TextStyle::callout) + 2, text->parentWidget()),
                    0, Qt::AlignTop);
    line->addWidget(text, 1);
    return line;
}

}  // namespace

CleanupStatusBanner::CleanupStatusBanner(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("statusBanner"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    rebuild();
}

void CleanupStatusBanner::setStatus(const CleanupStatus& status)
{
    // An equal status leaves the existing widgets, and any selection made in the error text,
    // untouched.
    if (built_ && status == status_) return;
    status_ = status;
    rebuild();
}

StripFrame* CleanupStatusBanner::addBanner(const char* name, const QColor& accent)
{
    auto* banner = new StripFrame(StripFrame::Divider::bottom, this);
    banner->setObjectName(QLatin1String(name));
    QColor background = Theme::hierarchical(Hierarchy::quaternary);
    // The background is the quaternary colour at 55 percent of its own opacity, for example alpha
    // 0.2 becomes 0.11.
    background.setAlphaF(background.alphaF() * 0.55);
    banner->setBackground(background);
    banner->setAccent(accent);
    layout_->addWidget(banner);
    return banner;
}

void CleanupStatusBanner::rebuild()
{
    built_ = true;
    // takeAt returns items until the layout is empty; deleting each banner widget also deletes its
    // labels, buttons and inner layouts.
    while (auto* item = layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor primary = Theme::hierarchical(Hierarchy::primary);

    if (status_.errorText) {
        const QColor destructive = Theme::color(NamedColor::VessaDestructive);
        auto* banner = addBanner("errorBanner", destructive);
        auto* column = new QVBoxLayout(banner);
        column->setContentsMargins(20, 10, 20, 10);
        column->setSpacing(6);
        // After a failed delete, the cleanup message is shown here, above the failure title,
        // rather than in a separate result strip.
        if (status_.cleanupMessage) {
            auto* message = messageLabel(*status_.cleanupMessage, primary, banner, true);
            message->setObjectName(QStringLiteral("message"));
            column->addWidget(message);
        }
        auto* title = messageLabel(Localization::text(QStringLiteral("banner.deleteFailed")), destructive, banner, true);
        title->setObjectName(QStringLiteral("title"));
        column->addLayout(symbolLine(QStringLiteral("exclamationmark.triangle.fill"), title, destructive));
        // The only text of the banners the user can select and copy: the reasons are worth
        // pasting into a search or a report.
        auto* error = messageLabel(*status_.errorText, Theme::hierarchical(Hierarchy::secondary), banner);
        error->setObjectName(QStringLiteral("errorText"));
        error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(error);
    }
    if (status_.scanWasPartial) {
        const QColor warning = Theme::color(NamedColor::VessaWarning);
        auto* banner = addBanner("partialBanner", warning);
        auto* row = new QVBoxLayout(banner);
        row->setContentsMargins(20, 10, 20, 10);
        auto* text = messageLabel(Localization::text(QStringLiteral("banner.scanPartial")), primary, banner);
        text->setObjectName(QStringLiteral("title"));
        row->addLayout(symbolLine(QStringLiteral("exclamationmark.triangle"), text, warning));
    }
    // Shown only when the last scan left out at least one entry; the count goes into the localized
    // text.
    if (status_.skippedNames > 0) {
        const QColor warning = Theme::color(NamedColor::VessaWarning);
        auto* banner = addBanner("skippedNamesBanner", warning);
        auto* row = new QVBoxLayout(banner);
        row->setContentsMargins(20, 10, 20, 10);
        auto* text = messageLabel(LocalizedStrings::bannerSkippedNames(status_.skippedNames), primary, banner);
        text->setObjectName(QStringLiteral("title"));
        row->addLayout(symbolLine(QStringLiteral("exclamationmark.triangle"), text, warning));
    }
    if (status_.reviewMessage) {
        auto* banner = addBanner("reviewBanner", Theme::color(NamedColor::VessaAccentPurple));
        auto* row = new QHBoxLayout(banner);
        row->setContentsMargins(20, 10, 20, 10);
        row->setSpacing(8);
        auto* text = messageLabel(*status_.reviewMessage, primary, banner);
        text->setObjectName(QStringLiteral("message"));
        auto* line = symbolLine(QStringLiteral("sparkles"), text, primary);
        row->addLayout(line, 1);
        row->addSpacing(8);
        auto* dismiss = new QToolButton(banner);
        dismiss->setObjectName(QStringLiteral("dismissButton"));
        dismiss->setAutoRaise(true);
        dismiss->setFont(Theme::symbols().font(Theme::pixelSize(TextStyle::caption) + 2));
        dismiss->setText(Theme::symbols().glyph(QStringLiteral("xmark")));
        Theme::setTextColor(dismiss, Theme::hierarchical(Hierarchy::secondary));
        row->addWidget(dismiss, 0, Qt::AlignTop);
        // The dismiss button only emits a signal; the strip goes away when a status without a
        // review message comes in.
        connect(dismiss, &QToolButton::clicked, this, &CleanupStatusBanner::reviewDismissed);
    }
    // Without this condition the cleanup message would appear a second time below the error strip
    // that already shows it.
    if (!status_.errorText && status_.cleanupMessage) {
        auto* banner = addBanner("resultBanner", Theme::color(NamedColor::VessaAccentGreen));
        auto* row = new QVBoxLayout(banner);
        row->setContentsMargins(20, 10, 20, 10);
        auto* text = messageLabel(*status_.cleanupMessage, primary, banner);
        text->setObjectName(QStringLiteral("message"));
        row->addWidget(text);
    }
    // Hiding the widget when no strip was added keeps it from taking any height.
    setVisible(layout_->count() > 0);
}

}  // namespace vessa
