#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "queue_short.h"

TEST(QueueShort, ThreePutsReadBackNewestFirst)
{
    CQueue_Short q;
    ASSERT_TRUE(q.Init(8));
    for (std::int16_t v : {10, 20, 30})
        q.Put(v);
    EXPECT_EQ(q.Count(), 3);
    EXPECT_EQ(q.OldestIdx(), 0);
    EXPECT_EQ(q.GetFromNewest(0), 30);
    EXPECT_EQ(q.GetPrev(), 30);
    EXPECT_EQ(q.GetPrev(), 20);
    EXPECT_EQ(q.GetFromOldest(1), 20);
}

TEST(QueueShort, FullQueueDropsOldest)
{
    CQueue_Short q;
    ASSERT_TRUE(q.Init(4));
    for (std::int16_t v : {1, 2, 3, 4, 5})
        q.Put(v);
    EXPECT_EQ(q.Count(), 4);
    EXPECT_EQ(q.OldestIdx(), q.Tail());
    q.SeekOldest();
    std::vector<int> got;
    for (int i = 0; i < 4; ++i)
        got.push_back(q.GetNext());
    EXPECT_EQ(got, (std::vector<int>{2, 3, 4, 5}));
}

TEST(QueueShort, CursorWrapsBothWays)
{
    CQueue_Short q;
    ASSERT_TRUE(q.Init(4));
    for (std::int16_t v : {1, 2, 3, 4})
        q.Put(v);
    EXPECT_EQ(q.GetFromOldest(0), 1);
    EXPECT_EQ(q.GetPrev(), 1);
    EXPECT_EQ(q.Pos(), 3);
    EXPECT_EQ(q.GetNext(), 4);
    EXPECT_EQ(q.Pos(), 0);
}

TEST(QueueShort, PutNKeepsTheLastSamples)
{
    CQueue_Short q;
    ASSERT_TRUE(q.Init(4));
    std::vector<std::int16_t> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    q.PutN(ten.data(), 0);
    EXPECT_EQ(q.Count(), 0);
    q.PutN(ten.data(), 10);
    EXPECT_EQ(q.Count(), 4);
    q.SeekOldest();
    std::vector<int> got;
    for (int i = 0; i < 4; ++i)
        got.push_back(q.GetNext());
    EXPECT_EQ(got, (std::vector<int>{7, 8, 9, 10}));
}

TEST(QueueShort, RefusesCapacityBelowOne)
{
    CQueue_Short q;
    EXPECT_FALSE(q.Init(0));
    EXPECT_EQ(q.Size(), 0);
    q.Put(5);  // nothing to store into, nothing to crash
    EXPECT_EQ(q.Count(), 0);
}

// One writer appends a counter while the reader checks that every counted sample is written:
// the newest sample never runs ahead of what the count says (run under the sanitizers).
TEST(QueueShort, ConcurrentWriterAndReaderSeeOnlyWrittenSamples)
{
    CQueue_Short q;
    ASSERT_TRUE(q.Init(40000));
    constexpr int kSamples = 400000;
    std::atomic<bool> done{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int i = 1; i <= kSamples; ++i) {
            q.Put(std::int16_t(i % 30000 + 1));
            written.store(i, std::memory_order_relaxed);
        }
        done = true;
    });
    int bad = 0, checks = 0;
    while (!done) {
        const int n = q.Count();
        if (n < 100)
            continue;
        // Walk back over the newest 100: consecutive values, never an unwritten zero.
        const int before = written.load();
        int walkBad = 0;
        int newer = q.GetFromNewest(0);
        q.GetPrev();
        for (int k = 1; k < 100; ++k) {
            const int older = q.GetPrev();
            if (older == 0 || (newer - older != 1 && !(older == 30000 && newer == 1)))
                ++walkBad;
            newer = older;
        }
        // A reader left behind by a whole buffer's worth of writes reads overwritten slots.
        if (written.load() - before < 30000)
            bad += walkBad;
        ++checks;
    }
    writer.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(q.Count(), 40000);
    EXPECT_EQ(q.GetFromNewest(0), kSamples % 30000 + 1);
    (void)checks;
}
