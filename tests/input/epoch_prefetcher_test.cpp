#include "input/epoch_prefetcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "e_any.h"

namespace {

using outcome = epoch_prefetcher::outcome;

// A source of `count` epochs with times 1, 2, ..., then the given ending; every call is counted.
struct counted_source {
    int count = 0;
    outcome ending = outcome::end;
    int throw_at = 0;  // the call that throws instead of reading, 0 for none
    std::atomic<int> calls{0};

    outcome operator()(tPVA_epoch& out) {
        const int call = ++calls;
        if (call == throw_at) throw e_any("bad record " + std::to_string(call));
        if (call > count) {
            if (ending == outcome::end_with_epoch) out.time = -call;
            return ending;
        }
        out = tPVA_epoch{};
        out.time = call;
        out.pos[0] = 10.0 * call;
        return outcome::epoch;
    }
};

}  // namespace

TEST(epoch_prefetcher, delivers_every_epoch_in_order_then_the_end_as_the_source_gives_it) {
    struct row {
        int count;
        outcome ending;
    };
    // Empty, a single epoch, batch boundaries (batches of 1024), and more epochs than every batch
    // together holds.
    for (const row& r : {row{0, outcome::end}, row{1, outcome::end_with_epoch}, row{1024, outcome::end},
                         row{1025, outcome::end_with_epoch}, row{20000, outcome::end_with_epoch}}) {
        SCOPED_TRACE(r.count);
        counted_source source{r.count, r.ending};
        epoch_prefetcher ahead([&source](tPVA_epoch& out) { return source(out); });
        tPVA_epoch e{};
        for (int n = 1; n <= r.count; ++n) {
            ASSERT_TRUE(ahead.next(e));
            ASSERT_EQ(e.time, n);
            ASSERT_EQ(e.pos[0], 10.0 * n);
        }
        e.time = 123.0;
        EXPECT_FALSE(ahead.next(e));
        // The end hands back what the failed read left, or leaves the output alone.
        EXPECT_EQ(e.time, r.ending == outcome::end_with_epoch ? -(r.count + 1) : 123.0);
        // After the end the source is asked again, as without reading ahead.
        EXPECT_FALSE(ahead.next(e));
        EXPECT_EQ(source.calls.load(), r.count + 2);
    }
}

TEST(epoch_prefetcher, an_exception_arrives_at_its_place_in_the_stream) {
    counted_source source{1000, outcome::end, 600};
    epoch_prefetcher ahead([&source](tPVA_epoch& out) { return source(out); });
    tPVA_epoch e{};
    for (int n = 1; n < 600; ++n) ASSERT_TRUE(ahead.next(e)) << n;
    EXPECT_EQ(e.time, 599);
    try {
        ahead.next(e);
        FAIL() << "no exception";
    } catch (const e_any& failure) {
        EXPECT_EQ(failure._description(), "bad record 600");
    }
    EXPECT_EQ(e.time, 599);  // untouched by the failed read
    // The reading goes on where the source stands.
    ASSERT_TRUE(ahead.next(e));
    EXPECT_EQ(e.time, 601);
}

TEST(epoch_prefetcher, stop_ends_the_reading_of_an_endless_source) {
    counted_source source{1 << 30, outcome::end};
    epoch_prefetcher ahead([&source](tPVA_epoch& out) { return source(out); });
    tPVA_epoch e{};
    for (int n = 1; n <= 10; ++n) ASSERT_TRUE(ahead.next(e));
    ahead.stop();
    const int calls = source.calls.load();
    EXPECT_LT(calls, 100000);  // reads ahead by a few batches, not to the end
    EXPECT_FALSE(ahead.next(e));
    EXPECT_EQ(source.calls.load(), calls);
}

TEST(epoch_prefetcher, destroying_a_running_prefetcher_stops_its_thread) {
    counted_source source{1 << 30, outcome::end};
    {
        epoch_prefetcher ahead([&source](tPVA_epoch& out) { return source(out); });
        tPVA_epoch e{};
        ASSERT_TRUE(ahead.next(e));
    }
    // Nothing reads on once the prefetcher is gone.
    const int calls = source.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(source.calls.load(), calls);
}
