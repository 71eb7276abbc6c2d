/*
 * Checks how the cleanup review pass picks pending items, renders its instructions, prompt lines
 * and group lists, and turns scripted model answers into patches. The static helpers are tested
 * directly, while the ReviewPass fixture drives whole passes through a ScriptedLanguageModel and a
 * ManualClock it shares with each service. Tests answer or fail requests by index, in order, and
 * advance the clock by hand, so every batch start, timeout and delivery happens at a point the
 * test chooses. Results reach the fixture through the completion callback, which counts deliveries
 * so tests can check the pass ends exactly once.
 */
#include "ai/CleanupReviewService.h"
#include "ai/ReviewSchema.h"
#include "ai/ReviewTestSupport.h"
#include "model/Localization.h"
#include "model/LocalizedTitles.h"
#include "probes/ProbeRegistry.h"
#include "support/ManualClock.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedLanguageModel.h"

#include <gtest/gtest.h>

namespace vessa {
namespace {

using namespace test::review;
using test::ManualClock;
using test::ScriptedLanguageModel;
using Reply = ScriptedLanguageModel::Reply;
using namespace std::chrono_literals;

// Group text the fixture's directory hands the service for its prompt;
// SendsTheExactInstructionsPromptAndOptions expects it verbatim after the prompt head.
const QString groupList = QStringLiteral("- cache.npm: npm\n- trash: Trash");

// Builds a loose candidate in no group whose display name is "Name of " plus the last path
// segment, so a trailing slash leaves just "Name of ".
ScanReviewCandidate candidate(const QString& path, qint64 size)
{
    return ScanReviewCandidate{path, size, QStringLiteral("Name of ") + path.section(QLatin1Char('/'), -1), true,
                               std::nullopt};
}

// `count` loose candidates no heuristic places, largest first: /h/stuff/item0, item1, ...
std::vector<ScanReviewCandidate> looseCandidates(int count)
{
    std::vector<ScanReviewCandidate> list;
    // Sizes fall by one per index (1000, 999, ...), so input order and largest-first order agree
    // and pending ids follow the item numbers.
    for (int i = 0; i < count; ++i) list.push_back(candidate(QStringLiteral("/h/stuff/item%1").arg(i), 1000 - i));
    return list;
}

// Builds a scanned item whose title is "Probe " plus the last path segment, with its path as both
// url and path and a url-based enrichment key.
ScannableItem scanned(const QString& path, qint64 size)
{
    return ScannableItem{path,        QStringLiteral("Probe ") + path.section(QLatin1Char('/'), -1),
                         path,        size,
                         true,        EnrichmentKey{QStringLiteral("url:") + path},
                         std::nullopt, {}};
}

CleanupGroup group(const QString& id, const QString& provider, Safety safety, std::vector<ScannableItem> items)
{
    CleanupGroup g;
    g.id = id;
    g.providerID = CleanupProviderID{provider};
    g.baselineSafety = safety;
    g.items = std::move(items);
    return g;
}

// The ids of the item lines of a prompt (the lines after the blank line that ends the group list).
std::vector<QString> promptIDs(const LanguageModelRequest& request)
{
    // Item lines follow the last blank line, so everything before it (head and group list) is
    // dropped.
    const QString items = request.prompt.section(QStringLiteral("\n\n"), -1);
    std::vector<QString> ids;
    // The id is the text before the first " | " separator of each line.
    for (const QString& line : items.split(QLatin1Char('\n'))) ids.push_back(line.section(QStringLiteral(" | "), 0, 0));
    return ids;
}

// Promotes every item of the request into `target`.
std::string promoteAll(const LanguageModelRequest& request, const char* target = "cache.npm")
{
    // Each entry is a valid promote with safety seguro, so every item the prompt offered comes
    // back as a promoted patch.
    GeneratedContent entries = GeneratedContent::array();
    for (const QString& id : promptIDs(request)) {
        entries.push_back({{"id", id.toStdString()},
                           {"action", "promote"},
                           {"targetGroupID", target},
                           {"safety", "seguro"},
                           {"reason", "r"}});
    }
    return GeneratedContent{{"entries", entries}}.dump();
}

// Fixture for whole review passes; tests that loop over cases replace model, clock and counters
// before each makeService so cases don't share scripted state.
class ReviewPass : public ::testing::Test {
protected:
    // Clearing this variable keeps passes out of the development-host case, in which
    // ReturnsTheHeuristicPatchesAloneWhenTheModelIsNotAsked shows the model is never asked.
    void SetUp() override { environment.unset("XCTestConfigurationFilePath"); }

    CleanupReviewService makeService(qint64 maxBatches = 3, Poster poster = directPoster())
    {
        // The 30s value is the budget for starting batches; the same clock is passed twice, and
        // AChangeOfTheSystemTimeNeitherStretchesNorCutsTheBudget shows that only advance, not set,
        // moves the budget.
        return CleanupReviewService(
            std::move(poster), maxBatches, 30s, model, clock, clock,
            CleanupReviewService::GroupDirectory{
                lookupOf({QStringLiteral("cache.npm"), QStringLiteral("trash"), QStringLiteral("discover.caches"),
                          QStringLiteral("project.artifacts")}),
                [] { return groupList; }});
    }

    void start(CleanupReviewService& service, const std::vector<CleanupGroup>& groups,
               const std::vector<ScanReviewCandidate>& candidates)
    {
        // The handle is kept so tests can cancel the pass or drop it; the callback stores the last
        // patches and counts how often a result arrives.
        handle = service.review(groups, candidates, [this](std::vector<ReviewPatch> patches) {
            result = std::move(patches);
            ++deliveries;
        });
    }

    // The ids of the reviewed items in the result, in order.
    std::vector<QString> resultPaths() const
    {
        std::vector<QString> paths;
        for (const ReviewPatch& patch : result) {
            // Only promote and reclassify changes carry an item, so any other change kind adds no
            // url.
            if (const auto* p = std::get_if<ReviewPatch::Promote>(&patch.change)) paths.push_back(p->item.url);
            if (const auto* r = std::get_if<ReviewPatch::Reclassify>(&patch.change)) paths.push_back(r->item.url);
        }
        return paths;
    }

    // Replies to request `index` by promoting every id its prompt offered.
    void answer(int index) { model->answer(index, promoteAll(model->requests().at(index).request)); }

    test::ScopedEnvironment environment;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScriptedLanguageModel> model = std::make_shared<ScriptedLanguageModel>();
    // Holds the pass started by start; cancelling it or replacing it is how tests stop or release
    // a pass.
    StreamHandle handle;
    std::vector<ReviewPatch> result;
    int deliveries = 0;
};

// Pending items are the 50 largest candidates, then discovery items from groups whose provider is
// discover, whose baseline safety is revisar and whose size is at least the threshold, each
// numbered by position.
TEST(ReviewPendingItems, TakesTheFiftyLargestCandidatesThenTheLargeDiscoveryItems)
{
    std::vector<ScanReviewCandidate> candidates;
    for (int i = 0; i < 60; ++i) candidates.push_back(candidate(QStringLiteral("/h/c%1").arg(i), (i % 30) * 10));
    candidates.push_back(candidate(QStringLiteral("/h/dir/"), 5000));

    constexpr qint64 threshold = 104'857'600;
    const std::vector<CleanupGroup> groups = {
        group(QStringLiteral("discover.caches"), QStringLiteral("discover"), Safety::revisar,
              {scanned(QStringLiteral("/h/exact"), threshold), scanned(QStringLiteral("/h/small"), threshold - 1),
               scanned(QStringLiteral("/h/huge"), 5 * threshold)}),
        group(QStringLiteral("discover.appSupport"), QStringLiteral("discover"), Safety::seguro,
              {scanned(QStringLiteral("/h/safe"), 9 * threshold)}),
        group(QStringLiteral("discover.other"), QStringLiteral("shallow"), Safety::revisar,
              {scanned(QStringLiteral("/h/shallow"), 9 * threshold)}),
        group(QStringLiteral("anything"), QStringLiteral("discover"), Safety::revisar,
              {scanned(QStringLiteral("/h/provider"), 2 * threshold)}),
    };
    // Here /h/small is one byte short, /h/safe sits in a seguro group and /h/shallow has another
    // provider, so 50 + 3 = 53 items remain.
    const auto items = CleanupReviewService::pendingItems(groups, candidates);
    ASSERT_EQ(items.size(), 53u);

    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].id, QString::number(i));
    // The trailing slash stays in the url but is cut from the path field, and the last-segment
    // name is empty.
    EXPECT_EQ(items[0], (PendingReviewItem{QStringLiteral("0"), QStringLiteral("/h/dir/"), 5000,
                                           QStringLiteral("Name of "), true, QStringLiteral("/h/dir"), std::nullopt}));
    // Sizes 290 down to 130, each pair in input order (c29 before c59), then the first c12.
    EXPECT_EQ(items[1].url, QStringLiteral("/h/c29"));
    EXPECT_EQ(items[2].url, QStringLiteral("/h/c59"));
    // Forty-eight candidates of sizes 290 down to 60 fill indices 1 to 48 after /h/dir/, so index
    // 49 is the first size-50 candidate, c5, ahead of c35.
    EXPECT_EQ(items[49].url, QStringLiteral("/h/c5"));
    EXPECT_EQ(items[49].size, 50);

    // Discovery items keep group-then-item order rather than size order: /h/exact comes before the
    // five-times-larger /h/huge.
    EXPECT_EQ(items[50], (PendingReviewItem{QStringLiteral("50"), QStringLiteral("/h/exact"), threshold,
                                            QStringLiteral("Probe exact"), true, QStringLiteral("/h/exact"),
                                            QStringLiteral("discover.caches")}));
    EXPECT_EQ(items[51].url, QStringLiteral("/h/huge"));
    EXPECT_EQ(items[52].url, QStringLiteral("/h/provider"));
    // Selection goes by provider, so a group id outside the discover names still qualifies and
    // stays the item's current group.
    EXPECT_EQ(items[52].currentGroupID, QStringLiteral("anything"));
}

// Pins the byte length, line count and ends of both fixed texts, so any edit to them changes what
// the model is sent.
TEST(ReviewPrompt, InstructionsAndHeadAreFixedTexts)
{
    const QByteArray instructions = CleanupReviewService::instructions().toUtf8();
    EXPECT_EQ(instructions.size(), 355);
    EXPECT_EQ(instructions,
              QByteArray("Voce revisa resultados de varredura de disco do Vessa em macOS.\n"
                         "Promote apenas candidatos claros de limpeza. Nunca remova itens da lista.\n"
                         "Nunca invente caminhos. Safety revisar na duvida.\n"
                         "Pastas em ~/Library/Logs antigas -> logs.stale. Lixeira -> trash.\n"
                         "Caches de package managers (Homebrew, npm, pnpm, SwiftPM, JetBrains, etc.) -> cache.* "
                         "correspondente."));
    const QByteArray head = CleanupReviewService::promptHead().toUtf8();
    EXPECT_EQ(head.size(), 482);
    EXPECT_EQ(head.count('\n'), 8);
    EXPECT_TRUE(
        head.startsWith("Revise candidatos de limpeza do Vessa. Para cada entrada devolva ReviewEntry com o "
                        "MESMO id.\npromote = "));
    EXPECT_TRUE(head.endsWith("Na duvida, mantenha o item e use revisar para safety.\n\nGrupos validos:\n"));
}

// A prompt line is "id | name | path | group:<id or none> | <size> bytes", using the path field
// rather than the url.
TEST(ReviewPrompt, LinesEscapeLineBreaksInOutsideText)
{
    struct Case {
        PendingReviewItem item;
        const char* line;
    };
    // The third case shows why escaping matters: a raw line break in a name would start a fake
    // item line with id 4; the fourth shows U+2028, carriage return and backslash each become an
    // escape.
    const Case cases[] = {
        {PendingReviewItem{"0", "/h/a", 42, "A", true, "/h/a", std::nullopt}, "0 | A | /h/a | group:none | 42 bytes"},
        {PendingReviewItem{"12", "/h/b", 104857600, "B b", false, "/h/b", QStringLiteral("discover.caches")},
         "12 | B b | /h/b | group:discover.caches | 104857600 bytes"},
        {PendingReviewItem{"3", "/h/x\n4 | y", 1, "x\n4 | y", true, "/h/x\n4 | y", std::nullopt},
         "3 | x\\n4 | y | /h/x\\n4 | y | group:none | 1 bytes"},
        {PendingReviewItem{"5", "/h/p", 0, QString::fromUtf16(u"a\u2028b\r"), true, "/h/p\\q", std::nullopt},
         "5 | a\\u2028b\\r | /h/p\\\\q | group:none | 0 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // SCOPED_TRACE tags any failure with the expected line so the failing case can be
        // identified.
        EXPECT_EQ(CleanupReviewService::promptLine(c.item), QString::fromUtf8(c.line));
    }
}

// Titles come from the localization catalog; an id with no catalog entry, like logs.x_y, falls
// back to the text "x y".
TEST(ReviewPrompt, ListsTheGroupsSortedWithTheirTitles)
{
    // The override is cleared right after the call so later tests read the real catalog.
    Localization::setCatalogOverride(std::map<QString, QString>{
        {QStringLiteral("probe.cache.npm.title"), QStringLiteral("npm Cache")},
        {QStringLiteral("probe.trash.title"), QStringLiteral("Lixeira")},
        {QStringLiteral("probe.cache.Zed.title"), QStringLiteral("Zed")},
    });
    const QString list =
        CleanupReviewService::validGroupList({QStringLiteral("trash"), QStringLiteral("cache.npm"),
                                              QStringLiteral("cache.Zed"), QStringLiteral("logs.x_y")});
    Localization::setCatalogOverride(std::nullopt);
    // The sort compares bytes, so cache.Zed precedes cache.npm because uppercase letters sort
    // before lowercase.
    EXPECT_EQ(list.toStdString(), "- cache.Zed: Zed\n- cache.npm: npm Cache\n- logs.x_y: x y\n- trash: Lixeira");
    // An empty id list gives an empty string, not a lone line break.
    EXPECT_EQ(CleanupReviewService::validGroupList({}), QString());
}

// The registry list has one "- id: title" line per registered probe, sorted by UTF-8 bytes,
// without project.artifacts, and reads the same on a second call.
TEST(ReviewPrompt, TheRegistryListNamesEveryProbeGroupOnce)
{
    const QString list = CleanupReviewService::registryValidGroupList();
    const QStringList lines = list.split(QLatin1Char('\n'));
    const auto probes = ProbeRegistry::allProbes();
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(probes.size()));
    QStringList sorted = lines;
    // Sorting by UTF-8 bytes matches the byte order validGroupList uses.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    EXPECT_EQ(lines, sorted);
    for (const auto& probe : probes) {
        const QString id = probe->metadata().id;
        EXPECT_TRUE(lines.contains(QStringLiteral("- ") + id + QStringLiteral(": ") + LocalizedTitles::probeTitle(id)))
            << id.toStdString();
    }
    EXPECT_FALSE(list.contains(QStringLiteral("project.artifacts")));
    EXPECT_EQ(CleanupReviewService::registryValidGroupList(), list);
}

// The only item sits in a seguro group and there are no candidates, so nothing is pending and the
// empty result arrives during review itself, with no model session.
TEST_F(ReviewPass, NothingToReviewGivesAnEmptyAnswerWithoutTheModel)
{
    auto service = makeService();
    start(service,
          {group(QStringLiteral("discover.caches"), QStringLiteral("discover"), Safety::seguro,
                 {scanned(QStringLiteral("/h/big"), 1'000'000'000)})},
          {});
    EXPECT_EQ(deliveries, 1);
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(model->sessions().empty());
}

// Whatever heuristics place is delivered alone when the model is unavailable, the batch limit is
// zero or negative, or heuristics place every item.
TEST_F(ReviewPass, ReturnsTheHeuristicPatchesAloneWhenTheModelIsNotAsked)
{
    struct Case {
        const char* label;
        LanguageModelAvailability availability;
        bool developmentHost;
        qint64 maxBatches;
        bool onlyPlacedItems;
    };
    const Case cases[] = {
        {"development host", LanguageModelAvailability::available, true, 3, false},
        {"device not eligible", LanguageModelAvailability::deviceNotEligible, false, 3, false},
        {"not enabled", LanguageModelAvailability::notEnabled, false, 3, false},
        {"not ready", LanguageModelAvailability::modelNotReady, false, 3, false},
        {"no batches allowed", LanguageModelAvailability::available, false, 0, false},
        {"negative batches", LanguageModelAvailability::available, false, -2, false},
        {"nothing left for the model", LanguageModelAvailability::available, false, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::ScopedEnvironment host;
        // Setting the variable, even to an empty value, is what makes the host count as a
        // development host.
        if (c.developmentHost) host.set("XCTestConfigurationFilePath", "");
        model = std::make_shared<ScriptedLanguageModel>();
        model->setAvailability(c.availability);
        deliveries = 0;
        auto service = makeService(c.maxBatches);
        // The trash candidate and the npm cache item are placed by heuristics; only
        // /h/stuff/unknown would need the model.
        std::vector<ScanReviewCandidate> candidates = {candidate(QStringLiteral("/h/.Trash/old"), 50)};
        if (!c.onlyPlacedItems) candidates.push_back(candidate(QStringLiteral("/h/stuff/unknown"), 40));
        start(service,
              {group(QStringLiteral("discover.caches"), QStringLiteral("discover"), Safety::revisar,
                     {scanned(QStringLiteral("/h/.npm/_cacache"), 200'000'000)})},
              candidates);
        EXPECT_EQ(deliveries, 1);
        // The npm cache item was already grouped, so it comes back as a reclassify out of
        // discover.caches rather than a promote.
        EXPECT_EQ(result, (std::vector<ReviewPatch>{
                              promoted(QStringLiteral("/h/.Trash/old"), 50, QStringLiteral("trash")),
                              reclassified(QStringLiteral("/h/.npm/_cacache"), 200'000'000,
                                           QStringLiteral("discover.caches"), QStringLiteral("cache.npm")),
                          }));
        EXPECT_TRUE(model->sessions().empty());
    }
}

// Items go to the model ten per batch, one batch at a time, and at most maxBatches (three here)
// batches run.
TEST_F(ReviewPass, AsksAboutAtMostThreeBatchesOfTenOneAtATime)
{
    struct Case {
        int items;
        std::vector<std::size_t> batchSizes;
    };
    // 25 items make batches 10, 10, 5; 45 items stop after three full batches, so 15 items are
    // never sent.
    const Case cases[] = {{25, {10, 10, 5}}, {45, {10, 10, 10}}, {30, {10, 10, 10}}, {1, {1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        model = std::make_shared<ScriptedLanguageModel>();
        deliveries = 0;
        auto service = makeService();
        start(service, {}, looseCandidates(c.items));
        for (std::size_t batch = 0; batch < c.batchSizes.size(); ++batch) {
            ASSERT_EQ(model->requests().size(), batch + 1) << "the next batch waits for the one before";
            EXPECT_EQ(promptIDs(model->requests()[batch].request).size(), c.batchSizes[batch]);
            // Ids run on across batches, so batch 1 opens with id 10 and batch 2 with id 20.
            EXPECT_EQ(promptIDs(model->requests()[batch].request).front(), QString::number(batch * 10));
            EXPECT_EQ(deliveries, 0);
            answer(static_cast<int>(batch));
        }
        EXPECT_EQ(model->requests().size(), c.batchSizes.size());
        EXPECT_EQ(deliveries, 1);
        // Each answer promotes all it was offered, so the result holds min(items, 30) patches.
        EXPECT_EQ(result.size(), static_cast<std::size_t>(std::min(c.items, 30)));
        const auto sessions = model->sessions();
        ASSERT_EQ(sessions.size(), c.batchSizes.size()) << "one session per batch";
        for (const auto& session : sessions) EXPECT_EQ(session.prewarmCount, 1);
    }
}

// Pins the full request: session instructions, prompt text, schema in prompt, zero temperature and
// the ReviewBatch schema.
TEST_F(ReviewPass, SendsTheExactInstructionsPromptAndOptions)
{
    auto service = makeService();
    start(service,
          {group(QStringLiteral("discover.caches"), QStringLiteral("discover"), Safety::revisar,
                 {scanned(QStringLiteral("/h/Big Folder"), 300'000'000)})},
          {candidate(QStringLiteral("/h/stuff/a"), 7), candidate(QStringLiteral("/h/.Trash/x"), 6),
           candidate(QStringLiteral("/h/stuff/b"), 5)});

    ASSERT_EQ(model->sessions().size(), 1u);
    EXPECT_EQ(model->sessions()[0].instructions, CleanupReviewService::instructions());
    const auto requests = model->requests();
    ASSERT_EQ(requests.size(), 1u);
    // Id 1 (the trash candidate) is placed by heuristics and left out, but numbering isn't closed
    // up, so the prompt jumps from 0 to 2; the discovery item comes last as id 3.
    EXPECT_EQ(requests[0].request.prompt.toStdString(),
              CleanupReviewService::promptHead().toStdString() +
                  "- cache.npm: npm\n- trash: Trash\n\n"
                  "0 | Name of a | /h/stuff/a | group:none | 7 bytes\n"
                  "2 | Name of b | /h/stuff/b | group:none | 5 bytes\n"
                  "3 | Probe Big Folder | /h/Big Folder | group:discover.caches | 300000000 bytes");
    EXPECT_TRUE(requests[0].request.includeSchemaInPrompt);
    EXPECT_EQ(requests[0].request.options.temperature, 0.0);
    EXPECT_EQ(requests[0].request.schema.jsonSchema(), ReviewBatch::generationSchema().jsonSchema());
}

// Id 0 is the loose candidate and id 1 the grouped discovery item; each case sends one answer and
// checks the patches it maps to.
TEST_F(ReviewPass, MapsAnswersToPatches)
{
    const QString loose = QStringLiteral("/h/stuff/loose");
    const QString found = QStringLiteral("/h/Found");
    constexpr qint64 foundSize = 200'000'000;
    const auto entry = [](const char* id, const char* action, const char* target) {
        GeneratedContent e = {{"id", id}, {"action", action}};
        if (target) e["targetGroupID"] = target;
        e["safety"] = "revisar";
        e["reason"] = "r";
        return e;
    };
    struct Case {
        const char* label;
        std::vector<GeneratedContent> entries;
        std::vector<ReviewPatch> patches;
    };
    // Entries with an id not offered, a demote action, or a missing, empty or unlisted target are
    // skipped; a reclassify into the item's own group or of a loose item becomes a promote.
    const Case cases[] = {
        {"foreign id", {entry("7", "promote", "cache.npm")}, {}},
        {"demote", {entry("0", "demote", "cache.npm")}, {}},
        {"absent target", {entry("0", "promote", nullptr)}, {}},
        {"empty target", {entry("0", "promote", "")}, {}},
        {"unknown target", {entry("1", "reclassify", "cache.nope")}, {}},
        {"promote of a grouped item", {entry("1", "promote", "cache.npm")}, {promoted(found, foundSize, "cache.npm")}},
        {"reclassify into another group",
         {entry("1", "reclassify", "cache.npm")},
         {reclassified(found, foundSize, "discover.caches", "cache.npm")}},
        {"reclassify into the same group",
         {entry("1", "reclassify", "discover.caches")},
         {promoted(found, foundSize, "discover.caches")}},
        {"reclassify of a loose candidate", {entry("0", "reclassify", "trash")}, {promoted(loose, 10, "trash")}},
        {"a table id the list does not offer",
         {entry("0", "promote", "project.artifacts")},
         {promoted(loose, 10, "project.artifacts")}},
        {"the same id twice, bad entries between",
         {entry("0", "promote", "trash"), entry("9", "promote", "trash"), entry("0", "demote", "trash"),
          entry("0", "promote", "cache.npm")},
         {promoted(loose, 10, "trash"), promoted(loose, 10, "cache.npm")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        model = std::make_shared<ScriptedLanguageModel>();
        result.clear();
        deliveries = 0;
        auto service = makeService();
        start(service,
              {group(QStringLiteral("discover.caches"), QStringLiteral("discover"), Safety::revisar,
                     {scanned(found, foundSize)})},
              {candidate(loose, 10)});
        // Guards the mapping: without two offered ids the expected patches would not line up with
        // the entries.
        ASSERT_EQ(promptIDs(model->requests().at(0).request), (std::vector<QString>{"0", "1"}));
        model->answer(0, GeneratedContent{{"entries", c.entries}}.dump());
        ASSERT_EQ(deliveries, 1);
        EXPECT_EQ(result, c.patches);
    }
}

// A batch whose reply is an error, not JSON, or holds an action or safety value outside the schema
// contributes nothing, while the batches before and after it still count.
TEST_F(ReviewPass, AFailedBatchYieldsNothingWhileTheOthersCount)
{
    struct Case {
        const char* label;
        Reply reply;
    };
    const Case cases[] = {
        {"model error", Reply::error(QStringLiteral("overloaded"))},
        {"not JSON", Reply::content("no")},
        {"action in another letter case",
         Reply::content(R"({"entries":[{"id":"10","action":"Promote","targetGroupID":"trash",)"
                        R"("safety":"seguro","reason":"r"}]})")},
        {"safety risco", Reply::content(R"({"entries":[{"id":"10","action":"promote","targetGroupID":"trash",)"
                                        R"("safety":"risco","reason":"r"}]})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        model = std::make_shared<ScriptedLanguageModel>();
        result.clear();
        deliveries = 0;
        auto service = makeService();
        // The /h/.Trash/first candidate is placed by heuristics and its patch leads the result;
        // the thirty loose items fill three batches.
        std::vector<ScanReviewCandidate> candidates = looseCandidates(30);
        candidates.push_back(candidate(QStringLiteral("/h/.Trash/first"), 5000));
        start(service, {}, candidates);
        answer(0);
        const int failing = 1;
        if (c.reply.kind == Reply::Kind::error) {
            model->fail(failing, c.reply.failure);
        } else {
            model->answer(failing, c.reply.json);
        }
        // The failure of batch 1 must still let batch 2 start, otherwise only eleven paths would
        // come back.
        ASSERT_EQ(model->requests().size(), 3u) << "the batch after a failed one still runs";
        answer(2);
        ASSERT_EQ(deliveries, 1);
        const auto paths = resultPaths();
        // 1 heuristic patch + 10 from batch 0 + 10 from batch 2 = 21; items 10 to 19 of the failed
        // batch are missing, so index 11 is item20.
        ASSERT_EQ(paths.size(), 21u);
        EXPECT_EQ(paths[0], QStringLiteral("/h/.Trash/first")) << "heuristic patches come first";
        EXPECT_EQ(paths[1], QStringLiteral("/h/stuff/item0"));
        EXPECT_EQ(paths[10], QStringLiteral("/h/stuff/item9"));
        EXPECT_EQ(paths[11], QStringLiteral("/h/stuff/item20"));
    }
}

// A new batch starts only while elapsed time is at most the 30s budget: an answer at exactly
// 30000ms still opens the next batch, one at 30001ms does not.
TEST_F(ReviewPass, StartsNoBatchOnceTheBudgetHasPassed)
{
    struct Case {
        std::chrono::milliseconds firstAnswerAt;
        bool secondBatchStarts;
    };
    const Case cases[] = {{0ms, true}, {29'999ms, true}, {30'000ms, true}, {30'001ms, false}, {45'000ms, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstAnswerAt.count());
        clock = std::make_shared<ManualClock>();
        model = std::make_shared<ScriptedLanguageModel>();
        deliveries = 0;
        auto service = makeService();
        start(service, {}, looseCandidates(25));
        clock->advance(c.firstAnswerAt);
        answer(0);
        // The second batch is started from the first answer, so whether it exists depends on the
        // clock at that moment.
        EXPECT_EQ(model->requests().size(), c.secondBatchStarts ? 2u : 1u);
        if (c.secondBatchStarts) {
            clock->advance(31s);  // started in time, it runs to its end however long it takes
            answer(1);
            EXPECT_EQ(model->requests().size(), 2u) << "the third batch starts past the budget";
        }
        EXPECT_EQ(deliveries, 1);
        EXPECT_EQ(result.size(), c.secondBatchStarts ? 20u : 10u) << "a batch that ends late still counts";
    }
}

// Elapsed time is read from the clock's advance, not its wall time, so a jump of an hour either
// way neither counts toward nor refunds the budget.
TEST_F(ReviewPass, AChangeOfTheSystemTimeNeitherStretchesNorCutsTheBudget)
{
    struct Case {
        const char* name;
        int wallJumpSeconds;
        std::chrono::milliseconds elapsed;
        bool secondBatchStarts;
    };
    const Case cases[] = {{"clock set an hour ahead", 3600, 1s, true}, {"clock set an hour back", -3600, 31s, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock = std::make_shared<ManualClock>();
        model = std::make_shared<ScriptedLanguageModel>();
        deliveries = 0;
        auto service = makeService();
        start(service, {}, looseCandidates(25));
        // Only the wall time jumps; the advance that follows is what the budget sees.
        clock->set(clock->now().addSecs(c.wallJumpSeconds));
        clock->advance(c.elapsed);
        answer(0);
        EXPECT_EQ(model->requests().size(), c.secondBatchStarts ? 2u : 1u);
    }
}

// An unanswered request delivers nothing through 59s; at 60s the request is stopped and the pass
// ends with no patches and no second batch.
TEST_F(ReviewPass, AHungModelCostsItsBatchAndThenTheBudget)
{
    auto service = makeService();
    start(service, {}, looseCandidates(25));
    clock->advance(59s);
    EXPECT_EQ(deliveries, 0);
    clock->advance(1s);
    EXPECT_TRUE(model->isStopped(0));
    EXPECT_EQ(model->requests().size(), 1u);
    EXPECT_EQ(deliveries, 1);
    EXPECT_TRUE(result.empty());
}

// With a deferred poster, work runs only when the queue is drained, so cancelling can be tested
// both before the first batch starts and while one runs.
TEST_F(ReviewPass, CancellingDeliversNothingAndStopsTheRunningRequest)
{
    std::vector<std::function<void()>> queued;
    // Calls are queued instead of run, so the service's posted steps wait for drain.
    const Poster deferred = [&queued](std::function<void()> call) { queued.push_back(std::move(call)); };
    // Calls queued while draining run in the same loop, so the pass is driven as far as it can go.
    const auto drain = [&queued] {
        while (!queued.empty()) {
            auto call = std::move(queued.front());
            queued.erase(queued.begin());
            call();
        }
    };

    auto before = makeService(3, deferred);
    start(before, {}, looseCandidates(5));
    // Cancelling before draining means no session is ever opened and no result arrives.
    handle.cancel();
    drain();
    EXPECT_TRUE(model->sessions().empty()) << "cancelled before its first batch";
    EXPECT_EQ(deliveries, 0);

    auto during = makeService(3, deferred);
    start(during, {}, looseCandidates(25));
    drain();
    ASSERT_EQ(model->requests().size(), 1u);
    // Cancelling mid-batch stops the running request; a late answer and a passing timeout after
    // that start nothing and deliver nothing.
    handle.cancel();
    drain();
    EXPECT_TRUE(model->isStopped(0));
    answer(0);
    drain();
    clock->advance(61s);
    drain();
    EXPECT_EQ(model->requests().size(), 1u) << "no further batch starts";
    EXPECT_EQ(deliveries, 0);
}

// With a responder answering on the spot, the whole pass finishes inside review: 40 items make
// four batches of ten, the limit of 1000 being no bound.
TEST_F(ReviewPass, DroppingTheHandleOfAFinishedPassIsHarmless)
{
    model->setResponder([](const LanguageModelRequest& request) { return Reply::content(promoteAll(request)); });
    auto service = makeService(1000);
    start(service, {}, looseCandidates(40));
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(result.size(), 40u) << "answers that come at once still run every batch";
    EXPECT_EQ(model->requests().size(), 4u);
    // Replacing the finished pass's handle must not trigger another delivery.
    handle = StreamHandle();
    EXPECT_EQ(deliveries, 1);
}

}  // namespace
}  // namespace vessa
