#pragma once

#include "model/CleanupGroup.h"
#include "probes/ScanProbe.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

// The fixed, ordered list of the probes a scan runs, and the metadata of every group by id.
namespace vessa::ProbeRegistry {

// The 44 probes in scan order, as new values on every call. The eight project-artifact probes
// of one list share one file search, so that a scan walks the home folder for them once.
std::vector<std::shared_ptr<const ScanProbe>> allProbes();

// Every probe's metadata by group id, plus the pooled "project.artifacts" group: 45 entries,
// built once per process.
const std::map<QString, GroupMetadata>& groupMetadataByID();

// The pooled group the project-artifact groups are gathered into; no probe fills it.
const GroupMetadata& projectArtifactsMetadata();

}  // namespace vessa::ProbeRegistry
