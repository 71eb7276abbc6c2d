#pragma once

#include "app/AppServices.h"
#include "app/WindowModels.h"
#include "model/StorageInventory.h"
#include "ui/screens/AppSidebar.h"

#include <QMainWindow>
#include <QPointer>

#include <optional>

class QAction;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;

namespace vessa {

class ApplicationActivation;
class CleanupView;
class FullDiskAccessView;
class HomeView;
class SettingsWindow;

// The application's one main window: the access screen while the gate says no, then the
// sidebar, the detail (Home or the cleanup screen) and the inspector of the bucket selected on
// Home. It builds both view models once, in its constructor, and keeps them for its life.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> demoDataMode;
        bool isDevelopmentHost = false;
        ApplicationActivation* activation = nullptr;  // null: the application's own
    };

    MainWindow(AppServices services, Options options, QWidget* parent = nullptr);
    ~MainWindow() override;

    CleanupViewModel& cleanupModel() const { return *models_.cleanup; }
    HomeViewModel& homeModel() const { return *models_.home; }

    std::optional<AppSidebarDestination> selection() const { return selection_; }
    // Absent counts as Home.
    void setSelection(std::optional<AppSidebarDestination> destination);
    QWidget* currentDetail() const;
    bool isInspectorPresented() const;
    // Closing the inspector clears the selected bucket.
    void closeInspector();
    void reviewInCleanup(const QString& bucketID);

    bool isShowingAccessScreen() const;
    // Asks the access gate again; once granted the main interface stays.
    void recheckFullDiskAccess();

    // One settings window: opened on first use, raised afterwards.
    SettingsWindow* showSettings();
    SettingsWindow* settingsWindow() const;
    QAction* checkForUpdatesAction() const { return checkForUpdates_; }
    // Find: the cleanup screen with the keyboard in its search field. Refresh: a full scan,
    // refused like the scan button while a scan or a delete runs.
    QAction* findAction() const { return find_; }
    QAction* refreshAction() const { return scan_; }
    // The window's title: the screen's own name, then the application's.
    static QString titleFor(bool cleanup);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    QWidget* buildMainInterface();
    void mainInterfaceAppeared();
    void updateDetail();
    void updateInspector();
    // The open panel's findings: being worked out, or as they arrived.
    void updateInspectorFindings();
    void ensureCleanupScreen();
    void focusSearch();
    void fitInspector();
    static constexpr int detailMinimumWidth = 300;

    AppServices services_;
    Options options_;
    WindowModels models_;
    std::optional<AppSidebarDestination> selection_ = AppSidebarDestination::home;
    bool hasFullDiskAccess_ = false;

    QStackedWidget* root_ = nullptr;
    FullDiskAccessView* accessView_ = nullptr;
    QWidget* mainInterface_ = nullptr;
    AppSidebar* sidebar_ = nullptr;
    QStackedWidget* detail_ = nullptr;
    HomeView* home_ = nullptr;
    QWidget* cleanupSlot_ = nullptr;  // the cleanup screen's place until it is first shown
    CleanupView* cleanup_ = nullptr;
    QWidget* inspector_ = nullptr;
    QVBoxLayout* inspectorLayout_ = nullptr;
    QWidget* inspectorContent_ = nullptr;
    std::optional<StorageCategoryBucket> inspectedBucket_;  // the bucket inspectorContent_ shows
    ApplicationActivation* activation_ = nullptr;
    QAction* checkForUpdates_ = nullptr;
    QAction* find_ = nullptr;
    QAction* scan_ = nullptr;
    QPointer<SettingsWindow> settings_;
};

}  // namespace vessa
