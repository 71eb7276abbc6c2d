/*
 * Builds the placeholder for the cleanup list area in one of three variants, fixed at
 * construction: before the first scan, when a scan found nothing, or when a search matches
 * nothing. The constructor stacks a symbol, a title, a body and, in the awaiting variant only, a
 * scan button between two equal stretches, so the block stays centred vertically. The no-matches
 * title is the only text that changes afterwards, through setSearchText. The constructor calls it
 * once with empty text, so that variant never keeps the no-results title it is first built with.
 */
#include "ui/components/CleanupEmptyState.h"

#include "model/Localization.h"
#include "platform/gui/SymbolFont.h"
#include "ui/components/PrimaryButton.h"
#include "ui/components/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vessa {
namespace {

// A large symbol, filled with the brand gradient or drawn in the secondary colour.
class EmptyStateSymbol final : public QWidget {
public:
    EmptyStateSymbol(QString symbol, bool gradient, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), gradient_(gradient)
    {
        setObjectName(QStringLiteral("symbol"));
        setFixedSize(56, 56);
    }

protected:
    // Without the gradient the glyph is drawn straight away. With it, the glyph is turned into a
    // path so the gradient fills only the letter shapes, not the whole 56-pixel square.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!gradient_) {
            Theme::drawSymbol(painter, QRectF(rect()), symbol_, Theme::hierarchical(Hierarchy::secondary), 48);
            return;
        }
        const QFont font = Theme::symbols().font(48);
        QPainterPath path;
        // addText puts the baseline at y 0, so the glyph's bounds lie mostly above the origin.
        // Translating by the difference between the centres moves the glyph into the middle of the
        // widget.
        path.addText(0, 0, font, Theme::symbols().glyph(symbol_));
        const QRectF bounds = path.boundingRect();
        path.translate(QRectF(rect()).center() - bounds.center());
        // The gradient takes its extent from the glyph's bounds after the move, so its full range
        // spans the symbol rather than the empty margins around it.
        painter.fillPath(path, Theme::brandGradient(path.boundingRect(), layoutDirection()));
    }

private:
    QString symbol_;
    bool gradient_;
};

}  // namespace

namespace {

// The name tests find a variant by, and the catalog key of its body.
std::pair<QString, QString> namesOf(CleanupEmptyState::Variant variant)
{
    // Each enumerator returns a pair. The empty pair after the switch is only reached by a value
    // outside the enum, and it leaves the object name and the body key empty.
    switch (variant) {
        case CleanupEmptyState::Variant::awaitingScan: return {"awaitingScan", "empty.awaitingScan.body"};
        case CleanupEmptyState::Variant::noResults: return {"noResults", "empty.noResults.body"};
        case CleanupEmptyState::Variant::noMatches: return {"noMatches", "empty.noMatches.body"};
    }
    return {};
}

}  // namespace

CleanupEmptyState::CleanupEmptyState(Variant variant, QWidget* parent) : QWidget(parent), variant_(variant)
{
    const bool awaiting = variant == Variant::awaitingScan;
    const auto [objectName, bodyKey] = namesOf(variant);
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addStretch(1);
    // Both awaitingScan and noMatches show the magnifying glass; only noResults shows the
    // sparkles.
    const QString symbolName =
        variant == Variant::noResults ? QStringLiteral("sparkles") : QStringLiteral("magnifyingglass");
    // Only the awaiting variant fills its symbol with the brand gradient; the other two draw it in
    // the secondary colour.
    auto* symbol = new EmptyStateSymbol(symbolName, awaiting, this);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = Theme::plainLabel(Localization::text(awaiting ? QStringLiteral("empty.awaitingScan.title")
                                                                : QStringLiteral("empty.noResults.title")),
                                    TextStyle::title3, Theme::hierarchical(Hierarchy::primary), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(Theme::font(TextStyle::title3, QFont::DemiBold));
    title->setAlignment(Qt::AlignHCenter);
    // Only the no-matches title wraps, because it carries the user's search text, which can be of
    // any length.
    title->setWordWrap(variant == Variant::noMatches);
    title_ = title;
    layout->addWidget(title);
    auto* body = Theme::plainLabel(
        Localization::text(bodyKey), TextStyle::body,
        awaiting ? Theme::color(NamedColor::VessaMuted) : Theme::hierarchical(Hierarchy::secondary), this);
    body->setObjectName(QStringLiteral("body"));
    body->setAlignment(Qt::AlignHCenter);
    body->setWordWrap(true);
    layout->addWidget(body);
    // Only this variant emits scanRequested; the other two have no button and never emit it.
    if (awaiting) {
        auto* scan = new PrimaryButton(Localization::text(QStringLiteral("cleanup.scan")), this);
        scan->setObjectName(QStringLiteral("scanButton"));
        connect(scan, &QAbstractButton::clicked, this, &CleanupEmptyState::scanRequested);
        layout->addSpacing(6);
        layout->addWidget(scan, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    if (variant == Variant::noMatches) setSearchText(QString());
}

// Other variants return at once and keep their fixed titles. The text is trimmed before it is
// inserted, so a search of "  logs " is named as "logs", and an empty search gives the title with
// an empty insert.
void CleanupEmptyState::setSearchText(const QString& text)
{
    if (variant_ != Variant::noMatches) return;
    const QString key = QStringLiteral("empty.noMatches.title %@");
    title_->setText(Localization::formatted(key, {text.trimmed()}, key));
}

}  // namespace vessa
