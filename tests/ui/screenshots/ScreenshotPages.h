#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace vessa::screenshots {

// One named picture of the harness. It is built after the appearance and the language of the
// run are set, shown offscreen at size, given settle (hover a row, open a sheet...) and grabbed.
struct Page {
    QString name;  // the file name, without ".png"
    QSize size;    // logical pixels; the picture has exactly this size
    std::function<std::unique_ptr<QWidget>()> build;
    std::function<void(QWidget&)> settle = {};
    // The application's direction while the page is built and grabbed, as -reverse sets it.
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

const std::vector<Page>& pages();

// A page file registers its pages with a static object of this type, so that adding pages
// never touches another page's file:
//   const Registration components{{"components", {1100, 1000}, &buildComponentsPage}};
struct Registration {
    explicit Registration(Page page);
};

}  // namespace vessa::screenshots
