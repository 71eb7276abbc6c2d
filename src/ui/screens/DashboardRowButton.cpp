/*
 * Paints one dashboard row as a single custom button and reports the height its wrapped texts
 * need. textsFor wraps the title and explanation into the width left after padding, the tile, the
 * chevron, the trailing column and three gaps. heightForWidth and paintEvent both call it, so the
 * measured lines and the painted lines agree. Rows built as refreshing get a timer that advances a
 * spoke index while the row is shown. paintEvent lays everything out left to right and mirrors
 * each rectangle through place for right-to-left layouts.
 */
#include "ui/screens/DashboardRowButton.h"

#include "ui/components/TextWrap.h"
#include "ui/components/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimer>

namespace vessa {

namespace {

constexpr int widePadding = 20;
constexpr int verticalPadding = 10;
constexpr int tileSize = 32;
constexpr int wideSpacing = 14;
// Below this width the row tightens its margins so that its words keep their room.
constexpr int compactBelow = 360;
constexpr int compactPadding = 8;
constexpr int compactSpacing = 8;

// The comparison is strict: a width of 359 gets 8, while a width of 360 already gets the wide 20.
// textsFor and paintEvent both pass the row's own width here.
int paddingAt(int width)
{
    return width < compactBelow ? compactPadding : widePadding;
}

int spacingAt(int width)
{
    return width < compactBelow ? compactSpacing : wideSpacing;
}
constexpr int trailingMinimumWidth = 52;
constexpr int textLines = 2;

// This is the width reserved for the chevron: the caption pixel size plus 4. textsFor subtracts it
// and paintEvent draws into it, so both must call this same function.
int chevronWidth()
{
    return Theme::pixelSize(TextStyle::caption) + 4;
}

// A title with an explanation under it is set medium, and a lone title demi-bold. Every caller
// derives the flag from whether the explanation is empty, so measuring and painting use the same
// font.
QFont titleFontFor(bool hasExplanation)
{
    return Theme::font(TextStyle::body, hasExplanation ? QFont::Medium : QFont::DemiBold);
}

}  // namespace

DashboardRowButton::DashboardRowButton(Content content, QWidget* parent)
    : QAbstractButton(parent), content_(std::move(content))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(content_.title);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Only refreshing rows get a timer, so spinner_ stays null for the others, and the show and
    // hide handlers test it. Twelve steps at 80 ms make one turn in 960 ms.
    if (content_.isRefreshing) {
        spinner_ = new QTimer(this);
        spinner_->setInterval(80);
        connect(spinner_, &QTimer::timeout, this, [this] {
            spinnerStep_ = (spinnerStep_ + 1) % 12;
            update();
        });
    }
}

bool DashboardRowButton::isSpinning() const
{
    return content_.isRefreshing;
}

// Takes the wider of the size and its note in the caption font, adds 2, and never goes under 52.
// Figures measuring 40 and 30 give 52; a figure measuring 70 gives 72. The size text is measured
// even while a spinner is drawn in its place.
int DashboardRowButton::trailingWidth() const
{
    const QFontMetrics metrics(Theme::font(TextStyle::caption));
    const int text =
        std::max(metrics.horizontalAdvance(content_.trailing), metrics.horizontalAdvance(content_.trailingNote));
    return std::max(trailingMinimumWidth, text + 2);
}

// The text width is the row width minus two paddings, the tile, the chevron, the trailing column
// and three gaps. At width 400 with a 52 column that is 400 - 40 - 32 - 52 - 42 - chevron. The
// floor of 1 keeps the wrapper from getting a zero or negative width on very narrow rows.
DashboardRowButton::Texts DashboardRowButton::textsFor(int width) const
{
    const int spacing = spacingAt(width);
    const int textWidth = std::max(
        1, width - 2 * paddingAt(width) - tileSize - spacing - chevronWidth() - spacing - trailingWidth() - spacing);
    Texts texts;
    texts.title = TextWrap::lines(content_.title, titleFontFor(!content_.explanation.isEmpty()), textWidth, textLines);
    if (!content_.explanation.isEmpty()) {
        texts.explanation = TextWrap::lines(content_.explanation, Theme::font(TextStyle::caption), textWidth, textLines);
    }
    return texts;
}

// The text height is the number of wrapped lines times their font heights, plus a 2-pixel gap
// before any explanation. A trailing note needs two caption lines, so the text is at least that
// tall. The result is at least the 32 tile plus 20 of vertical padding: one title line of 17
// pixels and no note gives 52.
int DashboardRowButton::heightForWidth(int width) const
{
    const Texts texts = textsFor(width);
    int textHeight = int(texts.title.size()) * QFontMetrics(titleFontFor(!content_.explanation.isEmpty())).height();
    if (!texts.explanation.isEmpty()) {
        textHeight += 2 + int(texts.explanation.size()) * QFontMetrics(Theme::font(TextStyle::caption)).height();
    }
    if (!content_.trailingNote.isEmpty()) {
        textHeight = std::max(textHeight, 2 * QFontMetrics(Theme::font(TextStyle::caption)).height());
    }
    return std::max(tileSize, textHeight) + 2 * verticalPadding;
}

QSize DashboardRowButton::sizeHint() const
{
    return {360, heightForWidth(360)};
}

QSize DashboardRowButton::minimumSizeHint() const
{
    return {200, heightForWidth(360)};
}

void DashboardRowButton::showEvent(QShowEvent* event)
{
    // The timer runs only while the row is shown, so hidden rows are not repainted every 80 ms.
    if (spinner_) spinner_->start();
    QAbstractButton::showEvent(event);
}

void DashboardRowButton::hideEvent(QHideEvent* event)
{
    if (spinner_) spinner_->stop();
    QAbstractButton::hideEvent(event);
}

void DashboardRowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Theme::color(content_.accent);
    const QColor muted = Theme::color(NamedColor::VessaMuted);

    if (isDown() || underMouse() || hasFocus()) {
        QColor hover = Theme::hierarchical(Hierarchy::quaternary);
        hover.setAlphaF(hover.alphaF() * (isDown() ? 0.8 : 0.4));
        painter.fillRect(rect(), hover);
    }

    const int horizontalPadding = paddingAt(width());
    const int spacing = spacingAt(width());
    const QRect content = rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // Places are mirrored here: alignments are absolute, and each text reads in its own direction.
    painter.setLayoutDirection(Qt::LayoutDirectionAuto);
    // Laid out left to right, then each part placed in the reading direction.
    const auto place = [this](const QRectF& r) { return QRectF(QStyle::visualRect(layoutDirection(), rect(), r.toRect())); };
    int x = content.left();

    // Symbol tile: the accent at low strength behind the symbol in the accent.
    const QRectF tile = place(QRectF(x, content.center().y() - tileSize / 2.0 + 0.5, tileSize, tileSize));
    QColor tint = accent;
    tint.setAlphaF(0.12);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    painter.fillPath(tilePath, tint);
    Theme::drawSymbol(painter, tile, content_.symbol, accent, Theme::pixelSize(TextStyle::body) + 3);
    x += tileSize + spacing;

    // Chevron, then the trailing figure, from the trailing edge inwards.
    const QRectF chevron(content.right() - chevronWidth() + 1, content.top(), chevronWidth(), content.height());
    // place mirrors the rectangle, but the glyph itself must be swapped so that it keeps pointing
    // towards the trailing edge.
    Theme::drawSymbol(painter, place(chevron),
                      rightToLeft ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right"),
                      Theme::color(NamedColor::VessaMutedLight), Theme::pixelSize(TextStyle::caption) + 2);

    const QFont caption = Theme::font(TextStyle::caption);
    const QRectF trailing(chevron.left() - spacing - trailingWidth(), content.top(), trailingWidth(), content.height());
    if (content_.isRefreshing) {
        // A small spinner of twelve spokes, the brightest one turning.
        const QRectF spot = place(QRectF(trailing.right() - 16, trailing.top(), 16, trailing.height()));
        painter.save();
        painter.translate(spot.center());
        for (int i = 0; i < 12; ++i) {
            QColor spoke = muted;
            // Spoke i is faintest when it equals the step and brightest one spoke before it: with
            // step 3, spoke 3 gets 0.25 and spoke 2 gets 1.0. Twelve rotations of 30 degrees close
            // the circle.
            spoke.setAlphaF(0.25 + 0.75 * ((12 + i - spinnerStep_) % 12) / 11.0);
            painter.setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
            painter.rotate(30);
        }
        painter.restore();
    } else {
        painter.setFont(caption);
        painter.setPen(muted);
        const Qt::Alignment edge =
            Qt::AlignAbsolute | (rightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
        if (content_.trailingNote.isEmpty()) {
            painter.drawText(place(trailing), edge, content_.trailing);
        } else {
            // The size and its note as one block around the middle.
            const int line = QFontMetrics(caption).height();
            // Starting one line above the middle centres the two-line block, which spans from the
            // middle minus one line to the middle plus one line.
            const qreal top = trailing.center().y() - line;
            painter.drawText(place(QRectF(trailing.left(), top, trailing.width(), line)), edge, content_.trailing);
            painter.drawText(place(QRectF(trailing.left(), top + line, trailing.width(), line)), edge,
                             content_.trailingNote);
        }
    }

    // Title and explanation fill what is left, wrapped at word ends.
    const Texts texts = textsFor(width());
    const QRectF column(x, content.top(), std::max(0.0, trailing.left() - spacing - x), content.height());
    const QFont titleFont = titleFontFor(!content_.explanation.isEmpty());
    const int titleHeight = QFontMetrics(titleFont).height();
    const int captionHeight = QFontMetrics(caption).height();
    qreal block = qreal(texts.title.size()) * titleHeight;
    if (!texts.explanation.isEmpty()) block += 2 + qreal(texts.explanation.size()) * captionHeight;
    qreal y = column.center().y() - block / 2;
    const Qt::Alignment leading = Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    painter.setPen(Theme::color(NamedColor::VessaInk));
    painter.setFont(titleFont);
    for (const QString& line : texts.title) {
        painter.drawText(place(QRectF(column.left(), y, column.width(), titleHeight)), leading, line);
        y += titleHeight;
    }
    if (texts.explanation.isEmpty()) return;
    y += 2;
    painter.setFont(caption);
    painter.setPen(muted);
    for (const QString& line : texts.explanation) {
        painter.drawText(place(QRectF(column.left(), y, column.width(), captionHeight)), leading, line);
        y += captionHeight;
    }
}

}  // namespace vessa
