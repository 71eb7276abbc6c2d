// How long one selection change takes on a list of 150,000 items, offscreen: the toggle of one
// item plus the selection snapshot the cleanup screen reads (the view model alone), then the
// same toggle with the screen on show up to its next frame, with the largest group closed and
// open. Prints the figures; exits 1 when a target is missed.

#include "CleanupListRig.h"

#include "ui/components/CleanupGroupRow.h"
#include "ui/screens/CleanupView.h"

#include <QApplication>

#include <cstdio>

using namespace vessa;
using namespace vessa::bench;

namespace {

constexpr int listItems = 150'000;
constexpr int toggles = 40;

// Toggles items spread over the list, one per round, and times each round.
template <typename Round>
std::vector<double> timeToggles(CleanupViewModel& model, Round round, std::vector<double>* cpu = nullptr)
{
    const auto& groups = model.groups();
    std::vector<double> wall;
    for (int k = 0; k < toggles; ++k) {
        const CleanupGroup& group = groups[size_t(k % int(groups.size()))];
        const ScannableItem item = group.items[size_t(k * 37) % group.items.size()];
        Stopwatch timer;
        model.setSelected(!model.isSelected(item), item);
        round();
        wall.push_back(timer.wallMs());
        if (cpu) cpu->push_back(timer.cpuMs());
    }
    return wall;
}

void print(const char* what, const std::vector<double>& wall, const std::vector<double>& cpu, double target)
{
    const Spread w = spread(wall);
    const Spread c = spread(cpu);
    std::printf("%s: median %.2f ms, worst %.2f ms (CPU median %.2f, worst %.2f) (target %.0f)\n", what, w.median,
                w.worst, c.median, c.worst, target);
}

}  // namespace

int main(int argc, char** argv)
{
    OffscreenApplication app(argc, argv);

    ModelRig rig;
    CleanupViewModel& model = *rig.model;
    Stopwatch timer;
    model.setGroups(syntheticList(60, listItems, 10'000));
    model.applyDefaultSelection();
    volatile qint64 sink = model.selectionSnapshot().bytes;
    std::printf("list of %d items set, selected and first snapshot read: %.1f ms\n", listItems, timer.wallMs());

    // The view model alone: the toggle and the snapshot the screen reads after it.
    std::vector<double> modelCpu;
    const auto modelWall = timeToggles(model, [&] { sink = model.selectionSnapshot().bytes; }, &modelCpu);

    // The screen on show: the toggle up to the frame that shows it.
    CleanupView view(model, rig.services.timers, nullptr);
    view.resize(1000, 700);
    view.show();
    view.refreshNow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    view.repaint();
    const auto frame = [&] {
        view.refreshNow();
        view.repaint();
    };
    std::vector<double> closedCpu;
    const auto closedWall = timeToggles(model, frame, &closedCpu);
    view.rowForGroup(QStringLiteral("group-0"))->setExpanded(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    view.repaint();
    std::vector<double> openCpu;
    const auto openWall = timeToggles(model, frame, &openCpu);
    (void)sink;

    print("one toggle + selection snapshot, view model", modelWall, modelCpu, 16);
    print("one toggle up to the next frame, screen on show", closedWall, closedCpu, 16);
    print("one toggle up to the next frame, 10,000-item group open", openWall, openCpu, 16);
    return spread(modelWall).worst <= 16 ? 0 : 1;
}
