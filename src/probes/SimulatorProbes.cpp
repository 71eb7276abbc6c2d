/*
 * Finds simulator devices and runtime folders to offer for removal by running simctl through the
 * tool's xcrun and sizing what it names. The JSON decoders are strict: one entry of the wrong
 * shape rejects the whole list, so SimulatorProbe reports invalid JSON rather than sizing part of
 * a list. SimulatorRuntimeProbe works from the disk instead: it lists the runtime folder and
 * offers every child that simctl does not name. A failed or undecodable runtime list therefore
 * leaves every child offered.
 */
#include "probes/SimulatorProbes.h"

#include "model/LocalizedStrings.h"
#include "model/Paths.h"
#include "platform/FolderListing.h"
#include "probes/ParallelSizing.h"
#include "probes/SystemCommandRunner.h"

#include <QSet>

#include <nlohmann/json.hpp>

namespace vessa {

namespace {

using Json = nlohmann::ordered_json;

std::optional<Json> parse(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // With no callback and exceptions disallowed, malformed text yields a discarded value instead
    // of throwing, which matters because run() must never throw.
    Json document = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (document.is_discarded()) return std::nullopt;
    return document;
}

QString stringOf(const Json& value)
{
    // Callers check is_string first, since get<std::string> throws on any other type.
    return QString::fromStdString(value.get<std::string>());
}

// A required string member; nothing when it is missing or of another type.
std::optional<QString> requiredString(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return stringOf(*found);
}

// An optional string member: absent or null is none; another type fails the document.
bool optionalString(const Json& object, const char* key, std::optional<QString>& value)
{
    const auto found = object.find(key);
    // Null counts as absent, so the value is left as it was: none in a freshly made device.
    if (found == object.end() || found->is_null()) return true;
    if (!found->is_string()) return false;
    value = stringOf(*found);
    return true;
}

std::optional<SimctlDevice> decodeDevice(const Json& object)
{
    if (!object.is_object()) return std::nullopt;
    SimctlDevice device;
    const auto udid = requiredString(object, "udid");
    const auto name = requiredString(object, "name");
    const auto available = object.find("isAvailable");
    // isAvailable must be a real boolean; the string "true" rejects the device.
    if (!udid || !name || available == object.end() || !available->is_boolean()) return std::nullopt;
    device.udid = *udid;
    device.name = *name;
    device.isAvailable = available->get<bool>();
    // A dataPath of the wrong type rejects the device. A missing one leaves it empty, and run()
    // then falls back to the standard path under home.
    if (!optionalString(object, "dataPath", device.dataPath)) return std::nullopt;
    return device;
}

const CommandRunning& runnerOf(const SimulatorTool& tool)
{
    static const SystemCommandRunner system;
    // A tool without its own runner uses one static SystemCommandRunner shared by all tools.
    return tool.runner ? *tool.runner : system;
}

CommandResult runSimctl(const SimulatorTool& tool, const QString& what, const ProbeContext& context)
{
    // Runs "simctl list <what> -j" under the default time limit and passes the scan's stop token
    // along.
    return runnerOf(tool).run(tool.xcrun,
                              {QStringLiteral("simctl"), QStringLiteral("list"), what, QStringLiteral("-j")},
                              CommandRunning::defaultTimeLimit, context.stop);
}

ProbeResult messageOnly(const char* key)
{
    return ProbeResult{std::nullopt, {LocalizedStrings::text(key)}};
}

QString homeRelative(const ProbeContext& context, const QString& relative)
{
    QString home = context.home;
    while (home.size() > 1 && home.endsWith(QLatin1Char('/'))) home.chop(1);
    return home + QLatin1Char('/') + relative;
}

}  // namespace

std::optional<SimctlList> SimctlList::decode(const QString& json)
{
    const auto document = parse(json);
    if (!document || !document->is_object()) return std::nullopt;
    const auto devices = document->find("devices");
    if (devices == document->end() || !devices->is_object()) return std::nullopt;
    SimctlList list;
    // ordered_json keeps the document's order, so runtimes appear in the order simctl wrote them.
    for (const auto& [runtime, entries] : devices->items()) {
        if (!entries.is_array()) return std::nullopt;
        std::vector<SimctlDevice> decoded;
        for (const Json& entry : entries) {
            auto device = decodeDevice(entry);
            // A single bad device fails the whole list.
            if (!device) return std::nullopt;
            decoded.push_back(std::move(*device));
        }
        list.devices.emplace_back(QString::fromStdString(runtime), std::move(decoded));
    }
    return list;
}

std::optional<SimctlRuntimesList> SimctlRuntimesList::decode(const QString& json)
{
    const auto document = parse(json);
    if (!document || !document->is_object()) return std::nullopt;
    const auto runtimes = document->find("runtimes");
    if (runtimes == document->end() || !runtimes->is_array()) return std::nullopt;
    SimctlRuntimesList list;
    for (const Json& entry : *runtimes) {
        if (!entry.is_object()) return std::nullopt;
        SimctlRuntime runtime;
        // Only bundlePath is read. A runtime without one is still accepted but adds nothing to the
        // known set.
        if (!optionalString(entry, "bundlePath", runtime.bundlePath)) return std::nullopt;
        list.runtimes.push_back(std::move(runtime));
    }
    return list;
}

SimulatorProbe::SimulatorProbe(GroupMetadata metadata, bool onlyUnavailable, SimulatorTool tool)
    : metadata_(std::move(metadata)), onlyUnavailable_(onlyUnavailable), tool_(std::move(tool))
{
}

bool SimulatorProbe::isCanonicalUuid(const QString& text)
{
    // Exactly 36 characters, with hyphens at 8, 13, 18 and 23 and hex digits elsewhere; letters
    // may be upper or lower case.
    if (text.size() != 36) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-')) return false;
        } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                     (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                     (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return false;
        }
    }
    return true;
}

ProbeResult SimulatorProbe::run(const ProbeContext& context) const
{
    const CommandResult listed = runSimctl(tool_, QStringLiteral("devices"), context);
    if (listed.status != 0) return messageOnly("error.simctl.unavailable");
    const std::optional<SimctlList> list = SimctlList::decode(listed.output);
    if (!list) return messageOnly("error.simctl.invalidJSON");

    std::vector<ParallelSizeInput> candidates;
    for (const auto& [runtime, devices] : list->devices) {
        for (const SimctlDevice& device : devices) {
            // With onlyUnavailable, only the devices simctl marks unavailable remain.
            if (onlyUnavailable_ && device.isAvailable) continue;
            // The key hands the device to the simulator tool for deletion; one without a proper
            // UDID could never be deleted that way.
            if (!isCanonicalUuid(device.udid)) continue;
            // An absolute dataPath names the device's data folder, and its parent is the device
            // folder: ".../Devices/<udid>/data" gives ".../Devices/<udid>". A missing or relative
            // one falls back to the standard devices folder under home.
            const QString folder =
                device.dataPath && device.dataPath->startsWith(QLatin1Char('/'))
                    ? Paths::parentPath(Paths::standardize(*device.dataPath))
                    : homeRelative(context, QStringLiteral("Library/Developer/CoreSimulator/Devices/") + device.udid);
            candidates.push_back(ParallelSizeInput{
                folder, true, EnrichmentKey{QStringLiteral("simulator:") + device.udid}, std::nullopt, true, false, 0});
        }
    }
    return makeResult(metadata_, sizeInParallel(candidates, context), {});
}

SimulatorRuntimeProbe::SimulatorRuntimeProbe(GroupMetadata metadata, SimulatorTool tool)
    : metadata_(std::move(metadata)), tool_(std::move(tool))
{
}

ProbeResult SimulatorRuntimeProbe::run(const ProbeContext& context) const
{
    const QString root = homeRelative(context, QString::fromLatin1(relativeRoot));
    // With no runtime folder on this system there is nothing to offer and no error to report.
    if (!FolderListing::exists(root)) return ProbeResult::empty();
    // Hidden entries (the file system's own bookkeeping among them) are not runtimes.
    SkippedNames skipped;
    const auto children = listFolder(root, false, skipped);
    // A folder that cannot be listed also ends quietly, without reporting any skipped names.
    if (!children) return ProbeResult::empty();

    QSet<QString> known;
    // Bundle paths that simctl reports are left out. If the command fails or its output does not
    // decode, known stays empty and every child is offered.
    const CommandResult listed = runSimctl(tool_, QStringLiteral("runtimes"), context);
    if (listed.status == 0) {
        if (const auto runtimes = SimctlRuntimesList::decode(listed.output)) {
            for (const SimctlRuntime& runtime : runtimes->runtimes) {
                if (runtime.bundlePath) known.insert(Paths::standardize(*runtime.bundlePath));
            }
        }
    }

    std::vector<ParallelSizeInput> candidates;
    for (const FolderEntry& child : *children) {
        const QString path = root + QLatin1Char('/') + child.name;
        // Both sides pass through Paths::standardize, so the comparison sees paths in the same
        // form.
        if (known.contains(Paths::standardize(path))) continue;
        candidates.push_back(ParallelSizeInput{path, true, std::nullopt, std::nullopt, true, false, 0});
    }
    // The skipped names are attached even when no candidate is left after sizing.
    return withSkippedNames(makeResult(metadata_, sizeInParallel(candidates, context), {}), skipped);
}

}  // namespace vessa
