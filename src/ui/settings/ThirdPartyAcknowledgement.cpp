/*
 * Reads a shipped licence text from the resources' licenses folder and holds the fixed list of
 * bundled components, each naming its licence file there.
 */
#include "ui/settings/ThirdPartyAcknowledgement.h"

#include "model/Localization.h"

#include <QFile>

namespace vessa {

QString ThirdPartyAcknowledgement::licenseBody() const
{
    // The path is the resources directory, then "/licenses/", then licenseFile; a file that fails
    // to open gives an empty string.
    QFile file(Localization::resourcesDirectory() + QStringLiteral("/licenses/") + licenseFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The largest text shipped is about 60 KB; anything far beyond is not one of ours.
    return QString::fromUtf8(file.read(1 << 20));
}

// The list is a function-local static, built on the first call and kept for the life of the
// process, so the returned reference stays valid.
const std::vector<ThirdPartyAcknowledgement>& ThirdPartyAcknowledgement::all()
{
    // Test-only libraries are not shipped and so not listed.
    static const std::vector<ThirdPartyAcknowledgement> list = {
        {QStringLiteral("Qt 6"), QStringLiteral("Copyright (C) 2016-2022 The Qt Company Ltd. and other contributors"),
         QStringLiteral("LGPL-3.0 or GPL-2.0"), QStringLiteral("qt6.txt")},
        {QStringLiteral("JSON for Modern C++ (nlohmann/json)"), QStringLiteral("Copyright (c) 2013-2022 Niels Lohmann"),
         QStringLiteral("MIT"), QStringLiteral("nlohmann-json.txt")},
        {QStringLiteral("libplist"),
         QStringLiteral("Copyright (C) 2008 Zach C., Jonathan Beck; (c) 2011 Nikias Bassen, Joshua Hill"),
         QStringLiteral("LGPL-2.1+"), QStringLiteral("libplist.txt")},
        {QStringLiteral("ICU"), QStringLiteral("Copyright © 1991-2022 Unicode, Inc."), QStringLiteral("MIT"),
         QStringLiteral("icu.txt")},
        {QStringLiteral("Material Icons"),
         QStringLiteral("Copyright 2014-2020 Material Design Authors; 2019-2022 Jossef Harush"),
         QStringLiteral("Apache-2.0"), QStringLiteral("material-icons.txt")},
    };
    return list;
}

}  // namespace vessa
