#pragma once

#include <QWidget>

namespace vessa {

// The inset line between rows: 66 pixels free on the leading side, so it lines up with the
// rows' text rather than their checkboxes, and 20 on the trailing side.
class CleanupRowDivider : public QWidget {
    Q_OBJECT
public:
    explicit CleanupRowDivider(QWidget* parent = nullptr);

    static constexpr int leadingInset = 66;
    static constexpr int trailingInset = 20;

protected:
    void changeEvent(QEvent* event) override;

private:
    void placeInsets();
};

}  // namespace vessa
