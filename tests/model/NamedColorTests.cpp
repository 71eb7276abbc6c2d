/*
 * Checks that the palette resource file holds exactly one entry for each named color listed here,
 * and that each entry has both a light and a dark value written as a seven-character string
 * beginning with '#'.
 */
#include "model/Localization.h"
#include "model/NamedColor.h"

#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vessa;

TEST(NamedColors, EveryNameHasALightAndADarkValueInThePalette)
{
    QFile file(Localization::resourcesDirectory() + "/colors.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Parsing with exceptions turned off turns malformed JSON into a discarded value instead of
    // throwing, so the object check that follows fails the test cleanly.
    const auto palette = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    ASSERT_TRUE(palette.is_object());
    const NamedColor all[] = {
        NamedColor::VessaInk,          NamedColor::VessaSlate,       NamedColor::VessaMuted,
        NamedColor::VessaMutedLight,   NamedColor::VessaAccentPink,  NamedColor::VessaAccentPurple,
        NamedColor::VessaAccentCyan,   NamedColor::VessaAccentGreen, NamedColor::VessaWarning,
        NamedColor::VessaDestructive,
    };
    // Comparing the counts, then finding each listed name, shows the file holds these names and no
    // others, provided the list itself repeats none.
    EXPECT_EQ(palette.size(), std::size(all));
    for (const NamedColor color : all) {
        const std::string name = namedColorName(color).toStdString();
        SCOPED_TRACE(name);
        ASSERT_TRUE(palette.contains(name));
        for (const char* appearance : {"light", "dark"}) {
            const auto& value = palette[name][appearance];
            ASSERT_TRUE(value.is_string());
            // Seven characters is '#' plus six more; what those six characters are is not checked.
            EXPECT_EQ(value.get<std::string>().size(), 7u);
            EXPECT_EQ(value.get<std::string>()[0], '#');
        }
    }
}
