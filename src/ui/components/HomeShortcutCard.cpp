/*
 * Sizes and paints the Home shortcut cards: a rounded background, a symbol tile, up to two wrapped
 * title lines and two subtitle lines, and, on the clickable card, a chevron. One set of free
 * functions computes the text width, the height and the paint for both classes, so heightForWidth
 * and paintCard wrap the text identically. makeHomeShortcutCard picks HomeShortcutCard when an
 * action is given and StaticShortcutCard otherwise. The two differ in the chevron, click handling,
 * focus ring and opacity effect.
 */
#include "ui/components/HomeShortcutCard.h"

#include "ui/components/TextWrap.h"
#include "ui/components/Theme.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vessa {
namespace {

constexpr qreal padding = 12;
constexpr qreal tileSide = 28;
constexpr qreal spacing = 12;
constexpr qreal textSpacing = 2;
constexpr qreal cornerRadius = 12;

QFont titleFont()
{
    return Theme::font(TextStyle::subheadline, QFont::DemiBold);
}

QFont subtitleFont()
{
    return Theme::font(TextStyle::caption);
}

// The chevron reserve is the glyph side (the caption pixel size + 2) plus a gap, or zero without a
// chevron.
qreal chevronWidth(bool chevron)
{
    return chevron ? Theme::pixelSize(TextStyle::caption) + 2 + spacing : 0;
}

qreal textWidth(qreal cardWidth, bool chevron)
{
    // With a 280 px card, a chevron and an 11 px caption, the text gets 280 − 24 − 28 − 12 − (13 +
    // 12) = 191 px. The floor of 1 keeps wrapping from ever receiving a zero or negative width.
    return std::max<qreal>(1, cardWidth - 2 * padding - tileSide - spacing - chevronWidth(chevron));
}

constexpr int titleLines = 2;
constexpr int subtitleLines = 2;

qreal textHeightFor(const ShortcutCardContent& content, qreal width)
{
    const qsizetype titles = TextWrap::lines(content.title, titleFont(), width, titleLines).size();
    const qsizetype subtitles = TextWrap::lines(content.subtitle, subtitleFont(), width, subtitleLines).size();
    // The height uses the actual wrapped line counts, not the maxima, so a short title takes only
    // one title line height.
    return qreal(titles) * QFontMetricsF(titleFont()).lineSpacing() + textSpacing +
           qreal(subtitles) * QFontMetricsF(subtitleFont()).lineSpacing();
}

int cardHeight(const ShortcutCardContent& content, qreal width, bool chevron)
{
    const qreal textHeight = textHeightFor(content, textWidth(width, chevron));
    // The card is never shorter than the tile plus padding. Text 50 px tall gives ceil(24 + 50) =
    // 74, while text 20 px tall gives 24 + 28 = 52.
    return int(std::ceil(2 * padding + std::max(tileSide, textHeight)));
}

void paintCard(QPainter& painter, const QRectF& bounds, const ShortcutCardContent& content, bool chevron,
               Qt::LayoutDirection direction)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool rightToLeft = direction == Qt::RightToLeft;
    // Lays out left to right, then mirrors each rectangle for right-to-left.
    const auto place = [&](const QRectF& r) {
        // The mirror maps x to right − (r.right − left) and keeps the width. In bounds 0..280, a
        // tile at 12..40 lands at 240..268.
        return rightToLeft ? QRectF(bounds.right() - (r.right() - bounds.left()), r.top(), r.width(), r.height()) : r;
    };

    QPainterPath background;
    background.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.fillPath(background, Theme::material());
    painter.setPen(QPen(Theme::hierarchical(Hierarchy::quaternary), 1));
    painter.setBrush(Qt::NoBrush);
    // The 1 px border is inset by half a pixel so it lies inside the bounds, and its radius
    // shrinks by the same amount to stay concentric with the fill.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);

    const qreal titleLineHeight = QFontMetricsF(titleFont()).lineSpacing();
    const qreal lineHeight = QFontMetricsF(subtitleFont()).lineSpacing();
    const qreal width = textWidth(bounds.width(), chevron);
    const QStringList titleText = TextWrap::lines(content.title, titleFont(), width, titleLines);
    const QStringList lines = TextWrap::lines(content.subtitle, subtitleFont(), width, subtitleLines);
    // The text block's total height is needed here to centre the titles and subtitles together
    // around the card's middle.
    const qreal textHeight = textHeightFor(content, width);
    const qreal middle = bounds.center().y();

    const QRectF tile = place(QRectF(bounds.left() + padding, middle - tileSide / 2, tileSide, tileSide));
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 6, 6);
    painter.fillPath(tilePath, Theme::hierarchical(Hierarchy::quaternary));
    Theme::drawSymbol(painter, tile, content.systemImage, Theme::color(NamedColor::VessaInk), 14);

    // The text column is placed in the left-to-right frame. place mirrors each line's rectangle
    // when drawing.
    const qreal textLeft = bounds.left() + padding + tileSide + spacing;
    qreal y = middle - textHeight / 2;
    // Places are mirrored already: alignments are absolute, and each text reads in its own direction.
    painter.setLayoutDirection(Qt::LayoutDirectionAuto);
    const Qt::Alignment leading = Qt::AlignVCenter | Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    painter.setFont(titleFont());
    painter.setPen(Theme::color(NamedColor::VessaInk));
    for (const QString& line : titleText) {
        painter.drawText(place(QRectF(textLeft, y, width, titleLineHeight)), int(leading | Qt::TextSingleLine), line);
        y += titleLineHeight;
    }
    y += textSpacing;
    painter.setFont(subtitleFont());
    painter.setPen(Theme::color(NamedColor::VessaMuted));
    for (const QString& line : lines) {
        painter.drawText(place(QRectF(textLeft, y, width, lineHeight)), int(leading | Qt::TextSingleLine), line);
        y += lineHeight;
    }

    if (chevron) {
        const qreal side = Theme::pixelSize(TextStyle::caption) + 2;
        // In the left-to-right frame the chevron sits at the right edge; mirrored, it moves to the
        // left, and its glyph is switched to point the same way.
        const QRectF glyph = place(QRectF(bounds.right() - padding - side, middle - side / 2, side, side));
        const QString name = rightToLeft ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right");
        Theme::drawSymbol(painter, glyph, name, Theme::color(NamedColor::VessaMutedLight), side);
    }
}

}  // namespace

HomeShortcutCard::HomeShortcutCard(ShortcutCardContent content, bool isDisabled, std::function<void()> action,
                                   QWidget* parent)
    : QAbstractButton(parent), content_(std::move(content)), action_(std::move(action))
{
    setObjectName(QStringLiteral("shortcutCard"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);  // a click leaves no focus ring behind
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(content_.title);
    // The effect must exist before setCardDisabled runs at the end of the constructor, because
    // setCardDisabled dereferences it.
    opacity_ = new QGraphicsOpacityEffect(this);
    opacity_->setOpacity(1.0);
    setGraphicsEffect(opacity_);
    // The constructor is public and may receive an empty function, so the click handler checks it
    // before calling.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
    setCardDisabled(isDisabled);
}

void HomeShortcutCard::setContent(ShortcutCardContent content)
{
    content_ = std::move(content);
    setAccessibleName(content_.title);
    updateGeometry();
    update();
}

void HomeShortcutCard::setCardDisabled(bool isDisabled)
{
    // A disabled widget gets no clicks, and the opacity effect draws the whole card at half
    // strength.
    setEnabled(!isDisabled);
    opacity_->setOpacity(isDisabled ? 0.5 : 1.0);
}

qreal HomeShortcutCard::cardOpacity() const
{
    return opacity_->opacity();
}

int HomeShortcutCard::heightForWidth(int width) const
{
    // The chevron is always counted, matching paintEvent, so the height covers exactly what is
    // painted.
    return cardHeight(content_, width, true);
}

QSize HomeShortcutCard::sizeHint() const
{
    return QSize(280, heightForWidth(280));
}

QSize HomeShortcutCard::minimumSizeHint() const
{
    // The narrowest width is 24 + 28 + 24 + 60 = 136 px, and the matching height is taken at a
    // width of 200.
    return QSize(int(2 * padding + tileSide + 2 * spacing + 60), heightForWidth(200));
}

void HomeShortcutCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCard(painter, QRectF(rect()), content_, true, layoutDirection());
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The 1.5 px ring is inset by half its width so it stays inside the widget. It is drawn
        // over the card's own border and adds nothing to the height.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), cornerRadius, cornerRadius);
    }
}

StaticShortcutCard::StaticShortcutCard(ShortcutCardContent content, QWidget* parent)
    : QFrame(parent), content_(std::move(content))
{
    setObjectName(QStringLiteral("shortcutCard"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(content_.title);
}

void StaticShortcutCard::setContent(ShortcutCardContent content)
{
    content_ = std::move(content);
    setAccessibleName(content_.title);
    updateGeometry();
    update();
}

int StaticShortcutCard::heightForWidth(int width) const
{
    return cardHeight(content_, width, false);
}

QSize StaticShortcutCard::sizeHint() const
{
    return QSize(280, heightForWidth(280));
}

QSize StaticShortcutCard::minimumSizeHint() const
{
    // Without the chevron gap, the narrowest width is 24 + 28 + 12 + 60 = 124 px.
    return QSize(int(2 * padding + tileSide + spacing + 60), heightForWidth(200));
}

void StaticShortcutCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCard(painter, QRectF(rect()), content_, false, layoutDirection());
}

QWidget* makeHomeShortcutCard(ShortcutCardContent content, bool isDisabled, std::function<void()> action,
                              QWidget* parent)
{
    // The choice depends only on whether the function is non-empty. A static card ignores
    // isDisabled.
    if (action) return new HomeShortcutCard(std::move(content), isDisabled, std::move(action), parent);
    return new StaticShortcutCard(std::move(content), parent);
}

}  // namespace vessa
