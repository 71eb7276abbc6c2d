#pragma once

#include "platform/GeneratedContent.h"
#include "platform/GenerationSchema.h"

#include <QString>

#include <vector>

namespace vessa {

// The model's whole answer for one batch of prompt lines: an object named Entry::batchName
// with one property, "entries", the list of Entry. One bad entry fails all of it.
template <class Entry>
struct AnswerBatch {
    std::vector<Entry> entries;

    friend bool operator==(const AnswerBatch&, const AnswerBatch&) = default;

    static GenerationSchema generationSchema()
    {
        return GenerationSchema::object(
            QString::fromLatin1(Entry::batchName),
            {GenerationSchema::property(QStringLiteral("entries"), std::nullopt,
                                        GenerationSchema::array(Entry::generationSchema()))});
    }

    GeneratedContent generatedContent() const
    {
        GeneratedContent list = GeneratedContent::array();
        for (const Entry& entry : entries) list.push_back(entry.generatedContent());
        GeneratedContent out = GeneratedContent::object();
        out["entries"] = std::move(list);
        return out;
    }

    static AnswerBatch initFromGeneratedContent(const GeneratedContent& content)
    {
        AnswerBatch batch;
        for (const GeneratedContent& entry : GeneratedContentReading::arrayProperty(content, "entries")) {
            batch.entries.push_back(Entry::initFromGeneratedContent(entry));
        }
        return batch;
    }
};

}  // namespace vessa
