#pragma once

#include <QString>
#include <QStringList>

namespace vessa {

// The places Vessa works on: the home folder and the folders where applications are
// installed. Read once at start-up by the application (or given by a test) and handed
// down; nothing below the application reads the environment for them.
struct HomePlaces {
    QString home;                    // absolute, cleaned, no trailing "/" (except "/" itself)
    QStringList applicationFolders;  // "/Applications", then home + "/Applications"

    // Places rooted at the given home folder; the system applications folder stays.
    static HomePlaces at(const QString& homeFolder);
    // Places of the running process ($HOME). Only the application and the tools call this.
    static HomePlaces fromEnvironment();

    friend bool operator==(const HomePlaces&, const HomePlaces&) = default;
};

}  // namespace vessa
