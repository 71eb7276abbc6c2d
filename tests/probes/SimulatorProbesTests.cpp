/*
 * Runs the simulator probes against a fake command runner and a recording size calculator inside a
 * temporary home. SimctlList::decode is checked on its own for strict JSON typing. SimulatorProbe
 * turns the device listing into one directory item per device folder, using the parent of an
 * absolute dataPath in place of the default Devices folder. SimulatorRuntimeProbe lists the
 * runtime bundles on disk and drops those the runtime listing names. Each Fixture shares one
 * runner and one calculator between the tool, the context and the assertions, so answers set
 * before a run are what the probe sees, and its calls can be read back afterwards.
 */
#include "probes/SimulatorProbes.h"

#include "model/LocalizedStrings.h"
#include "probes/ProbeTestSupport.h"
#include "support/FakeCommandRunner.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace vessa;
using namespace vessa::test;

namespace {

const QString xcrun = QStringLiteral("/usr/bin/xcrun");
// Answers are registered under this program and these exact argument lists; with no answer
// registered, the call behaves as one that could not start, as the "cannot start" case shows.
const QStringList listDevices{"simctl", "list", "devices", "-j"};
const QStringList listRuntimes{"simctl", "list", "runtimes", "-j"};

// udidA is upper case and udidB is lower case, and isCanonicalUuid accepts both.
const QString udidA = QStringLiteral("8F14E45F-CEEA-467F-A8B5-0B2E1C3D4A5F");
const QString udidB = QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427");
const QString udidC = QStringLiteral("00000000-0000-0000-0000-00000000000C");

// A new Fixture per test or case gives an empty home; the calculator returns the sizes set on it
// and records every request.
struct Fixture {
    TempHome home;
    std::shared_ptr<PathSizeCalculator> sizes = std::make_shared<PathSizeCalculator>();
    std::shared_ptr<FakeCommandRunner> runner = std::make_shared<FakeCommandRunner>();

    // A new SimulatorTool on each call, but each one holds the same runner, so answers given to
    // the runner reach the probe.
    SimulatorTool tool() const { return SimulatorTool{xcrun, runner}; }
    ProbeContext context() const { return probeContext(home.path(), sizes); }
    // Default folder of a device. The malformed-udid cases also use it, only to build a path on
    // which to seed a size.
    QString devices(const QString& udid) const { return home.at("Library/Developer/CoreSimulator/Devices/" + udid); }
    // With onlyUnavailable true, only devices whose isAvailable is false are kept, as the last
    // check of OffersEachDeviceFolderKeyedByItsUdid shows.
    ProbeResult simulators(bool onlyUnavailable) const
    {
        return SimulatorProbe(testMetadata("xcode.simulators.all"), onlyUnavailable, tool()).run(context());
    }
    ProbeResult runtimes() const
    {
        return SimulatorRuntimeProbe(testMetadata("xcode.simulator.runtime"), tool()).run(context());
    }
};

// available is spliced in raw, so passing "\"true\"" yields a JSON string rather than a boolean.
// extra is appended inside the object and must bring its own leading comma.
QString device(const QString& udid, const QString& available, const QString& extra = {})
{
    return QStringLiteral(R"({"udid":"%1","name":"iPhone 15","isAvailable":%2,"state":"Shutdown"%3})")
        .arg(udid, available, extra);
}

}  // namespace

TEST(SimctlList, DecodesStrictly)
{
    struct Case {
        const char* label;
        QString json;
        bool decodes;
    };
    // One entry of the wrong type rejects the whole listing rather than being skipped. A null
    // dataPath is accepted, but a numeric one is not.
    const Case cases[] = {
        {"well formed", R"({"devices":{"r1":[)" + device(udidA, "true") + "]}}", true},
        {"empty devices", R"({"devices":{}})", true},
        {"null data path", R"({"devices":{"r1":[)" + device(udidA, "true", R"(,"dataPath":null)") + "]}}", true},
        {"availability as text", R"({"devices":{"r1":[)" + device(udidA, "\"true\"") + "]}}", false},
        {"availability as number", R"({"devices":{"r1":[)" + device(udidA, "1") + "]}}", false},
        {"missing name", R"({"devices":{"r1":[{"udid":"x","isAvailable":true}]}})", false},
        {"data path as number", R"({"devices":{"r1":[)" + device(udidA, "true", R"(,"dataPath":7)") + "]}}", false},
        {"devices as array", R"({"devices":[]})", false},
        {"runtime not an array", R"({"devices":{"r1":{}}})", false},
        {"no devices key", R"({"runtimes":[]})", false},
        {"trailing garbage", R"({"devices":{}} x)", false},
        {"empty output", "", false},
        {"not json", "xcrun: error: unable to find utility \"simctl\"", false},
        {"top-level array", "[]", false},
    };
    for (const Case& c : cases) {
        // All cases share one EXPECT, so the trace names the failing case.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SimctlList::decode(c.json).has_value(), c.decodes);
    }
}

TEST(SimulatorProbe, OffersEachDeviceFolderKeyedByItsUdid)
{
    Fixture f;
    f.sizes->set(f.devices(udidA), 300);
    f.sizes->set(f.home.at("custom/" + udidB), 200);
    // udidC still gets a size request, but a size of 0 keeps it from being offered.
    f.sizes->set(f.devices(udidC), 0);  // gone: measures nothing
    // Two runtime keys: udidA (unavailable) and udidB (available, absolute dataPath) under one
    // key, and udidC (unavailable, relative dataPath) under the other.
    const QString json = R"({"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-17-0":[)" + device(udidA, "false") +
                         "," +
                         device(udidB, "true", R"(,"dataPath":")" + f.home.at("custom/" + udidB + "/data") + "\"") +
                         R"(],"com.apple.CoreSimulator.SimRuntime.iOS-16-4":[)" +
                         // A data path that is not absolute says nothing of where the device lies.
                         device(udidC, "false", R"(,"dataPath":"relative/data")") + "]}}";
    f.runner->answer(xcrun, listDevices, {0, json});

    const ProbeResult all = f.simulators(false);
    EXPECT_TRUE(all.errors.empty());
    // udidB's item is custom/<udid>, the parent of its dataPath. udidC is missing because its
    // folder measures 0 bytes.
    EXPECT_EQ(itemPaths(all),
              (std::vector<std::string>{f.devices(udidA).toStdString(), f.home.at("custom/" + udidB).toStdString()}));
    const ScannableItem& first = all.group->items.front();
    EXPECT_EQ(first.name, udidA);
    // Devices are keyed simulator:<udid>, not by URL as the folder probes' items are.
    EXPECT_EQ(first.enrichmentKey.rawValue, "simulator:" + udidA);
    EXPECT_TRUE(first.isDirectory);
    for (const auto& call : f.sizes->calls()) EXPECT_TRUE(call.preferDiskUsage);
    // Each device folder is measured once with preferDiskUsage set and the other flag false, udidC
    // included, in listing order.
    const std::vector<PathSizeCalculator::Call> measured{
        {f.devices(udidA), true, false}, {f.home.at("custom/" + udidB), true, false}, {f.devices(udidC), true, false}};
    EXPECT_EQ(f.sizes->calls(), measured);

    // Only devices the tool marks unavailable.
    EXPECT_EQ(itemPaths(f.simulators(true)), (std::vector<std::string>{f.devices(udidA).toStdString()}));
}

TEST(SimulatorProbe, DevicesWithoutAProperUdidGiveNoItem)
{
    struct Case {
        const char* label;
        QString udid;
    };
    const Case cases[] = {
        {"empty", ""},
        {"braced", "{" + udidA + "}"},
        {"no dashes", "8F14E45FCEEA467FA8B50B2E1C3D4A5F"},
        {"path characters", "../../Library"},
        {"not hexadecimal", "8F14E45F-CEEA-467F-A8B5-0B2E1C3D4A5G"},
        {"too long", udidA + "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        // Seeding both this path and the Devices folder itself means a missing item can only come
        // from the udid being rejected. Without the second seed, "empty" would resolve to the
        // Devices folder and could be offered.
        f.sizes->set(f.devices(c.udid), 100);
        f.sizes->set(f.home.at("Library/Developer/CoreSimulator/Devices"), 100);
        QString udid = c.udid;
        f.runner->answer(xcrun, listDevices,
                         {0, R"({"devices":{"r":[)" + device(udid.replace('"', "\\\""), "false") + "]}}"});
        // A rejected device is dropped silently: no item and no error.
        EXPECT_EQ(f.simulators(false), ProbeResult::empty());
        EXPECT_FALSE(SimulatorProbe::isCanonicalUuid(c.udid));
    }
    EXPECT_TRUE(SimulatorProbe::isCanonicalUuid(udidA));
    EXPECT_TRUE(SimulatorProbe::isCanonicalUuid(udidB));
}

TEST(SimulatorProbe, ToolFailuresGiveOneMessage)
{
    struct Case {
        const char* label;
        std::optional<CommandResult> answer;
        const char* key;
    };
    // A nonzero exit counts as unavailable even when its output would decode. A zero exit with
    // output that fails decoding, including a single wrongly typed field, is invalid JSON.
    const Case cases[] = {
        {"cannot start", std::nullopt, "error.simctl.unavailable"},
        {"exit status 72", CommandResult{72, R"({"devices":{}})"}, "error.simctl.unavailable"},
        {"garbage", CommandResult{0, "Usage: simctl [--set <path>]"}, "error.simctl.invalidJSON"},
        {"empty output", CommandResult{0, ""}, "error.simctl.invalidJSON"},
        {"wrong type", CommandResult{0, R"({"devices":{"r":[)" + device(udidA, "\"false\"") + "]}}"},
         "error.simctl.invalidJSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        f.sizes->set(f.devices(udidA), 100);
        // With no answer registered, the runner reports that the command could not start.
        if (c.answer) f.runner->answer(xcrun, listDevices, *c.answer);
        const ProbeResult result = f.simulators(false);
        EXPECT_FALSE(result.group.has_value());
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors.front(), LocalizedStrings::text(c.key));
        // Guards that the key exists in the catalog, since a missing text would come back as the
        // key itself.
        EXPECT_NE(result.errors.front(), QString::fromLatin1(c.key)) << "the catalog has no text for it";
    }
    Fixture f;
    // A well-formed listing with no devices is not an error: the result is simply empty.
    f.runner->answer(xcrun, listDevices, {0, R"({"devices":{}})"});
    EXPECT_EQ(f.simulators(false), ProbeResult::empty());
}

TEST(SimulatorRuntimeProbe, OffersBundlesTheToolDoesNotKnow)
{
    Fixture f;
    const QString root = "Library/Developer/CoreSimulator/Profiles/Runtimes/";
    f.sizes->set(f.home.makeFolder(root + "iOS 17.0.simruntime"), 500);
    f.sizes->set(f.home.makeFolder(root + "iOS 16.4.simruntime"), 400);
    f.sizes->set(f.home.makeFolder(root + "watchOS 10.simruntime"), 0);
    // A file in the Runtimes folder; the probe does not offer it.
    f.sizes->set(f.home.makeFile(root + ".DS_Store", 1), 10);
    // The listed bundlePath ends in a slash, so the probe must normalize it before matching. The
    // entry without bundlePath is ignored rather than failing the listing.
    f.runner->answer(xcrun, listRuntimes,
                     {0, R"({"runtimes":[{"bundlePath":")" + f.home.at(root + "iOS 17.0.simruntime/") +
                             R"(","name":"iOS 17.0"},{"name":"no path"}]})"});

    const ProbeResult result = f.runtimes();
    EXPECT_TRUE(result.errors.empty());
    // Only iOS 16.4 remains: 17.0 is known to the tool, watchOS measures 0, and .DS_Store is not
    // offered.
    EXPECT_EQ(itemPaths(result), (std::vector<std::string>{f.home.at(root + "iOS 16.4.simruntime").toStdString()}));
    // Runtime bundles are keyed by URL, unlike devices.
    EXPECT_EQ(result.group->items.front().enrichmentKey.rawValue, "url:" + f.home.at(root + "iOS 16.4.simruntime"));
}

TEST(SimulatorRuntimeProbe, WithoutTheToolEveryBundleIsOffered)
{
    // No start, a nonzero exit, garbage, and runtimes as an object rather than an array: each of
    // these falls back to offering every bundle, with no error.
    const std::optional<CommandResult> answers[] = {std::nullopt, CommandResult{1, ""}, CommandResult{0, "garbage"},
                                                    CommandResult{0, R"({"runtimes":{}})"}};
    for (const auto& answer : answers) {
        Fixture f;
        const QString root = "Library/Developer/CoreSimulator/Profiles/Runtimes/";
        f.sizes->set(f.home.makeFolder(root + "iOS 17.0.simruntime"), 500);
        f.sizes->set(f.home.makeFolder(root + "iOS 16.4.simruntime"), 400);
        if (answer) f.runner->answer(xcrun, listRuntimes, *answer);
        const ProbeResult result = f.runtimes();
        EXPECT_TRUE(result.errors.empty());
        EXPECT_EQ(itemPaths(result).size(), 2u);
    }
    Fixture f;
    // With no Runtimes folder, the probe returns empty without ever running the tool.
    EXPECT_EQ(f.runtimes(), ProbeResult::empty());
    EXPECT_TRUE(f.runner->calls().empty());
}
