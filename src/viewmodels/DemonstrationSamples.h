#pragma once

#include "model/CleanupGroup.h"

#include <QString>
#include <QtGlobal>

#include <vector>

// The fixed cleanup lists the demonstration mode shows in place of a scan.
namespace vessa::DemonstrationSamples {

// An item at path: named by its last component, keyed "url:" + path, no label.
ScannableItem sampleItem(const QString& path, qint64 size, bool isDirectory);

// A group titled and explained by its id's catalog texts, rated and attributed by the
// registry's entry for the id ("cache", standard, "revisar" for an id the registry lacks);
// items largest first, as a probe lists them.
CleanupGroup sampleGroup(const QString& id, const QString& icon, const CleanupSection& section, const QString& subtitle,
                         std::vector<ScannableItem> items);

// A small mixed list: system, apps and installers.
std::vector<CleanupGroup> heroGroups();
// A developer's list: simulators, derived data and package caches.
std::vector<CleanupGroup> devsGroups();

}  // namespace vessa::DemonstrationSamples
