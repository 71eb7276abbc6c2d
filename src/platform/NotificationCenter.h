#pragma once

#include <QString>

#include <functional>

namespace vessa {

// Whether the user lets the application show alerts; other raw values count as not allowed.
enum class NotificationAuthorizationStatus : int {
    notDetermined = 0,
    denied = 1,
    authorized = 2,
    provisional = 3,
    ephemeral = 4,
};

// What an application asks to be allowed to do.
namespace NotificationAuthorizationOption {
inline constexpr unsigned badge = 1u << 0;
inline constexpr unsigned sound = 1u << 1;
inline constexpr unsigned alert = 1u << 2;
}  // namespace NotificationAuthorizationOption

struct NotificationContent {
    QString title;
    QString body;  // plain text
    friend bool operator==(const NotificationContent&, const NotificationContent&) = default;
};

// A request without a trigger: shown at once. A new identifier never replaces an earlier alert.
struct NotificationRequest {
    QString identifier;
    NotificationContent content;
    friend bool operator==(const NotificationRequest&, const NotificationRequest&) = default;
};

// The platform's user-notification centre. Every answer arrives once, on the calling thread's
// event loop; none of them throws.
class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // failed: the request itself could not be made or answered.
    virtual void requestAuthorization(unsigned options, std::function<void(bool granted, bool failed)> completion) = 0;
    virtual void authorizationStatus(std::function<void(NotificationAuthorizationStatus)> completion) = 0;
    // failed: the centre did not take the request.
    virtual void add(const NotificationRequest& request, std::function<void(bool failed)> completion) = 0;
};

}  // namespace vessa
