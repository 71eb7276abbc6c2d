/*
 * Turns an alert kind and two byte counts into a notification shown through a NotificationCenter.
 * deliver() first reads the centre's authorization status and asks for permission only while it is
 * undecided. It then builds the localized content and a fresh identifier, adds the request and
 * passes the centre's answer on as delivered. requestAuthorization() asks directly with the same
 * options, while content() and requestIdentifier() are static and use no centre.
 */
#include "engine/NotificationService.h"

#include "model/Localization.h"
#include "platform/services/FreedesktopNotificationCenter.h"
#include "probes/ByteCountFormatter.h"

#include <QUuid>

namespace vessa {
namespace {

// Alerts with sound, asked for both by requestAuthorization() and by ensureAuthorized() while the
// status is undecided.
constexpr unsigned requestedOptions = NotificationAuthorizationOption::alert | NotificationAuthorizationOption::sound;

struct AlertTexts {
    const char* titleKey;
    const char* bodyKey;
};

// The large-opportunity keys say largeOpportunity; its identifier keeps the kind's raw value.
AlertTexts alertTexts(NotificationAlertKind kind)
{
    switch (kind) {
        case NotificationAlertKind::lowSpace: return {"alert.lowSpace.title", "alert.lowSpace.body %@"};
        case NotificationAlertKind::largeNewOpportunity:
            return {"alert.largeOpportunity.title", "alert.largeOpportunity.body %@"};
        case NotificationAlertKind::scanCompleted: return {"alert.scanCompleted.title", "alert.scanCompleted.body %@"};
    }
    // Reached only for a value outside the three kinds, which falls back to the low-space texts.
    return {"alert.lowSpace.title", "alert.lowSpace.body %@"};
}

// Allowed, provisional and ephemeral alerts are shown; an undecided status asks first; every
// other status (denied, or a value we do not know) skips.
void ensureAuthorized(const std::shared_ptr<NotificationCenter>& center, std::function<void(bool)> then)
{
    // center is captured so that it stays alive until the status answer and for the request made
    // from it.
    center->authorizationStatus([center, then = std::move(then)](NotificationAuthorizationStatus status) mutable {
        switch (status) {
            case NotificationAuthorizationStatus::authorized:
            case NotificationAuthorizationStatus::provisional:
            // Each handled case returns, because then has already been called or moved into the
            // request's callback. Only denied and unknown statuses reach then(false).
            case NotificationAuthorizationStatus::ephemeral: then(true); return;
            case NotificationAuthorizationStatus::notDetermined:
                // A request that reports failure answers false even when granted is set.
                center->requestAuthorization(requestedOptions, [then = std::move(then)](bool granted, bool failed) {
                    then(granted && !failed);
                });
                return;
            case NotificationAuthorizationStatus::denied: break;
        }
        then(false);
    });
}

}  // namespace

NotificationService::NotificationService(std::shared_ptr<NotificationCenter> center) : center_(std::move(center)) {}

std::shared_ptr<NotificationService> NotificationService::shared()
{
    // A function-local static is created once, on the first call, even when several threads call
    // at once.
    static const auto instance =
        std::make_shared<NotificationService>(std::make_shared<FreedesktopNotificationCenter>());
    return instance;
}

void NotificationService::requestAuthorization(std::function<void(bool granted)> completion)
{
    center_->requestAuthorization(requestedOptions, [completion = std::move(completion)](bool granted, bool failed) {
        // An empty completion drops the answer.
        if (completion) completion(granted && !failed);
    });
}

void NotificationService::deliver(NotificationAlertKind kind, qint64 lowSpaceBytes, qint64 opportunityBytes,
                                  std::function<void(bool delivered)> completion)
{
    // The centre is held by the calls in flight, so an answer never reaches a centre that is gone.
    const std::shared_ptr<NotificationCenter> center = center_;
    ensureAuthorized(center, [center, kind, lowSpaceBytes, opportunityBytes,
                              completion = std::move(completion)](bool allowed) mutable {
        if (!allowed) {
            // When alerts are not allowed, nothing is posted and the caller hears false.
            if (completion) completion(false);
            return;
        }
        // The identifier and content are made only after permission is known.
        const NotificationRequest request{requestIdentifier(kind), content(kind, lowSpaceBytes, opportunityBytes)};
        center->add(request, [completion = std::move(completion)](bool failed) {
            if (completion) completion(!failed);
        });
    });
}

NotificationContent NotificationService::content(NotificationAlertKind kind, qint64 lowSpaceBytes,
                                                 qint64 opportunityBytes)
{
    const AlertTexts texts = alertTexts(kind);
    // A low-space alert shows lowSpaceBytes and the other two kinds show opportunityBytes, so one
    // of the two arguments goes unused on each call.
    const qint64 shown = kind == NotificationAlertKind::lowSpace ? lowSpaceBytes : opportunityBytes;
    const QString count = sharedByteCountFormatter().string(shown);
    const QString bodyKey = QString::fromLatin1(texts.bodyKey);
    // Without a catalog entry the key itself is the text, with the count filled in.
    return NotificationContent{
        Localization::text(QString::fromLatin1(texts.titleKey)),
        Localization::formatted(bodyKey, {count}, Localization::fill(bodyKey, {count})),
    };
}

QString NotificationService::requestIdentifier(NotificationAlertKind kind)
{
    // QUuid::createUuid yields a new random UUID on each call, so each delivery gets its own
    // identifier.
    return rawValue(kind) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace vessa
