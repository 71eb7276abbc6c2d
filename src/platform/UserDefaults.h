#pragma once

#include "platform/HomePlaces.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <variant>

namespace vessa {

// A stored preference keeps the type it was written with: data stays data and a Bool stays a
// Bool, because readers treat "not data" and "not a Bool" differently from "absent".
using UserDefaultsValue = std::variant<QByteArray, bool, QString>;

namespace UserDefaultsKeys {
inline constexpr const char* backgroundRefreshEnabled = "vessa.backgroundRefreshEnabled";
}

// The user's preferences as typed values by key. The standard store lives in one JSON file
// under $XDG_CONFIG_HOME/Vessa/, replaced atomically on every change; a store made without a
// file keeps its values in memory only (tests, demonstration data). Safe to use from any thread.
//
// The file may be shared: with another process over the same file, or a newer version that
// stores more. A change is saved under a lock between processes: the file is read again, only
// the entries this store set or removed are changed in it, and every other entry is written
// back as it was, whatever its key, shape, depth or number range. The values read then are the
// file's as saved. The lock is taken on the folder of the file really written, waiting no more
// than a moment: a change that finds it held is kept for the next save, as a failed save is.
// A program that writes the file without our lock (an editor, a dotfile manager, a hand edit)
// loses nothing either: a save replaces only the file it read, with the bytes it read, and one
// changed meanwhile (renamed over, rewritten in place) stays in place and is read again, this
// store's changes applied to it anew, a few times at most before the change waits for the next
// save; one that cannot be read is kept aside as ever.
class UserDefaults {
public:
    UserDefaults();
    // Reads the file now; a missing, damaged or oversized file counts as empty, and the next
    // change keeps it aside (AppSupport::keepAside) before writing a new one. A link at the file is replaced by that
    // change, its target left as it was, unless it leads to a store of ours: a JSON object whose keys all begin with
    // "vessa." (or none at all), in a regular file of this user inside home within largestFile. That file is read and
    // written in place (preferences kept by a dotfile manager), on whatever file system it lies, as long as it stays a
    // store of ours. An empty home follows no link. A file that reads as no store while another program holds it open
    // for writing (emptied or half rewritten by an editor) is not judged: neither kept aside nor its link replaced, and
    // the change waits for the next save.
    explicit UserDefaults(QString filePath, QString home = {});
    // A change whose save gave up (another process held the lock) is tried once more: it is
    // the last chance for the last change of a run.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // $XDG_CONFIG_HOME/Vessa/defaults.json, or home + "/.config/Vessa/defaults.json" when
    // that is unset or not absolute. The application makes its one store over this file.
    static QString standardFilePath(const HomePlaces& places);

    // A few switches and small records: far below this. It is read before the window first
    // paints, so anything larger is refused unread, and never written.
    static constexpr qint64 largestFile = 256 * 1024;

    std::optional<UserDefaultsValue> object(const QString& key) const;
    // Each is nothing when the key is absent or holds a value of another type.
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<QString> string(const QString& key) const;

    void setData(const QString& key, const QByteArray& value);
    void setBool(const QString& key, bool value);
    void setString(const QString& key, const QString& value);
    void set(const QString& key, UserDefaultsValue value);
    void removeObject(const QString& key);

    // The file behind the store; empty for a store in memory.
    const QString& filePath() const { return filePath_; }

    // Runs in every save between its read of the file and its replace, under the save's locks
    // (it must not use this store): tests write the file there as another program would.
    void setBeforeReplace(std::function<void()> hook);

private:
    // How often a save reads the file again after another program changed it under the save.
    static constexpr int saveAttempts = 4;

    void persistLocked();

    QString filePath_;
    QString home_;
    mutable std::mutex mutex_;
    std::map<QString, UserDefaultsValue> values_;
    // What this store set (a value) or removed (nothing) and no save has written yet.
    std::map<QString, std::optional<UserDefaultsValue>> unsaved_;
    std::function<void()> beforeReplace_;
};

}  // namespace vessa
