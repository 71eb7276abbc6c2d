#include "ui/settings/AboutSettingsPage.h"

#include "model/Localization.h"
#include "ui/components/Theme.h"
#include "ui/settings/AcknowledgementsDialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vessa {

namespace {

// Word wrap is switched on so that long localized texts, such as the disclaimer, break within the
// page's width instead of widening it.
QLabel* plainLabel(const QString& text, TextStyle style, Hierarchy level, QWidget* parent)
{
    auto* label = Theme::plainLabel(text, style, Theme::hierarchical(level), parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

AboutSettingsPage::AboutSettingsPage(const QString& version, const QString& contactEmail, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);

    auto* identity = new QVBoxLayout;
    identity->setContentsMargins(0, 8, 0, 8);
    identity->setSpacing(10);
    auto* name = plainLabel(Localization::text(QStringLiteral("app.name")), TextStyle::body, Hierarchy::primary, this);
    // The theme's bold large-title font is used, but setPixelSize then replaces its size with a
    // fixed 34 pixels, overriding the body style the label was created with.
    QFont nameFont = Theme::font(TextStyle::largeTitle, QFont::Bold);
    nameFont.setPixelSize(34);
    name->setFont(nameFont);
    name->setObjectName(QStringLiteral("appName"));
    identity->addWidget(name);
    // An empty version reaches the label as an em dash through versionString, so the line never
    // ends on a bare label.
    auto* versionLine = plainLabel(Localization::formatted(QStringLiteral("settings.about.version %@"),
                                                          {versionString(version)}, versionString(version)),
                                   TextStyle::body, Hierarchy::secondary, this);
    versionLine->setObjectName(QStringLiteral("versionLine"));
    identity->addWidget(versionLine);
    identity->addWidget(
        plainLabel(Localization::text(QStringLiteral("settings.about.copyright")), TextStyle::body, Hierarchy::secondary, this));
    identity->addWidget(
        plainLabel(Localization::text(QStringLiteral("settings.about.disclaimer")), TextStyle::caption, Hierarchy::secondary, this));
    layout->addLayout(identity);

    // Without a real address there is nothing to show: no header, no placeholder.
    if (const QString link = contactLink(contactEmail); !link.isEmpty()) {
        auto* contact = new QGroupBox(Localization::text(QStringLiteral("settings.about.contact")), this);
        contact->setObjectName(QStringLiteral("contactSection"));
        auto* contactLayout = new QVBoxLayout(contact);
        auto* mail = new QLabel(contact);
        mail->setTextFormat(Qt::RichText);
        // Both the link and the shown address are HTML-escaped, because the label renders rich
        // text and a raw address would be read as markup.
        mail->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(link.toHtmlEscaped(), contactEmail.toHtmlEscaped()));
        // A click hands the mailto link to the system's default handler rather than emitting a
        // signal.
        mail->setOpenExternalLinks(true);
        contactLayout->addWidget(mail);
        layout->addWidget(contact);
    }

    auto* acknowledgements =
        new QPushButton(Localization::text(QStringLiteral("settings.about.acknowledgements")) + QStringLiteral("  ›"), this);
    acknowledgements->setObjectName(QStringLiteral("acknowledgementsButton"));
    acknowledgements->setFlat(true);
    connect(acknowledgements, &QPushButton::clicked, this, &AboutSettingsPage::showAcknowledgements);
    // Left alignment keeps the flat button at its own width instead of stretching across the page.
    layout->addWidget(acknowledgements, 0, Qt::AlignLeft);
    layout->addStretch(1);
}

QString AboutSettingsPage::versionString(const QString& version)
{
    return version.isEmpty() ? QStringLiteral("\u2014") : version;
}

QString AboutSettingsPage::contactLink(const QString& contactEmail)
{
    const QString address = contactEmail.trimmed();
    // One plain address: no spaces, no second "@", no query smuggled into the link.
    if (address.isEmpty() || address.count(QLatin1Char('@')) != 1 || address.startsWith(QLatin1Char('@')) ||
        address.endsWith(QLatin1Char('@')) || address.contains(QLatin1Char(' ')) || address.contains(QLatin1Char('?'))) {
        return {};
    }
    // StrictMode makes QUrl reject malformed input rather than correct it, so any remaining
    // invalid character gives an empty result instead of a repaired link.
    const QUrl url(QStringLiteral("mailto:") + address, QUrl::StrictMode);
    return url.isValid() ? url.toString() : QString();
}

void AboutSettingsPage::showAcknowledgements()
{
    auto* dialog = new AcknowledgementsDialog(this);
    // Each press builds a new dialog, and WA_DeleteOnClose frees it when closed; open() shows it
    // modal to this page and returns immediately.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

}  // namespace vessa
