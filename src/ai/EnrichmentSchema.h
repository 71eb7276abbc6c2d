#pragma once

#include "ai/AnswerBatch.h"
#include "platform/GeneratedContent.h"
#include "platform/GenerationSchema.h"

#include <QString>
#include <optional>
#include <vector>

namespace vessa {

// The model's safety: it may only call an item rebuildable junk or something to review.
enum class DraftSafety { seguro, revisar };

QString draftSafetyRawValue(DraftSafety safety);
// The choices "seguro", "revisar", in this order.
GenerationSchema draftSafetyGenerationSchema();
GeneratedContent draftSafetyGeneratedContent(DraftSafety safety);
// Exactly "seguro" or "revisar" (case and spaces count); anything else throws
// GeneratedContentError: Unexpected value "<word>" for DraftSafety.
DraftSafety draftSafetyInitFromGeneratedContent(const GeneratedContent& content);

// The model's answer for one prompt line.
struct EnrichedEntry {
    QString id;  // the id of the prompt line it answers
    QString friendlyName;
    DraftSafety safety = DraftSafety::seguro;
    QString reason;
    std::optional<QString> kind;

    friend bool operator==(const EnrichedEntry&, const EnrichedEntry&) = default;

    // The name of the schema of a batch of these.
    static constexpr const char* batchName = "EnrichmentBatch";

    static GenerationSchema generationSchema();
    // "id", "friendlyName", "safety", "reason", then "kind" only when present.
    GeneratedContent generatedContent() const;
    // Reads the properties in declaration order; the first missing or malformed one throws.
    static EnrichedEntry initFromGeneratedContent(const GeneratedContent& content);
};

using EnrichmentBatch = AnswerBatch<EnrichedEntry>;

}  // namespace vessa
