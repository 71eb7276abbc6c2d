#include "engine/DeletionErrors.h"

#include <csignal>

namespace vessa {

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Long failure lists are kept whole in the error; the sentence names the first few.
constexpr std::size_t namedFailures = 5;

}  // namespace

QString describeCommand(const QStringList& command)
{
    QStringList words;
    for (const QString& word : command) {
        const bool plain = !word.isEmpty() && !word.contains(QLatin1Char(' ')) && !word.contains(QLatin1Char('\t')) &&
                           !word.contains(QLatin1Char('"')) && !word.contains(QLatin1Char('\n'));
        words.append(plain ? word : quoted(QString(word).replace(QLatin1Char('"'), QLatin1String("\\\""))));
    }
    return words.join(QLatin1Char(' '));
}

QString describeExitStatus(int status)
{
    if (status == -1) return QStringLiteral("could not be started");
    if (status == 128 + SIGKILL)
        return QStringLiteral("was stopped with status %1 (killed, as when it runs past its time limit)").arg(status);
    if (status > 128 && status < 128 + 65)
        return QStringLiteral("ended with status %1 (signal %2)").arg(status).arg(status - 128);
    return QStringLiteral("exited with status %1").arg(status);
}

DeletionError::DeletionError(const QString& item, const QString& message)
    : std::runtime_error(message.toStdString()), item_(item)
{
}

SimulatorDeletionError::SimulatorDeletionError(Case errorCase, const QString& item, const QString& message)
    : DeletionError(item, message), case_(errorCase)
{
}

SimulatorDeletionError SimulatorDeletionError::deleteFailed(const QString& item, const QString& udid, int exitCode,
                                                            const QStringList& command)
{
    SimulatorDeletionError error(Case::deleteFailed, item,
                                 QStringLiteral("Could not delete the simulator %1 (%2): %3 %4.")
                                     .arg(quoted(item), udid, describeCommand(command), describeExitStatus(exitCode)));
    error.udid_ = udid;
    error.exitCode_ = exitCode;
    error.command_ = command;
    return error;
}

SimulatorDeletionError SimulatorDeletionError::invalidUDID(const QString& item, const QString& key)
{
    SimulatorDeletionError error(
        Case::invalidUDID, item,
        QStringLiteral("Did not delete %1: its key %2 names no simulator by a valid identifier, so nothing was run.")
            .arg(quoted(item), quoted(key)));
    error.key_ = key;
    return error;
}

DockerDeletionError::DockerDeletionError(Case errorCase, const QString& item, const QString& message)
    : DeletionError(item, message), case_(errorCase)
{
}

DockerDeletionError DockerDeletionError::deleteFailed(const QString& item, const QStringList& command, int exitCode)
{
    DockerDeletionError error(Case::deleteFailed, item,
                              QStringLiteral("Could not delete the Docker item %1: %2 %3.")
                                  .arg(quoted(item), describeCommand(command), describeExitStatus(exitCode)));
    error.command_ = command;
    error.exitCode_ = exitCode;
    return error;
}

DockerDeletionError DockerDeletionError::dockerNotAvailable(const QString& item)
{
    return DockerDeletionError(
        Case::dockerNotAvailable, item,
        QStringLiteral("Could not delete the Docker item %1: no Docker tool was found whose daemon answers \"info\".")
            .arg(quoted(item)));
}

DockerDeletionError DockerDeletionError::unsupportedOfflineTarget(const QString& item)
{
    return DockerDeletionError(Case::unsupportedOfflineTarget, item,
                               QStringLiteral("Did not delete %1: it was found while Docker was not answering, and "
                                              "Docker's own folders are deleted only through Docker.")
                                   .arg(quoted(item)));
}

DockerDeletionError DockerDeletionError::invalidTarget(const QString& item, const QString& key)
{
    DockerDeletionError error(
        Case::invalidTarget, item,
        QStringLiteral(
            "Did not delete %1: its key %2 names no valid Docker image, volume or cache, so nothing was run.")
            .arg(quoted(item), quoted(key)));
    error.key_ = key;
    return error;
}

FileRemovalError::FileRemovalError(Case errorCase, const QString& item, const QString& path, const QString& message)
    : DeletionError(item, message), case_(errorCase), path_(path)
{
}

FileRemovalError FileRemovalError::refused(const QString& item, const QString& path, const QString& reason)
{
    FileRemovalError error(
        Case::refused, item, path,
        QStringLiteral("Did not delete %1 at %2: %3. Nothing was touched.").arg(quoted(item), quoted(path), reason));
    error.reason_ = reason;
    return error;
}

FileRemovalError FileRemovalError::removalFailed(const QString& item, const QString& path,
                                                 std::vector<SafeRemove::Failure> failures)
{
    QStringList parts;
    for (std::size_t i = 0; i < failures.size() && i < namedFailures; ++i)
        parts.append(QStringLiteral("%1 (%2)").arg(quoted(failures[i].path), failures[i].reason));
    QString message = QStringLiteral("Could not delete %1 at %2: %3")
                          .arg(quoted(item), quoted(path), parts.join(QLatin1String("; ")));
    if (failures.size() > namedFailures)
        message += QStringLiteral("; and %1 more").arg(static_cast<qulonglong>(failures.size() - namedFailures));
    message += QLatin1Char('.');
    FileRemovalError error(Case::removalFailed, item, path, message);
    error.reason_ = failures.empty() ? QString() : failures.front().reason;
    error.failures_ = std::move(failures);
    return error;
}

}  // namespace vessa
