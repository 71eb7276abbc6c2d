#include "probes/ScanSizeMemo.h"

#include "probes/DiskSizeCalculator.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace vessa;

namespace {

// Answers the path's length (plus one for the link-aware way) and counts each way's requests.
class CountingSizes final : public SizeCalculating {
public:
    qint64 size(const FileUrl& url, bool preferDiskUsage, std::stop_token = {}) const override
    {
        count((preferDiskUsage ? "du:" : "size:") + url);
        return url.size();
    }
    qint64 linkAwareSize(const FileUrl& url, std::stop_token = {}) const override
    {
        count("link:" + url);
        return url.size() + 1;
    }
    int requests(const QString& key) const
    {
        std::lock_guard lock(mutex_);
        const auto found = counts_.find(key);
        return found == counts_.end() ? 0 : found->second;
    }

private:
    void count(const QString& key) const
    {
        // Slow enough for the other askers to arrive while it measures.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard lock(mutex_);
        ++counts_[key];
    }
    mutable std::mutex mutex_;
    mutable std::map<QString, int> counts_;
};

}  // namespace

TEST(ScanSizeMemo, MeasuresEachFolderOnceForEveryProbeThatAsks)
{
    auto inner = std::make_shared<CountingSizes>();
    const ScanSizeMemo sizes(inner);
    std::vector<qint64> answers(6);
    {
        std::vector<std::jthread> askers;
        for (auto& answer : answers) askers.emplace_back([&] { answer = sizes.size("/h/Caches/pip", true); });
    }
    EXPECT_EQ(inner->requests("du:/h/Caches/pip"), 1);
    for (qint64 answer : answers) EXPECT_EQ(answer, 13);

    // Another way of measuring, or another folder, is measured on its own, once.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sizes.size("/h/Caches/pip", false), 13);
        EXPECT_EQ(sizes.linkAwareSize("/h/Caches/pip"), 14);
        EXPECT_EQ(sizes.size("/h/Caches/Yarn", true), 14);
    }
    EXPECT_EQ(inner->requests("size:/h/Caches/pip"), 1);
    EXPECT_EQ(inner->requests("link:/h/Caches/pip"), 1);
    EXPECT_EQ(inner->requests("du:/h/Caches/Yarn"), 1);
    // Another scan has a memo of its own, so it measures afresh.
    EXPECT_EQ(ScanSizeMemo(inner).size("/h/Caches/pip", true), 13);
    EXPECT_EQ(inner->requests("du:/h/Caches/pip"), 2);
}

TEST(ScanSizeMemo, SharedSizesEqualTheCalculatorsOwn)
{
    test::TempHome home;
    home.makeFile("cache/a/blob", 10'000);
    const QString original = home.makeFile("cache/b/original", 20'000);
    // A second name of the same file counts once per measurement.
    ASSERT_EQ(::link(QFile::encodeName(original).constData(),
                     QFile::encodeName(home.at("cache/a/second name")).constData()),
              0);
    home.makeFile("outside/big", 300'000);
    home.makeLink("cache/to-outside", home.at("outside/big"));
    {
        // Sparse: a large length with few blocks behind it.
        QFile sparse(home.at("cache/b/sparse"));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(50'000'000));
        sparse.seek(25'000'000);
        sparse.write("x", 1);
    }
    const auto direct = std::make_shared<DiskSizeCalculator>();
    const ScanSizeMemo shared(direct);
    for (const char* relative : {"cache", "cache/a", "cache/b", "cache/to-outside", "cache/b/sparse", "missing"}) {
        SCOPED_TRACE(relative);
        const QString path = home.at(relative);
        const qint64 own = direct->size(path, true);
        EXPECT_EQ(shared.size(path, true), own);
        EXPECT_EQ(shared.size(path, true), own);  // the shared answer
        EXPECT_EQ(shared.linkAwareSize(path), direct->linkAwareSize(path));
    }
    EXPECT_LT(direct->size(home.at("cache/b/sparse"), true), 1'000'000);
}
