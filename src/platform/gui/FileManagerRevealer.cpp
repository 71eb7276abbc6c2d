/*
 * Reveals an item by asynchronously calling ShowItems on the freedesktop file manager service. It
 * falls back to opening the nearest existing folder above the item, through an injected opener,
 * when the bus is not connected, the call fails, or no answer comes within five seconds. The bus
 * is fetched for each reveal through a callable, and the constructor taking a plain connection
 * wraps it in one.
 */
#include "platform/gui/FileManagerRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace vessa {
namespace {

// A file manager that is being started may take a moment; one that never answers must not
// leave the user without any window.
constexpr int callTimeoutMs = 5000;

}  // namespace

FileManagerRevealer::FileManagerRevealer(QDBusConnection bus, FolderOpener openFolder, QObject* parent)
    : FileManagerRevealer(BusAccess([bus] { return bus; }), std::move(openFolder), parent)
{
}

FileManagerRevealer::FileManagerRevealer(BusAccess bus, FolderOpener openFolder, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), openFolder_(std::move(openFolder))
{
}

void FileManagerRevealer::reveal(const QString& path)
{
    QDBusConnection bus = bus_();
    if (!bus.isConnected()) {
        openParentFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
                                                       QLatin1String(interfaceName), QStringLiteral("ShowItems"));
    // ShowItems takes URIs; the percent-encoded form is ASCII, so reading it as Latin-1 loses
    // nothing.
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
    // The empty string is the startup id the method also takes.
    call << QStringList{uri} << QString();
    // Parented to this, so it goes away with the revealer; a timeout also finishes it as an error.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs), this);
    // The path is captured by value because the answer arrives after reveal has returned.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (finished->isError()) openParentFolder(path);
    });
}

FileManagerRevealer::FolderOpener FileManagerRevealer::desktopFolderOpener()
{
    return [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
}

QString FileManagerRevealer::nearestExistingFolder(const QString& path)
{
    // Starts from the item's parent, never the item: for /a/b/c.txt with /a/b gone, the loop
    // climbs to /a.
    QString folder = QFileInfo(QDir::cleanPath(path)).path();
    while (!QFileInfo(folder).isDir()) {
        const QString above = QFileInfo(folder).path();
        // A path that no longer changes when climbing ends the search at the root.
        if (above == folder) return QDir::rootPath();
        folder = above;
    }
    return folder;
}

void FileManagerRevealer::openParentFolder(const QString& path)
{
    // Does nothing when no opener was given.
    if (openFolder_) openFolder_(QUrl::fromLocalFile(nearestExistingFolder(path)));
}

}  // namespace vessa
