#pragma once

#include <QString>

#include <vector>

namespace vessa {

// An outside component the application ships with, and the licence it is used under.
struct ThirdPartyAcknowledgement {
    QString name;
    QString copyright;
    QString licenseName;
    QString licenseFile;  // under resources/licenses/

    // The full licence text as shipped; empty when the file cannot be read.
    QString licenseBody() const;

    // The components linked into the application, in the order shown; built once.
    static const std::vector<ThirdPartyAcknowledgement>& all();
};

}  // namespace vessa
