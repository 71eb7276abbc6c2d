#pragma once

#include "ai/AnswerBatch.h"
#include "ai/EnrichmentSchema.h"
#include "platform/GeneratedContent.h"
#include "platform/GenerationSchema.h"

#include <QString>
#include <optional>
#include <vector>

namespace vessa {

// What the model proposes for one reviewed item; the order is the order of the choices.
enum class ReviewActionKind { promote, demote, reclassify };

QString reviewActionKindRawValue(ReviewActionKind action);
// The choices "promote", "demote", "reclassify", in this order.
GenerationSchema reviewActionKindGenerationSchema();
GeneratedContent reviewActionKindGeneratedContent(ReviewActionKind action);
// Exactly one of the three words (case counts); anything else throws GeneratedContentError:
// Unexpected value "<word>" for ReviewActionKind.
ReviewActionKind reviewActionKindInitFromGeneratedContent(const GeneratedContent& content);

// The model's answer for one prompt line of the review.
struct ReviewEntry {
    QString id;  // the id of the prompt line it answers
    ReviewActionKind action = ReviewActionKind::promote;
    std::optional<QString> targetGroupID;
    std::optional<QString> friendlyName;
    DraftSafety safety = DraftSafety::seguro;
    QString reason;

    friend bool operator==(const ReviewEntry&, const ReviewEntry&) = default;

    // The name of the schema of a batch of these.
    static constexpr const char* batchName = "ReviewBatch";

    static GenerationSchema generationSchema();
    // "id", "action", "targetGroupID" and "friendlyName" only when present, "safety", "reason".
    GeneratedContent generatedContent() const;
    // Reads the properties in declaration order; the first missing or malformed one throws.
    static ReviewEntry initFromGeneratedContent(const GeneratedContent& content);
};

using ReviewBatch = AnswerBatch<ReviewEntry>;

}  // namespace vessa
