// vessa-delete [--dir DIR] [--runs N] [--projects N] [--files N] [--singles N] [--sequential]:
// how long Vessa takes to delete, against one `rm -rf` of a twin. Each run builds identical
// trees under DIR (default /tmp/vessa-delete-bench), one per contestant, then times:
//   rm        one `rm -rf` process given every item of its twin;
//   executor  the delete worker's own path: the plan, the real executor through the pipeline
//             the view model uses, outcomes in list order (no view model);
//   model     the cleanup view model's whole delete: deleteSelected until its phase leaves
//             "cleaning" (plan, batches applied on the main thread, the list rebuilt).
// Two cases: project folders (PROJECTS folders holding FILES files in all, a few of them large)
// and SINGLES single-file items. Wall and processor time (user + system, every thread) are
// printed per run and as medians. --sequential times the executor one item after another on
// the calling thread instead (the path before items went side by side). Only DIR is touched.

#include "ai/EnrichmentStore.h"
#include "engine/DeletionPipeline.h"
#include "engine/DiskVolumeService.h"
#include "engine/SystemCleanupExecutor.h"
#include "model/DemotedPathsStore.h"
#include "model/ScanCacheStore.h"
#include "platform/Clock.h"
#include "platform/HomePlaces.h"
#include "platform/SafeRemove.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/DeletionPlanning.h"
#include "viewmodels/DemonstrationServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace vessa;
using Steady = std::chrono::steady_clock;

namespace {

struct Figures {
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds
};

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double ownCpu()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double since(Steady::time_point start)
{
    return std::chrono::duration<double>(Steady::now() - start).count();
}

void writeFile(int folderFd, const std::string& name, int bytes)
{
    static const std::string content(4096, 'x');
    const int fd = ::openat(folderFd, name.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (bytes > 0 && ::write(fd, content.data(), size_t(std::min<int>(bytes, int(content.size())))) < 0) {
        std::perror("write");
    }
    ::close(fd);
}

// A project folder of about `files` files: node_modules with packages of eight files each
// (four beside a lib folder of four), and a few sources; every third file holds 1,500 bytes.
void makeProject(const std::string& path, int files)
{
    ::mkdir(path.c_str(), 0755);
    const std::string modules = path + "/node_modules";
    ::mkdir(modules.c_str(), 0755);
    int made = 0;
    for (int package = 0; made < files; ++package) {
        const std::string folder = modules + "/pkg" + std::to_string(package);
        ::mkdir(folder.c_str(), 0755);
        ::mkdir((folder + "/lib").c_str(), 0755);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int lib = ::open((folder + "/lib").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int n = 0; n < 4 && made < files; ++n, ++made) writeFile(fd, "file" + std::to_string(n) + ".js", made % 3 ? 0 : 1500);
        for (int n = 0; n < 4 && made < files; ++n, ++made) writeFile(lib, "part" + std::to_string(n) + ".js", made % 3 ? 0 : 1500);
        ::close(fd);
        ::close(lib);
    }
}

// The item paths of one twin of the folder case: a twenty-fifth of the projects hold 40% of
// the files, so that large subtrees inside one item are part of it.
std::vector<std::string> makeProjects(const std::string& root, int projects, int files)
{
    QDir().mkpath(QString::fromStdString(root));
    const int large = std::max(1, projects / 25);
    const int largeFiles = files * 2 / 5 / large;
    const int smallFiles = (files - largeFiles * large) / std::max(1, projects - large);
    std::vector<std::string> paths;
    for (int p = 0; p < projects; ++p) {
        char name[32];
        std::snprintf(name, sizeof name, "/project-%04d", p);
        paths.push_back(root + name);
        // The large ones lie among the others, as they would in a list sorted by name.
        makeProject(paths.back(), p % (projects / large) == 0 ? largeFiles : smallFiles);
    }
    return paths;
}

std::vector<std::string> makeSingles(const std::string& root, int count)
{
    QDir().mkpath(QString::fromStdString(root));
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::string> paths;
    for (int n = 0; n < count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "single-%05d.log", n);
        writeFile(fd, name, 700);
        paths.push_back(root + "/" + name);
    }
    ::close(fd);
    return paths;
}

Figures timeRm(const std::vector<std::string>& paths)
{
    std::vector<char*> argv{const_cast<char*>("rm"), const_cast<char*>("-rf"), const_cast<char*>("--")};
    for (const auto& path : paths) argv.push_back(const_cast<char*>(path.c_str()));
    argv.push_back(nullptr);
    const auto start = Steady::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "rm", nullptr, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawnp rm");
        return {};
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return {since(start), seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

std::vector<CleanupGroup> listOf(const std::vector<std::string>& paths, bool folders)
{
    std::vector<CleanupGroup> groups;
    const std::size_t perGroup = 50;
    for (std::size_t first = 0; first < paths.size(); first += perGroup) {
        CleanupGroup group;
        group.id = QStringLiteral("cache.bench%1").arg(first / perGroup);
        group.title = group.id;
        group.icon = "folder";
        group.section = CleanupSection::caches();
        group.providerID = {"cache"};
        group.baselineSafety = Safety::seguro;
        for (std::size_t n = first; n < std::min(paths.size(), first + perGroup); ++n) {
            const QString path = QFile::decodeName(paths[n].c_str());
            group.items.push_back(
                {path, path.section('/', -1), path, 4096, folders, EnrichmentKey{"url:" + path}, std::nullopt, {}});
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

QSet<FileUrl> everyItem(const std::vector<CleanupGroup>& groups)
{
    QSet<FileUrl> ids;
    for (const auto& group : groups)
        for (const auto& item : group.items) ids.insert(item.id);
    return ids;
}

// The delete worker's path without the view model.
Figures timeExecutor(const QString& home, const std::vector<std::string>& paths, bool folders, bool sequential)
{
    const auto groups = listOf(paths, folders);
    auto executor = std::make_shared<SystemCleanupExecutor>(HomePlaces::at(home));
    const double cpu = ownCpu();
    const auto start = Steady::now();
    const auto plan = DeletionPlanning::plan(groups, everyItem(groups), std::nullopt, &SafeRemove::isLink);
    DeletionPlanning::Tally tally;
    std::stop_source stop;
    if (sequential) {
        DeletionPlanning::execute(
            plan, [&](const ScannableItem& item) { return executor->deleteItem(item); }, stop.get_token(), tally,
            [](QList<FileUrl>) {});
    } else {
        std::vector<ScannableItem> items;
        for (const auto& entry : plan.entries) items.push_back(entry.item);
        DeletionPipeline pipeline(executor, std::move(items), stop.get_token(), WorkPool::shared());
        DeletionPlanning::execute(
            plan, [&](const ScannableItem& item) { return pipeline.deleteItem(item); }, stop.get_token(), tally,
            [](QList<FileUrl>) {});
    }
    const Figures figures{since(start), ownCpu() - cpu};
    if (!tally.errorTexts.isEmpty() || tally.deletedCount != qint64(paths.size()))
        std::fprintf(stderr, "executor: %lld deleted, %lld failed\n", static_cast<long long>(tally.deletedCount),
                     static_cast<long long>(tally.errorTexts.size()));
    return figures;
}

Figures timeModel(const QString& work, const QString& home, const std::vector<std::string>& paths, bool folders)
{
    const HomePlaces places = HomePlaces::at(home);
    CleanupViewModel::Services services;
    services.places = places;
    services.clock = SystemClock::shared();
    services.timers = QtTimers::shared();
    services.userDefaults = std::make_shared<UserDefaults>();
    services.volumeReader = std::make_shared<DiskVolumeService>(places);
    const QDir dir(work);
    CleanupViewModel model(std::make_shared<SystemCleanupExecutor>(places),
                           std::make_shared<ScanCacheStore>(dir.filePath("scan-cache.json")),
                           std::make_shared<EnrichmentStore>(dir.filePath("enrichment-cache.json")),
                           std::make_shared<DemotedPathsStore>(dir.filePath("demoted-paths.json")),
                           std::make_shared<SilentNotifier>(), services);
    while (model.isRestoring()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    model.setGroups(listOf(paths, folders));
    model.applyDefaultSelection();
    const double cpu = ownCpu();
    const auto start = Steady::now();
    // The main thread sleeps until the model posts to it, as an application's would.
    QEventLoop loop;
    QObject::connect(&model, &CleanupViewModel::phaseChanged, &loop, [&] {
        if (model.phase() != CleanupPhase::cleaning()) loop.quit();
    });
    if (!model.deleteSelected()) return {};
    loop.exec();
    const Figures figures{since(start), ownCpu() - cpu};
    if (!model.groups().empty())
        std::fprintf(stderr, "model: %s\n", qPrintable(model.cleanupMessage().value_or(QString())));
    model.waitForScanCacheWrites();
    return figures;
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Options {
    std::string dir = "/tmp/vessa-delete-bench";
    int runs = 3;
    int projects = 500;
    int files = 120000;
    int singles = 10000;
    bool sequential = false;
};

void runCase(const Options& options, bool folders)
{
    std::map<std::string, std::vector<Figures>> figures;
    const char* contestants[] = {"rm", "executor", "model"};
    for (int run = 0; run < options.runs; ++run) {
        const std::string base = options.dir + "/run";
        QDir(QString::fromStdString(base)).removeRecursively();
        std::map<std::string, std::vector<std::string>> twins;
        for (const char* who : contestants) {
            const std::string root = base + "/" + who + "/home/items";
            twins[who] = folders ? makeProjects(root, options.projects, options.files) : makeSingles(root, options.singles);
        }
        ::sync();
        // Each run starts with another contestant, so none always meets the freshest caches.
        for (int turn = 0; turn < 3; ++turn) {
            const std::string who = contestants[(run + turn) % 3];
            const QString home = QString::fromStdString(base + "/" + who + "/home");
            Figures f;
            if (who == "rm") {
                f = timeRm(twins[who]);
            } else if (who == "executor") {
                f = timeExecutor(home, twins[who], folders, options.sequential);
            } else {
                const QString work = QString::fromStdString(base + "/" + who + "/work");
                QDir().mkpath(work);
                f = timeModel(work, home, twins[who], folders);
            }
            figures[who].push_back(f);
            std::printf("%s run %d: %-8s wall %.3f s  cpu %.3f s\n", folders ? "folders" : "singles", run + 1,
                        who.c_str(), f.wall, f.cpu);
            std::fflush(stdout);
            ::sync();
        }
        QDir(QString::fromStdString(base)).removeRecursively();
    }
    std::map<std::string, std::pair<double, double>> medians;
    for (const char* who : contestants) {
        std::vector<double> wall, cpu;
        for (const auto& f : figures[who]) {
            wall.push_back(f.wall);
            cpu.push_back(f.cpu);
        }
        medians[who] = {median(wall), median(cpu)};
    }
    const auto& rm = medians["rm"];
    const auto& executor = medians["executor"];
    const auto& model = medians["model"];
    std::printf("%s medians of %d runs: rm -rf %.3f s (cpu %.3f); executor %.3f s (cpu %.3f) = %.2f x rm; "
                "model %.3f s (cpu %.3f) = %.2f x rm, %+.1f%% over the executor\n",
                folders ? "folders" : "singles", options.runs, rm.first, rm.second, executor.first, executor.second,
                executor.first / rm.first, model.first, model.second, model.first / rm.first,
                (model.first / executor.first - 1) * 100);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    bool doFolders = true, doSingles = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (arg == "--dir") options.dir = value();
        else if (arg == "--runs") options.runs = std::stoi(value());
        else if (arg == "--projects") options.projects = std::stoi(value());
        else if (arg == "--files") options.files = std::stoi(value());
        else if (arg == "--singles") options.singles = std::stoi(value());
        else if (arg == "--sequential") options.sequential = true;
        else if (arg == "--only-folders") doSingles = false;
        else if (arg == "--only-singles") doFolders = false;
        else {
            std::fprintf(stderr, "usage: vessa-delete [--dir DIR] [--runs N] [--projects N] [--files N] [--singles N] "
                                 "[--sequential] [--only-folders|--only-singles]\n");
            return 2;
        }
    }
    std::printf("work pool: %u threads\n", WorkPool::shared().threadCount());
    std::fflush(stdout);
    if (doFolders) runCase(options, true);
    if (doSingles) runCase(options, false);
    return 0;
}
