#include "viewmodels/EnrichmentCacheClearNotice.h"

namespace vessa {

EnrichmentCacheClearNotice& EnrichmentCacheClearNotice::instance()
{
    // Lives as long as the process: observers may connect and posts may come until the end.
    static auto* notice = new EnrichmentCacheClearNotice;
    return *notice;
}

}  // namespace vessa
