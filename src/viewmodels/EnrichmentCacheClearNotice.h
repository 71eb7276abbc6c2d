#pragma once

#include <QObject>

namespace vessa {

// The process-wide notice "VessaEnrichmentCacheShouldClear": any party may post it, from any
// thread; the cleanup view models then empty their enrichment stores on the main thread.
class EnrichmentCacheClearNotice final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* name = "VessaEnrichmentCacheShouldClear";

    static EnrichmentCacheClearNotice& instance();
    static void post() { emit instance().shouldClear(); }

signals:
    void shouldClear();

private:
    EnrichmentCacheClearNotice() = default;
};

}  // namespace vessa
