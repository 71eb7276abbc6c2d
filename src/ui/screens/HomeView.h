#pragma once

#include <QString>
#include <QWidget>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace vessa {

class ApplicationActivation;
class CleanupViewModel;
class HomeShortcutCard;
class HomeViewModel;
class StorageBar;
class StorageLegend;

// The Home screen: the home volume's free space with its bar and legend, two quick actions
// (review the cleanup list, scan now) and the storage dashboard, or a skeleton while there is
// nothing to show yet. It refreshes the volume and the inventory each time it is shown and
// whenever the application becomes active while it is shown.
class HomeView : public QWidget {
    Q_OBJECT
public:
    enum class StorageSectionContent { dashboard, skeleton, nothing };

    HomeView(CleanupViewModel& cleanup, HomeViewModel& home, ApplicationActivation& activation,
             QWidget* parent = nullptr);

    // What the storage section shows. explainedBytes: of the dashboard's insights, 0 without.
    static StorageSectionContent storageSectionContent(bool hasDashboard, bool isScanning, bool groupsEmpty,
                                                       qint64 explainedBytes, bool isLoadingInventory);
    StorageSectionContent shownStorageSection() const { return shownSection_; }

    // Reads the volume and reloads the inventory.
    void refresh();

signals:
    // The user asked for the cleanup screen (a card, or a cleanup category to reveal there).
    void cleanupRequested();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeQuickActions();
    void updateHeader();
    void placeCards(int width);
    void updateCards();
    void updateStorageSection();
    void clearBucketSelection();
    void openCleanupCategory(const QString& categoryID);

    CleanupViewModel& cleanup_;
    HomeViewModel& home_;
    QWidget* header_ = nullptr;
    QLabel* available_ = nullptr;
    QLabel* summary_ = nullptr;
    StorageBar* volumeBar_ = nullptr;
    StorageLegend* legend_ = nullptr;
    QLabel* quickActionsTitle_ = nullptr;
    HomeShortcutCard* reviewCard_ = nullptr;
    HomeShortcutCard* scanCard_ = nullptr;
    QGridLayout* quickGrid_ = nullptr;
    static constexpr int cardMinimumWidth = 220;
    QVBoxLayout* storageLayout_ = nullptr;
    QWidget* storageContent_ = nullptr;
    StorageSectionContent shownSection_ = StorageSectionContent::nothing;
};

}  // namespace vessa
