/*
 * Builds the deletion error objects and the readable sentence each one carries in what(). Each
 * factory first composes a localized sentence from the item label and its payload, with the quoted
 * item label as the English wording, passes it to the private constructor, and only then stores
 * the payload fields that callers read back. The helpers shorten long paths, quote command words,
 * and phrase exit statuses and removal reasons. wasMissing reads the stored failures again to tell
 * whether the item had already gone before removal began.
 */
#include "engine/DeletionErrors.h"

#include "model/Localization.h"

#include <cerrno>
#include <csignal>

namespace vessa {

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Long failure lists are kept whole in the error; the sentence names the first few.
constexpr std::size_t namedFailures = 5;

// A path deep enough to fill a screen says no more than its two ends.
constexpr qsizetype longestShownPath = 300;

// Keeps the first and last half characters around an ellipsis. For a 1000-character path, half is
// 149, so the result is characters 0–148, the ellipsis, then characters 851–999: 299 in all.
QString shownPath(const QString& path)
{
    if (path.size() <= longestShownPath) return path;
    const qsizetype half = (longestShownPath - 1) / 2;
    qsizetype head = half;
    qsizetype tailStart = path.size() - half;
    // Never split a surrogate pair.
    if (head > 0 && path.at(head - 1).isHighSurrogate()) --head;
    if (tailStart < path.size() && path.at(tailStart).isLowSurrogate()) ++tailStart;
    return path.left(head) + QChar(0x2026) + path.mid(tailStart);
}

// The key is taken as Latin-1 text and the arguments fill the numbered placeholders in order.
// english is handed along as the English wording.
QString sentence(const char* key, const std::vector<FormatArgument>& arguments, const QString& english)
{
    return Localization::formatted(QString::fromLatin1(key), arguments, english);
}

}  // namespace

// SafeRemove's own refusal codes map to localized keys. Any other value, such as an errno, falls
// to SafeRemove::describe.
QString describeRemovalReason(int error)
{
    switch (error) {
        case SafeRemove::otherFileSystem: return Localization::text(QStringLiteral("deletion.reason.otherFileSystem"));
        case SafeRemove::nestedTooDeeply: return Localization::text(QStringLiteral("deletion.reason.nestedTooDeeply"));
        case SafeRemove::changedWhileRemoving:
            return Localization::text(QStringLiteral("deletion.reason.changedWhileRemoving"));
        case SafeRemove::invalidPath: return Localization::text(QStringLiteral("deletion.reason.invalidPath"));
        case SafeRemove::mountPoint: return Localization::text(QStringLiteral("deletion.reason.mountPoint"));
        case SafeRemove::notRegularFile: return Localization::text(QStringLiteral("deletion.reason.notRegularFile"));
        case SafeRemove::linkOnTheWay: return Localization::text(QStringLiteral("deletion.reason.linkOnTheWay"));
        default: return SafeRemove::describe(error);  // the system's own words
    }
}

QString describeCommand(const QStringList& command)
{
    QStringList words;
    for (const QString& word : command) {
        // A word stays bare unless it is empty or holds a space, tab, double quote or newline.
        const bool plain = !word.isEmpty() && !word.contains(QLatin1Char(' ')) && !word.contains(QLatin1Char('\t')) &&
                           !word.contains(QLatin1Char('"')) && !word.contains(QLatin1Char('\n'));
        // Inner quotes get a backslash before the word is wrapped. For example, a "b" becomes "a
        // \"b\"", and an empty word becomes "".
        words.append(plain ? word : quoted(QString(word).replace(QLatin1Char('"'), QLatin1String("\\\""))));
    }
    return words.join(QLatin1Char(' '));
}

QString describeExitStatus(int status)
{
    // -1 means the process was never started, as the simulator case documents.
    if (status == -1) return Localization::text(QStringLiteral("deletion.status.notStarted"));
    // Tested before the signal range, so 128 + SIGKILL gets the killed sentence rather than the
    // generic signal one.
    if (status == 128 + SIGKILL)
        return sentence("deletion.status.killed %lld", {qint64(status)}, QString::number(status));
    // Statuses 129 through 192 are read as 128 plus a signal number. 143 passes both 143 and
    // signal 15.
    if (status > 128 && status < 128 + 65)
        return sentence("deletion.status.signal %1$lld %2$lld", {qint64(status), qint64(status - 128)},
                        QString::number(status));
    return sentence("deletion.status.exited %lld", {qint64(status)}, QString::number(status));
}

// what() keeps the message as UTF-8 bytes, and message() decodes them back.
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
                                 sentence("deletion.simulator.failed %1$@ %2$@ %3$@ %4$@",
                                          {item, udid, describeCommand(command), describeExitStatus(exitCode)},
                                          quoted(item)));
    // The fields are set after construction because the constructor takes only case, item and
    // message.
    error.udid_ = udid;
    error.exitCode_ = exitCode;
    error.command_ = command;
    return error;
}

SimulatorDeletionError SimulatorDeletionError::invalidUDID(const QString& item, const QString& key)
{
    SimulatorDeletionError error(
        Case::invalidUDID, item,
        sentence("deletion.simulator.invalid %1$@ %2$@", {item, key}, quoted(item)));
    error.key_ = key;
    return error;
}

DockerDeletionError::DockerDeletionError(Case errorCase, const QString& item, const QString& message)
    : DeletionError(item, message), case_(errorCase)
{
}

// Unlike the simulator factory, command comes before exitCode here.
DockerDeletionError DockerDeletionError::deleteFailed(const QString& item, const QStringList& command, int exitCode)
{
    DockerDeletionError error(Case::deleteFailed, item,
                              sentence("deletion.docker.failed %1$@ %2$@ %3$@",
                                       {item, describeCommand(command), describeExitStatus(exitCode)}, quoted(item)));
    error.command_ = command;
    error.exitCode_ = exitCode;
    return error;
}

DockerDeletionError DockerDeletionError::dockerNotAvailable(const QString& item)
{
    return DockerDeletionError(
        Case::dockerNotAvailable, item,
        sentence("deletion.docker.unavailable %@", {item}, quoted(item)));
}

DockerDeletionError DockerDeletionError::unsupportedOfflineTarget(const QString& item)
{
    return DockerDeletionError(Case::unsupportedOfflineTarget, item,
                               sentence("deletion.docker.offline %@", {item}, quoted(item)));
}

DockerDeletionError DockerDeletionError::invalidTarget(const QString& item, const QString& key)
{
    DockerDeletionError error(
        Case::invalidTarget, item,
        sentence("deletion.docker.invalid %1$@ %2$@", {item, key}, quoted(item)));
    error.key_ = key;
    return error;
}

FileRemovalError::FileRemovalError(Case errorCase, const QString& item, const QString& path, const QString& message)
    : DeletionError(item, message), case_(errorCase), path_(path)
{
}

// The sentence shows a shortened path, while path_ and reason_ keep the full values.
FileRemovalError FileRemovalError::refused(const QString& item, const QString& path, const QString& reason)
{
    FileRemovalError error(
        Case::refused, item, path,
        sentence("deletion.file.refused %1$@ %2$@ %3$@", {item, shownPath(path), reason}, quoted(item)));
    error.reason_ = reason;
    return error;
}

namespace {

// The failures named one by one, the first few only; one at the path itself is said by its
// reason alone, as the sentence names the path already.
QString describeFailures(const QString& path, const std::vector<SafeRemove::Failure>& failures)
{
    QStringList parts;
    // At most namedFailures (5) are named, in the order given.
    for (std::size_t i = 0; i < failures.size() && i < namedFailures; ++i) {
        if (failures[i].path == path) {
            parts.append(describeRemovalReason(failures[i].error));
            continue;
        }
        parts.append(sentence("deletion.file.entry %1$@ %2$@",
                              {shownPath(failures[i].path), describeRemovalReason(failures[i].error)},
                              quoted(failures[i].path)));
    }
    // With 8 failures, five are named and the last part counts the other 3. Its English fallback
    // is empty.
    if (failures.size() > namedFailures)
        parts.append(sentence("deletion.file.more %lld", {qint64(failures.size() - namedFailures)}, QString()));
    return parts.join(QLatin1String("; "));
}

}  // namespace

FileRemovalError FileRemovalError::removalFailed(const QString& item, const QString& path,
                                                 std::vector<SafeRemove::Failure> failures, qint64 freedBytes,
                                                 std::optional<qint64> remainingBytes)
{
    // The message is built while failures is still intact, before it is moved into the error.
    const QString message =
        sentence("deletion.file.failed %1$@ %2$@ %3$@", {item, shownPath(path), describeFailures(path, failures)},
                 quoted(item));
    FileRemovalError error(Case::removalFailed, item, path, message);
    // reason_ is the first failure's reason, or empty when no failure was reported.
    error.reason_ = failures.empty() ? QString() : failures.front().reason;
    error.failures_ = std::move(failures);
    error.freedBytes_ = freedBytes;
    error.remainingBytes_ = remainingBytes;
    return error;
}

// Here path_ holds the Trash record, not the item, and remainingBytes stays unset.
FileRemovalError FileRemovalError::trashRecordLeft(const QString& item, const QString& record,
                                                   std::vector<SafeRemove::Failure> failures, qint64 freedBytes)
{
    const QString message =
        sentence("deletion.file.recordLeft %1$@ %2$@ %3$@",
                 {item, shownPath(record), describeFailures(record, failures)}, quoted(item));
    FileRemovalError error(Case::trashRecordLeft, item, record, message);
    error.reason_ = failures.empty() ? QString() : failures.front().reason;
    error.failures_ = std::move(failures);
    error.freedBytes_ = freedBytes;
    return error;
}

bool FileRemovalError::wasMissing() const
{
    // Only a removalFailed error whose single failure is ENOENT can count as missing.
    if (case_ != Case::removalFailed || failures_.size() != 1 || failures_.front().error != ENOENT) return false;
    const QString& missing = failures_.front().path;
    // The missing entry must be the item itself or a folder above it. With path_ "/a/b/c", a
    // missing "/a/b" matches. Against path_ "/a/bc", "/a/b" does not, since the check requires a
    // following slash.
    return missing == path_ || path_.startsWith(missing + QLatin1Char('/'));
}

}  // namespace vessa
