#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace vessa {

// Which folder is the user's home, decided once at start-up. Vessa scans and deletes only
// inside it, so a home that would put the whole system in reach ("/") is refused rather than
// taken, and so is one that is no folder at all.
namespace HomeFolder {

enum class Refusal {
    none,
    rootFolder,   // HOME (or the account's entry) names "/"
    notAFolder,   // relative, missing, or not a directory
    unknown,      // HOME unset or empty, and no home in the password database
};

struct Resolution {
    QString path;  // cleaned; empty when unknown
    Refusal refusal = Refusal::none;
    bool fromPasswordDatabase = false;  // HOME was unset or empty
    friend bool operator==(const Resolution&, const Resolution&) = default;
};

// HOME as given (nothing when unset); the account's home from the password database is asked
// only when HOME is unset or empty.
Resolution resolve(const std::optional<QByteArray>& homeVariable,
                   const std::function<std::optional<QByteArray>()>& passwordDatabaseHome,
                   const std::function<bool(const QString&)>& isFolder);

// The running process's home: $HOME, else getpwuid_r of the real user.
Resolution ofThisProcess();

// The home folder of the real user in the password database, or nothing.
std::optional<QByteArray> passwordDatabaseHome();

}  // namespace HomeFolder
}  // namespace vessa
