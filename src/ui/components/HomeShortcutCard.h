#pragma once

#include <QAbstractButton>
#include <QFrame>

#include <functional>

class QGraphicsOpacityEffect;

namespace vessa {

// What a shortcut card shows: a symbol, a one-line title and a subtitle of up to two lines,
// both already localized.
struct ShortcutCardContent {
    QString systemImage;
    QString title;
    QString subtitle;
};

// A quick action of the Home screen: the whole card is one button with a chevron. Disabled,
// it is drawn at half opacity and ignores clicks.
class HomeShortcutCard : public QAbstractButton {
    Q_OBJECT
public:
    HomeShortcutCard(ShortcutCardContent content, bool isDisabled, std::function<void()> action,
                     QWidget* parent = nullptr);

    void setContent(ShortcutCardContent content);
    const ShortcutCardContent& content() const { return content_; }
    void setCardDisabled(bool isDisabled);
    bool isCardDisabled() const { return !isEnabled(); }
    qreal cardOpacity() const;
    bool showsChevron() const { return true; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ShortcutCardContent content_;
    std::function<void()> action_;
    QGraphicsOpacityEffect* opacity_;
};

// The same card without an action: no chevron, no clicks, always at full opacity.
class StaticShortcutCard : public QFrame {
    Q_OBJECT
public:
    explicit StaticShortcutCard(ShortcutCardContent content, QWidget* parent = nullptr);

    void setContent(ShortcutCardContent content);
    const ShortcutCardContent& content() const { return content_; }
    bool showsChevron() const { return false; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ShortcutCardContent content_;
};

// A button card when there is an action, otherwise the static card (isDisabled then has no effect).
QWidget* makeHomeShortcutCard(ShortcutCardContent content, bool isDisabled, std::function<void()> action,
                              QWidget* parent = nullptr);

}  // namespace vessa
