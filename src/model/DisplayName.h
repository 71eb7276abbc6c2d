#pragma once

#include "model/CleanupGroup.h"

#include <QSet>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace vessa {
class Locations;
}

// Names the user reads for raw file names. "Character" here always means a user-perceived
// character (an extended grapheme cluster), never a byte or a UTF-16 unit.
namespace vessa::DisplayName {

// The seven build-output folder names; membership is exact and case-sensitive.
const QSet<QString>& artifactFolderNames();

// "1.2.3", "V2.0", "2024", "1." are versions; "vv1", "v", "1.2a" are not.
bool isVersionLike(QStringView word);

// Underscores and dashes become spaces; words from the first version-like one on are dropped,
// except that a name starting with a version keeps that first word. May be empty.
QString humanizedName(const QString& name);

// A UUID, a mostly hexadecimal name of 24 characters or more, or an "@" name with at least
// 20 hexadecimal characters.
bool looksLikeOpaqueIdentifier(const QString& name);

// No space, and three or more non-empty "."-separated pieces.
bool isReverseDNS(const QString& name);

// Whether a name belongs to a folder or to a file: only folders carry bundle and cache
// identifiers, while a file's dots separate its extensions ("backup.tar.gz").
enum class NameKind { folder, file };
NameKind kindOf(const ScannableItem& item);

// Trimmed; a disk image loses its extension and version; a reverse-DNS folder name shrinks to
// its last piece with its first character upper-cased. A file keeps its name.
QString cleanedName(const QString& name, NameKind kind);

// A build-output folder is named after its project folder; anything else is cleaned.
QString artifactAwareName(const QString& name, const FileUrl& parentURL, NameKind kind);

// The name an item row shows: the probe's label, then an enriched name where it fits, then
// the artifact-aware or cleaned name.
QString displayTitle(const ScannableItem& item, const std::optional<QString>& enrichedName);

// A folder whose entries a location label names by it: its path and how the label shows it.
struct LabelledFolder {
    QString path;   // absolute, cleaned
    QString shown;  // "~/.cache" for a folder under the home folder
    friend bool operator==(const LabelledFolder&, const LabelledFolder&) = default;
};

// Where a home keeps what the labels name.
struct LabelPlaces {
    QString home;
    // The folders where Linux keeps caches and application data: the places the environment
    // chose and the standard ones under home, each once, the innermost first.
    std::vector<LabelledFolder> folders;
    friend bool operator==(const LabelPlaces&, const LabelPlaces&) = default;
};
LabelPlaces labelPlaces(const Locations& locations);

// A short, literal location label for cache items ("~/.npm"), or nothing. An entry of one of
// the labelled folders, at any depth, is named as one of the Mac's caches folder is: the
// folder, then the entry's own last component ("~/.cache/IntelliJIdea2024.1").
std::optional<QString> cacheLocationLabel(const FileUrl& url, const LabelPlaces& places = {});

// The last count components of path ("b/c" of "/a/b/c" for 2): from "~" once they reach the
// home folder, the whole path once there are no more.
QString pathEnd(const QString& path, qsizetype count, const QString& home = {});

}  // namespace vessa::DisplayName
