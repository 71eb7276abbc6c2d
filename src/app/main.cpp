#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/WindowModels.h"
#include "model/Environment.h"
#include "model/Localization.h"
#include "ui/components/Theme.h"

#include <QApplication>
#include <QPalette>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vessa"));
    QApplication::setApplicationDisplayName(vessa::Localization::text(QStringLiteral("app.name")));
    QApplication::setApplicationVersion(QStringLiteral(VESSA_VERSION));
    vessa::Theme::apply(vessa::preferredAppearance(app.palette().color(QPalette::Window)));

    const std::optional<QString> demoDataMode = vessa::demoDataMode();
    vessa::MainWindow window(vessa::AppServices::production(vessa::isDemonstration(demoDataMode)),
                             {demoDataMode, vessa::isRunningForPreviewsOrTests(), nullptr});
    window.show();
    return app.exec();
}
