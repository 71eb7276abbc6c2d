#include "ui/screens/DashboardRowButton.h"

#include "ui/components/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace vessa {

namespace {

constexpr int horizontalPadding = 20;
constexpr int verticalPadding = 10;
constexpr int tileSize = 32;
constexpr int spacing = 14;
constexpr int trailingMinimumWidth = 52;

}  // namespace

DashboardRowButton::DashboardRowButton(Content content, QWidget* parent)
    : QAbstractButton(parent), content_(std::move(content))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(content_.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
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

QSize DashboardRowButton::sizeHint() const
{
    const QFontMetrics title(Theme::font(TextStyle::body, QFont::DemiBold));
    int textHeight = title.height();
    if (!content_.explanation.isEmpty()) textHeight += 2 + QFontMetrics(Theme::font(TextStyle::caption)).height();
    const int height = std::max(tileSize, textHeight) + 2 * verticalPadding;
    return {360, height};
}

QSize DashboardRowButton::minimumSizeHint() const
{
    return {200, sizeHint().height()};
}

void DashboardRowButton::showEvent(QShowEvent* event)
{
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

    const QRect content = rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    int x = content.left();

    // Symbol tile: the accent at low strength behind the symbol in the accent.
    const QRectF tile(x, content.center().y() - tileSize / 2.0 + 0.5, tileSize, tileSize);
    QColor tint = accent;
    tint.setAlphaF(0.12);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    painter.fillPath(tilePath, tint);
    Theme::drawSymbol(painter, tile, content_.symbol, accent, Theme::pixelSize(TextStyle::body) + 3);
    x += tileSize + spacing;

    // Chevron, then the trailing figure, from the trailing edge inwards.
    const int chevronWidth = Theme::pixelSize(TextStyle::caption) + 4;
    const QRectF chevron(content.right() - chevronWidth + 1, content.top(), chevronWidth, content.height());
    QColor chevronColor = muted;
    chevronColor.setAlphaF(0.6);
    Theme::drawSymbol(painter, chevron, QStringLiteral("chevron.right"), chevronColor,
                      Theme::pixelSize(TextStyle::caption) + 2);

    const QFont caption = Theme::font(TextStyle::caption);
    const int trailingWidth =
        std::max(trailingMinimumWidth, QFontMetrics(caption).horizontalAdvance(content_.trailing) + 2);
    const QRectF trailing(chevron.left() - spacing - trailingWidth, content.top(), trailingWidth, content.height());
    if (content_.isRefreshing) {
        // A small spinner of twelve spokes, the brightest one turning.
        const QPointF centre(trailing.right() - 8, trailing.center().y());
        painter.save();
        painter.translate(centre);
        for (int i = 0; i < 12; ++i) {
            QColor spoke = muted;
            spoke.setAlphaF(0.25 + 0.75 * ((12 + i - spinnerStep_) % 12) / 11.0);
            painter.setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
            painter.rotate(30);
        }
        painter.restore();
    } else {
        painter.setFont(caption);
        painter.setPen(muted);
        painter.drawText(trailing, Qt::AlignRight | Qt::AlignVCenter, content_.trailing);
    }

    // Title and explanation fill what is left.
    const QRectF texts(x, content.top(), std::max(0.0, trailing.left() - spacing - x), content.height());
    const QFont titleFont =
        Theme::font(TextStyle::body, content_.explanation.isEmpty() ? QFont::DemiBold : QFont::Medium);
    const QFontMetrics titleMetrics(titleFont);
    painter.setPen(Theme::color(NamedColor::VessaInk));
    painter.setFont(titleFont);
    if (content_.explanation.isEmpty()) {
        painter.drawText(texts, Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(content_.title, Qt::ElideRight, int(texts.width())));
        return;
    }
    const QFontMetrics captionMetrics(caption);
    const qreal block = titleMetrics.height() + 2 + captionMetrics.height();
    const qreal top = texts.center().y() - block / 2;
    painter.drawText(QRectF(texts.left(), top, texts.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(content_.title, Qt::ElideRight, int(texts.width())));
    painter.setFont(caption);
    painter.setPen(muted);
    painter.drawText(QRectF(texts.left(), top + titleMetrics.height() + 2, texts.width(), captionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     captionMetrics.elidedText(content_.explanation, Qt::ElideRight, int(texts.width())));
}

}  // namespace vessa
