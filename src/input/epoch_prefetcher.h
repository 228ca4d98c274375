#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "input/tPVA_epoch.h"

/// Reads the epochs of one trajectory ahead, on a thread of its own, so that parsing and frame conversion
/// overlap the analysis of the epochs already read. The consumer sees exactly what calling the source
/// itself would give, in the same order: the epochs, then the end (with the epoch a failed read leaves,
/// where the source gives one) or the exception the source threw, at its place.
///
/// The thread starts with the first `next` and ends at the source's end or exception; from then on
/// `next` calls the source directly, on the caller's thread, as before the thread existed. `stop` (and
/// the destructor) ends a thread still running, so that the source's objects may be closed after it.
class epoch_prefetcher {
public:
    enum class outcome {
        epoch,           // an epoch was read
        end,             // no epoch; the output is left as it was
        end_with_epoch,  // no epoch; the output holds what the failed read left
    };
    /// Reads one epoch into its argument.
    using source = std::function<outcome(tPVA_epoch&)>;

    /// subject names what the source reads (a file path), for the message of a thread that cannot start.
    explicit epoch_prefetcher(source read, std::string subject = std::string());
    ~epoch_prefetcher();
    epoch_prefetcher(const epoch_prefetcher&) = delete;
    epoch_prefetcher& operator=(const epoch_prefetcher&) = delete;

    /// The next epoch into out: true with an epoch, false at the end (out as the source leaves it).
    /// Rethrows the source's exception where the source threw it. Throws e_any naming the subject when the
    /// reading thread cannot be started.
    bool next(tPVA_epoch& out);

    /// Ends the reading thread, if it runs; epochs read ahead are dropped. The source is not called again.
    void stop();

private:
    static constexpr int batch_count = 8;
    static constexpr int batch_size = 1024;

    struct batch {
        std::vector<tPVA_epoch> epochs;  // reserved once, batch_size
        int size = 0;
        bool last = false;                // the source ended or threw after these epochs
        outcome ending = outcome::end;
        tPVA_epoch end_epoch{};
        std::exception_ptr failure;
    };

    void produce();
    bool finish(const batch& b, tPVA_epoch& out);

    source read_;
    std::string subject_;
    batch batches_[batch_count];
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int ready_ = 0;          // guarded by mutex_: batches filled and not yet consumed
    std::atomic<bool> stopping_{false};

    enum class state { idle, running, direct, stopped };
    state state_ = state::idle;  // the consumer's view
    int consume_batch_ = 0;
    int consume_index_ = 0;
};
