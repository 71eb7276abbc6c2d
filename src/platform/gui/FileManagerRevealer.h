#pragma once

#include "platform/gui/FileRevealing.h"

#include <QDBusConnection>
#include <QObject>
#include <QUrl>
#include <functional>

namespace vessa {

// Asks the freedesktop file manager service to show the item selected; where no file manager
// answers, the nearest existing folder above the item is opened instead, never the item.
class FileManagerRevealer final : public QObject, public FileRevealing {
    Q_OBJECT

public:
    using FolderOpener = std::function<void(const QUrl& folder)>;

    static constexpr const char* serviceName = "org.freedesktop.FileManager1";
    static constexpr const char* objectPath = "/org/freedesktop/FileManager1";
    static constexpr const char* interfaceName = "org.freedesktop.FileManager1";

    // The bus as it is when each reveal is asked for: a connection made later is used from then on.
    using BusAccess = std::function<QDBusConnection()>;

    FileManagerRevealer(QDBusConnection bus, FolderOpener openFolder, QObject* parent = nullptr);
    FileManagerRevealer(BusAccess bus, FolderOpener openFolder, QObject* parent = nullptr);

    void reveal(const QString& path) override;

    // The desktop's handler for folders.
    static FolderOpener desktopFolderOpener();
    // The folder that holds path, or the nearest one above it that still exists.
    static QString nearestExistingFolder(const QString& path);

private:
    void openParentFolder(const QString& path);

    BusAccess bus_;
    FolderOpener openFolder_;
};

}  // namespace vessa
