#pragma once

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <map>

namespace vessa {

// Entries that folder listings left out because their names are not valid text (they could
// not be shown, so they cannot be confirmed or deleted), counted by the folder that holds
// them: probes that list the same folder count its entries once between them.
struct SkippedNames {
    std::map<QString, qint64> byFolder;

    // The larger count of a folder stays: two listings of it left out the same entries.
    void add(const QString& folder, qint64 count)
    {
        if (count <= 0) return;
        qint64& kept = byFolder[folder];
        kept = std::max(kept, count);
    }
    void add(const SkippedNames& other)
    {
        for (const auto& [folder, count] : other.byFolder) add(folder, count);
    }
    qint64 total() const
    {
        qint64 sum = 0;
        for (const auto& entry : byFolder) sum += entry.second;
        return sum;
    }

    friend bool operator==(const SkippedNames&, const SkippedNames&) = default;
};

}  // namespace vessa
