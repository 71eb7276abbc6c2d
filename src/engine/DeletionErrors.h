#pragma once

#include "platform/SafeRemove.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace vessa {

// Every failure to delete one item; what() is a readable sentence naming the item and the cause.
class DeletionError : public std::runtime_error {
public:
    DeletionError(const QString& item, const QString& message);

    QString item() const { return item_; }  // the item's label, as the user saw it
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString item_;
};

class SimulatorDeletionError : public DeletionError {
public:
    enum class Case {
        deleteFailed,  // the simulator tool ran and failed, or could not be started (-1)
        invalidUDID,   // the key names no simulator: nothing was run
    };

    static SimulatorDeletionError deleteFailed(const QString& item, const QString& udid, int exitCode,
                                               const QStringList& command);
    static SimulatorDeletionError invalidUDID(const QString& item, const QString& key);

    Case errorCase() const { return case_; }
    QString udid() const { return udid_; }
    int exitCode() const { return exitCode_; }
    QStringList command() const { return command_; }
    QString key() const { return key_; }

    // Same case and payload; the item label and the command line are context only.
    friend bool operator==(const SimulatorDeletionError& a, const SimulatorDeletionError& b)
    {
        return a.case_ == b.case_ && a.udid_ == b.udid_ && a.exitCode_ == b.exitCode_ && a.key_ == b.key_;
    }

private:
    SimulatorDeletionError(Case errorCase, const QString& item, const QString& message);

    Case case_;
    QString udid_;
    int exitCode_ = 0;
    QStringList command_;
    QString key_;
};

class DockerDeletionError : public DeletionError {
public:
    enum class Case {
        deleteFailed,              // command: the tool path and every argument
        dockerNotAvailable,        // no tool answers "info"
        unsupportedOfflineTarget,  // an item found while the tool did not answer
        invalidTarget,             // the key names no image, volume or prune kind: nothing was run
    };

    static DockerDeletionError deleteFailed(const QString& item, const QStringList& command, int exitCode);
    static DockerDeletionError dockerNotAvailable(const QString& item);
    static DockerDeletionError unsupportedOfflineTarget(const QString& item);
    static DockerDeletionError invalidTarget(const QString& item, const QString& key);

    Case errorCase() const { return case_; }
    QStringList command() const { return command_; }
    int exitCode() const { return exitCode_; }
    QString key() const { return key_; }

    friend bool operator==(const DockerDeletionError& a, const DockerDeletionError& b)
    {
        return a.case_ == b.case_ && a.command_ == b.command_ && a.exitCode_ == b.exitCode_ && a.key_ == b.key_;
    }

private:
    DockerDeletionError(Case errorCase, const QString& item, const QString& message);

    Case case_;
    QStringList command_;
    int exitCode_ = 0;
    QString key_;
};

class FileRemovalError : public DeletionError {
public:
    enum class Case {
        refused,          // the path is no place we delete from: nothing was touched
        removalFailed,    // failures holds every entry that could not be removed
        trashRecordLeft,  // the item went, its Trash record (path) could not: failures says why
    };

    static FileRemovalError refused(const QString& item, const QString& path, const QString& reason);
    // freedBytes: what did leave the disk; remainingBytes: what is left of the item, measured
    // again after the failure (nothing when it was not measured).
    static FileRemovalError removalFailed(const QString& item, const QString& path,
                                          std::vector<SafeRemove::Failure> failures, qint64 freedBytes = 0,
                                          std::optional<qint64> remainingBytes = std::nullopt);
    static FileRemovalError trashRecordLeft(const QString& item, const QString& record,
                                            std::vector<SafeRemove::Failure> failures, qint64 freedBytes = 0);

    Case errorCase() const { return case_; }
    // Nothing was there to remove: the item, or a folder on the way to it, no longer exists.
    bool wasMissing() const;
    // The item is no longer there, though the error has something to report.
    bool itemIsGone() const { return case_ == Case::trashRecordLeft || wasMissing(); }
    QString path() const { return path_; }
    QString reason() const { return reason_; }
    const std::vector<SafeRemove::Failure>& failures() const { return failures_; }
    // The bytes that left the disk although the error was thrown.
    qint64 freedBytes() const { return freedBytes_; }
    const std::optional<qint64>& remainingBytes() const { return remainingBytes_; }

private:
    FileRemovalError(Case errorCase, const QString& item, const QString& path, const QString& message);

    Case case_;
    QString path_;
    QString reason_;
    std::vector<SafeRemove::Failure> failures_;
    qint64 freedBytes_ = 0;
    std::optional<qint64> remainingBytes_;
};

// "/usr/bin/docker rmi -f abc": one argument per word, quoted when it holds spaces or is empty.
QString describeCommand(const QStringList& command);
// "exited with status 3", "could not be started", "was stopped by signal 9 (or ran past its time limit)".
QString describeExitStatus(int status);
// Why one entry could not be removed, in the user's language; errno values in the system's words.
QString describeRemovalReason(int error);

}  // namespace vessa
