#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace vessa {

class StripFrame;

// What the status banners show, read from the cleanup state.
struct CleanupStatus {
    std::optional<QString> errorText;  // present while the last delete failed
    std::optional<QString> cleanupMessage;
    bool scanWasPartial = false;
    std::optional<QString> reviewMessage;
    qint64 skippedNames = 0;  // entries the last scan left out: their names are not valid text

    friend bool operator==(const CleanupStatus&, const CleanupStatus&) = default;
};

// Up to five full-width banners, top to bottom: a failed delete, an incomplete scan, the
// entries the scan had to leave out, the review pass's message (which the user can dismiss) and
// the outcome of a delete. Without any of them it takes no height.
class CleanupStatusBanner : public QWidget {
    Q_OBJECT

public:
    explicit CleanupStatusBanner(QWidget* parent = nullptr);

    void setStatus(const CleanupStatus& status);
    const CleanupStatus& status() const { return status_; }

signals:
    void reviewDismissed();

private:
    void rebuild();
    StripFrame* addBanner(const char* name, const QColor& accent);

    CleanupStatus status_;
    bool built_ = false;
    QVBoxLayout* layout_;
};

}  // namespace vessa
