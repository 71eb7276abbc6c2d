/*
 * Tests reading a bundle identifier from Info.plist bytes and collecting the identifiers of app
 * bundles found in application folders. The plists are written with libplist in XML or binary
 * form, so the reader is checked against real encodings of both. The folder tests lay bundles out
 * in temporary directories and compare the exact set of identifiers returned.
 */
#include "engine/ScanEngine.h"
#include "platform/services/BundleInfo.h"
#include "support/TempHome.h"

#include <QDir>
#include <gtest/gtest.h>
#include <plist/plist.h>

using namespace vessa;

namespace {

enum class Format { xml, binary };

// An Info.plist written by libplist itself, with one string entry per pair.
QByteArray infoPlist(Format format, const std::vector<std::pair<const char*, const char*>>& strings)
{
    plist_t root = plist_new_dict();
    for (const auto& [key, value] : strings) plist_dict_set_item(root, key, plist_new_string(value));
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::xml) {
        plist_to_xml(root, &bytes, &length);
    } else {
        plist_to_bin(root, &bytes, &length);
    }
    // Copies the serialized bytes before freeing them with the free function that matches the
    // format used.
    QByteArray result(bytes, static_cast<qsizetype>(length));
    if (format == Format::xml) {
        plist_to_xml_free(bytes);
    } else {
        plist_to_bin_free(bytes);
    }
    plist_free(root);
    return result;
}

// Builds a binary plist whose CFBundleIdentifier holds the given node, so tests can give it a
// value of another type; the dictionary takes ownership of the node and frees it with root.
QByteArray withIdentifierOfType(plist_t value)
{
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "CFBundleIdentifier", value);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    QByteArray result(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);
    plist_free(root);
    return result;
}

}  // namespace

TEST(BundleInfo, ReadsTheIdentifierFromXmlAndBinaryPlists)
{
    for (const Format format : {Format::xml, Format::binary}) {
        SCOPED_TRACE(format == Format::xml ? "xml" : "binary");
        const QByteArray plist =
            infoPlist(format, {{"CFBundleName", "Editor"}, {"CFBundleIdentifier", "com.example.editor-ç"}});
        // Binary plists begin with the "bplist" header, and XML ones do not, which shows that both
        // encodings are exercised.
        EXPECT_EQ(plist.startsWith("bplist"), format == Format::binary);
        // The non-ASCII identifier must come back unchanged from both formats, and a key that is
        // absent gives nullopt.
        EXPECT_EQ(BundleInfo::stringValue(plist, "CFBundleIdentifier"), QString("com.example.editor-ç"));
        EXPECT_EQ(BundleInfo::stringValue(plist, "CFBundleVersion"), std::nullopt);
    }
}

// Each input must give nullopt: empty bytes, text that is not a plist, a damaged binary header,
// XML cut short, an integer or boolean identifier, an empty string, or a dictionary without the
// key.
TEST(BundleInfo, AnythingButANonEmptyStringIsNoIdentifier)
{
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("not a plist at all"),
        QByteArray("bplist00\xff\xff\xff", 11),                                           // damaged binary header
        QByteArray("<?xml version=\"1.0\"?><plist><dict><key>CFBundleIdentifier</key>"),  // cut short
        withIdentifierOfType(plist_new_uint(7)),
        withIdentifierOfType(plist_new_bool(1)),
        withIdentifierOfType(plist_new_string("")),
        infoPlist(Format::xml, {}),
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_EQ(BundleInfo::stringValue(bytes, "CFBundleIdentifier"), std::nullopt);
    }
}

// Only a top-level folder ending in ".app" that holds Contents/Info.plist with a non-empty
// identifier counts; every other layout below is skipped, and a folder that does not exist adds
// nothing.
TEST(InstalledBundleIDs, CollectsAppBundlesOfEveryApplicationFolder)
{
    test::TempHome system;
    test::TempHome user;
    system.makeFile("Editor.app/Contents/Info.plist",
                    infoPlist(Format::xml, {{"CFBundleIdentifier", "com.example.editor"}}));
    user.makeFile("My Tool.app/Contents/Info.plist",
                  infoPlist(Format::binary, {{"CFBundleIdentifier", "com.example.tool"}}));
    // Not counted: hidden, wrong or differently cased extension, no Info.plist, plist at the
    // wrong place, no identifier, nested one level down, a plain file named like a bundle.
    system.makeFile(".Hidden.app/Contents/Info.plist", infoPlist(Format::xml, {{"CFBundleIdentifier", "hidden"}}));
    system.makeFile("Upper.APP/Contents/Info.plist", infoPlist(Format::xml, {{"CFBundleIdentifier", "upper"}}));
    system.makeFile("Plugin.bundle/Contents/Info.plist", infoPlist(Format::xml, {{"CFBundleIdentifier", "plugin"}}));
    system.makeFolder("Empty.app/Contents");
    system.makeFile("Flat.app/Info.plist", infoPlist(Format::xml, {{"CFBundleIdentifier", "flat"}}));
    system.makeFile("Nameless.app/Contents/Info.plist", infoPlist(Format::binary, {{"CFBundleName", "Nameless"}}));
    system.makeFile("Utilities/Inner.app/Contents/Info.plist",
                    infoPlist(Format::xml, {{"CFBundleIdentifier", "inner"}}));
    system.makeFile("File.app", QByteArray("x"));

    EXPECT_EQ(ScanEngine::installedBundleIDs({system.path(), user.path(), user.at("missing")}),
              (QSet<QString>{"com.example.editor", "com.example.tool"}));
}

// The engine reads the application folders listed in the HomePlaces it was built with.
TEST(InstalledBundleIDs, TheEngineReadsTheApplicationFoldersOfItsPlaces)
{
    test::TempHome apps;
    apps.makeFile("Tool.app/Contents/Info.plist", infoPlist(Format::xml, {{"CFBundleIdentifier", "com.example.tool"}}));
    const ScanEngine engine({}, nullptr, SignificanceEngine(), 1, std::nullopt, QSet<QString>{},
                            HomePlaces{"/h", {apps.path()}});
    EXPECT_EQ(engine.installedBundleIDs(), QSet<QString>{"com.example.tool"});
}
