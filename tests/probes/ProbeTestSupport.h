/*
 * Shared helpers for probe tests. A fake size calculator answers from a table of paths and logs
 * every request. probeContext wraps that calculator in a probe context, and small converters turn
 * results and string lists into standard strings so gtest prints failures readably. Tests fill the
 * table with set before a run, pass the calculator through probeContext, and read calls afterwards
 * to see which paths were measured and in which way. One mutex guards both the table and the log,
 * so probes that size from several threads can share the calculator.
 */
#pragma once

#include "model/CleanupSection.h"
#include "platform/SharedWalks.h"
#include "probes/ScanProbe.h"

#include <QFile>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vessa::test {

// Sizes from a table keyed by path (0 for anything else); records every measurement.
class PathSizeCalculator final : public SizeCalculating {
public:
    // One logged request. The defaulted equality lets whole call records be compared as values.
    struct Call {
        QString url;
        bool preferDiskUsage = false;
        // True only for requests that came through linkAwareSize; preferDiskUsage is then always
        // false.
        bool linkAware = false;
        friend bool operator==(const Call&, const Call&) = default;
    };

    explicit PathSizeCalculator(std::map<QString, qint64> sizes = {}) : sizes_(std::move(sizes)) {}

    void set(const QString& url, qint64 bytes)
    {
        std::lock_guard lock(mutex_);
        sizes_[url] = bytes;
    }
    // The stop token is ignored, so cancellation can only be seen in tests as an empty call log.
    qint64 size(const FileUrl& url, bool preferDiskUsage, std::stop_token = {}) const override
    {
        return record({url, preferDiskUsage, false});
    }
    qint64 linkAwareSize(const FileUrl& url, std::stop_token = {}) const override { return record({url, false, true}); }

    std::vector<Call> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    // The call is appended before the lookup, so a path missing from the table is still logged and
    // answers 0.
    qint64 record(const Call& call) const
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        const auto found = sizes_.find(call.url);
        return found == sizes_.end() ? 0 : found->second;
    }

    // Mutable so the const overrides can lock and append to the log.
    mutable std::mutex mutex_;
    std::map<QString, qint64> sizes_;
    mutable std::vector<Call> calls_;
};

inline ProbeContext probeContext(const QString& home, std::shared_ptr<const SizeCalculating> size)
{
    ProbeContext context;
    context.home = home;
    // A fixed time makes any use of now repeatable between runs.
    context.now = QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC);
    context.size = std::move(size);
    return context;
}

// Whether a probe told the walks that it will measure the folder at path.
inline bool expectsToMeasure(const SharedWalks& walks, const QString& path)
{
    // Splits at the last slash into parent and leaf, each encoded as a file-system name. For
    // "/h/rust/target" this asks expected("/h/rust", "target").
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return walks.expected(QFile::encodeName(path.left(slash)).toStdString(),
                          QFile::encodeName(path.mid(slash + 1)).toStdString());
}

// Fixed icon, section and provider, so tests vary only the id and the safety.
inline GroupMetadata testMetadata(const QString& id, Safety safety = Safety::revisar)
{
    return GroupMetadata{id,
                         QStringLiteral("shippingbox"),
                         CleanupSection::development(),
                         CleanupProviderID{QStringLiteral("test")},
                         RelevancePolicy::standard,
                         QString(),
                         safety};
}

// Paths as standard strings, so that failures print readably.
inline std::vector<std::string> itemPaths(const ProbeResult& result)
{
    std::vector<std::string> paths;
    // A result without a group gives an empty list, which equals an empty expectation.
    if (result.group) {
        for (const ScannableItem& item : result.group->items) paths.push_back(item.url.toStdString());
    }
    return paths;
}

inline std::vector<std::string> strings(const QStringList& list)
{
    std::vector<std::string> result;
    for (const QString& text : list) result.push_back(text.toStdString());
    return result;
}

}  // namespace vessa::test
