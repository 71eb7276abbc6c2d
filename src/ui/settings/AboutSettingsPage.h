#pragma once

#include <QWidget>

namespace vessa {

// The application's name, version, copyright and disclaimer, the contact address when one is
// configured, and the way to the acknowledgements.
class AboutSettingsPage : public QWidget {
    Q_OBJECT
public:
    // version: the application's version, or empty; contactEmail: empty when none is set.
    AboutSettingsPage(const QString& version, const QString& contactEmail, QWidget* parent = nullptr);

    // The version, or an em dash alone when there is none.
    static QString versionString(const QString& version);
    // The mailto link for an address, or an empty URL when no address or no valid one is given.
    static QString contactLink(const QString& contactEmail);

    void showAcknowledgements();
};

}  // namespace vessa
