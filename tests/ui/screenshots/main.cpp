// Writes a PNG of every registered page for light and dark in English and Portuguese, and of the
// Home pages on a system set to an Arabic locale (whose texts fall back to English):
//   vessa_screenshots OUT                         all four variants, each in a process of its own
//   vessa_screenshots OUT --only NAME[,NAME...]   only those pages
//   vessa_screenshots --variant APPEARANCE LANG OUT [--only ...]   one variant in this process
//   vessa_screenshots --check OUT                 every picture exists, has its size, is not flat
// Each variant runs in its own process: the toolkit reads the system locale once, as it starts.

#include "ScreenshotPages.h"

#include "platform/gui/Appearance.h"
#include "ui/components/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

using namespace vessa;

namespace {

struct Variant {
    const char* appearance;
    const char* language;  // the folder of its pictures
    const char* locale;
    const char* languageList = nullptr;  // LANGUAGE, or unset
    const char* pagePrefix = "";         // only the pages whose names start so
};

const Variant variants[] = {
    {"light", "en", "en_US.UTF-8"},
    {"dark", "en", "en_US.UTF-8"},
    {"light", "pt-BR", "pt_BR.UTF-8"},
    {"dark", "pt-BR", "pt_BR.UTF-8"},
    {"light", "ar", "ar_EG.UTF-8", "ar", "home-"},
};

bool takes(const Variant& variant, const QString& page)
{
    return page.startsWith(QLatin1String(variant.pagePrefix));
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

int usage()
{
    err() << "usage: vessa_screenshots OUT [--only NAME,...] | --variant light|dark en|pt-BR|ar OUT [--only NAME,...]"
             " | --check OUT\n";
    return 2;
}

QString pagePath(const QString& out, const Variant& variant, const QString& page)
{
    return QStringLiteral("%1/%2/%3/%4.png").arg(out, variant.appearance, variant.language, page);
}

const Variant* findVariant(const QString& appearance, const QString& language)
{
    for (const Variant& v : variants) {
        if (appearance == v.appearance && language == v.language) return &v;
    }
    return nullptr;
}

QSet<QString> onlyFilter(const QStringList& args)
{
    const qsizetype at = args.indexOf(QStringLiteral("--only"));
    if (at < 0 || at + 1 >= args.size()) return {};
    const QStringList names = args[at + 1].split(QLatin1Char(','), Qt::SkipEmptyParts);
    return QSet<QString>(names.begin(), names.end());
}

int runVariant(int argc, char** argv, const Variant& variant, const QString& out, const QSet<QString>& only)
{
    // Before the application exists: the locale and the catalog follow these.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LANG", variant.locale, 1);
    if (variant.languageList) {
        setenv("LANGUAGE", variant.languageList, 1);
    } else {
        unsetenv("LANGUAGE");
    }
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LC_NUMERIC");
    setenv("VESSA_APPEARANCE", variant.appearance, 1);
    unsetenv("VESSA_DEMO_DATA");
    QApplication app(argc, argv);
    // Named: with several sans families installed, fontconfig's choice differs between machines.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    Theme::apply(preferredAppearance(QApplication::palette().color(QPalette::Window)));

    const QString folder = QStringLiteral("%1/%2/%3").arg(out, variant.appearance, variant.language);
    if (!QDir().mkpath(folder)) {
        err() << "cannot create " << folder << "\n";
        return 1;
    }
    int failures = 0;
    for (const auto& page : screenshots::pages()) {
        if (!only.isEmpty() && !only.contains(page.name)) continue;
        if (!takes(variant, page.name)) continue;
        QApplication::setLayoutDirection(page.direction);
        std::unique_ptr<QWidget> widget = page.build();
        widget->resize(page.size);
        widget->show();
        QApplication::processEvents();
        // No focus ring on whichever control happened to take the focus first.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        if (page.settle) page.settle(*widget);
        QApplication::processEvents();
        widget->resize(page.size);
        const QPixmap picture = widget->grab(QRect(QPoint(0, 0), page.size));
        const QString path = pagePath(out, variant, page.name);
        if (!picture.save(path, "PNG")) {
            err() << "cannot write " << path << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

int runAll(int argc, char** argv, const QString& out, const QStringList& args)
{
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    int failures = 0;
    for (const Variant& variant : variants) {
        QStringList childArgs = {QStringLiteral("--variant"), variant.appearance, variant.language, out};
        const qsizetype at = args.indexOf(QStringLiteral("--only"));
        if (at >= 0 && at + 1 < args.size()) childArgs << args[at] << args[at + 1];
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(self, childArgs);
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            err() << "variant " << variant.appearance << " " << variant.language << " failed\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

// Whether image holds more than one colour.
bool hasDetail(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) return true;
        }
    }
    return false;
}

int check(const QString& out)
{
    int failures = 0;
    int checked = 0;
    for (const Variant& variant : variants) {
        for (const auto& page : screenshots::pages()) {
            if (!takes(variant, page.name)) continue;
            const QString path = pagePath(out, variant, page.name);
            const QImage image(path);
            ++checked;
            if (image.isNull()) {
                err() << "missing or unreadable: " << path << "\n";
                ++failures;
            } else if (image.size() != page.size) {
                err() << path << ": " << image.width() << "x" << image.height() << " instead of " << page.size.width()
                      << "x" << page.size.height() << "\n";
                ++failures;
            } else if (!hasDetail(image)) {
                err() << path << ": one flat colour\n";
                ++failures;
            }
        }
    }
    if (checked == 0) {
        err() << "no pages registered\n";
        return 1;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty()) return usage();
    if (args[0] == QLatin1String("--check")) {
        if (args.size() != 2) return usage();
        return check(args[1]);
    }
    if (args[0] == QLatin1String("--variant")) {
        if (args.size() < 4) return usage();
        const Variant* variant = findVariant(args[1], args[2]);
        if (variant == nullptr) return usage();
        return runVariant(argc, argv, *variant, args[3], onlyFilter(args));
    }
    if (args[0].startsWith(QLatin1String("--"))) return usage();
    return runAll(argc, argv, args[0], args);
}
