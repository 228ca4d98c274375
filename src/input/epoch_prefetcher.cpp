/*
 * Runs a producer thread that fills a ring of batch_count batches of batch_size epochs while the
 * consumer drains them in the same order. ready_, guarded by mutex_ and signalled through
 * changed_, counts batches filled and not yet handed back. The producer marks its final batch
 * last, stores how the source ended and returns; the consumer, on reaching that batch's end, joins
 * the thread and switches to direct calls.
 */
#include "input/epoch_prefetcher.h"

#include <system_error>
#include <utility>

#include "e_any.h"
#include "fault_injection.h"

epoch_prefetcher::epoch_prefetcher(source read, std::string subject)
    : read_(std::move(read)), subject_(std::move(subject)) {
    // Slots are sized once, so reading into them on the producer thread needs no allocation per
    // epoch.
    for (batch& b : batches_) b.epochs.resize(batch_size);
}

epoch_prefetcher::~epoch_prefetcher() { stop(); }

void epoch_prefetcher::produce() {
    int fill = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // With all batch_count batches filled, the producer waits here until the consumer
            // hands one back or a stop is asked.
            changed_.wait(lock, [this] { return ready_ < batch_count || stopping_.load(); });
        }
        if (stopping_.load()) return;

        batch& b = batches_[fill];
        b.size = 0;
        b.last = false;
        b.failure = nullptr;
        try {
            while (b.size < batch_size) {
                tPVA_epoch& slot = b.epochs[b.size];
                const outcome result = read_(slot);
                if (result != outcome::epoch) {
                    b.last = true;
                    b.ending = result;
                    if (result == outcome::end_with_epoch) b.end_epoch = slot;
                    break;
                }
                ++b.size;
                // A stop in mid-batch returns without publishing; the partly filled batch is
                // dropped with the rest.
                if (stopping_.load(std::memory_order_relaxed)) return;
            }
        } catch (...) {
            b.last = true;
            b.failure = std::current_exception();
        }

        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++ready_;
        }
        changed_.notify_all();
        if (b.last) return;
        fill = (fill + 1) % batch_count;
    }
}

bool epoch_prefetcher::next(tPVA_epoch& out) {
    switch (state_) {
        case state::idle: {
            std::string reason;
            if (const int injected = fault_injection::strike(fault_injection::operation::thread_start, subject_)) {
                reason = std::generic_category().message(injected);
            } else {
                try {
                    thread_ = std::thread([this] { produce(); });
                } catch (const std::system_error& e) {
                    reason = e.code().message();
                }
            }
            if (!reason.empty()) {
                state_ = state::stopped;
                throw e_any("Unable to start the thread that reads \"" + subject_ + "\" ahead: " + reason,
                            "epoch_prefetcher", "next");
            }
            state_ = state::running;
            break;
        }
        case state::running:
            break;
        case state::direct:
            return read_(out) == outcome::epoch;
        case state::stopped:
            return false;
    }

    if (consume_index_ == 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ready_ > 0; });
    }
    const batch& b = batches_[consume_batch_];
    if (consume_index_ < b.size) {
        out = b.epochs[consume_index_++];
        // The last batch is never handed back: the call after its final epoch finds consume_index_
        // equal to its size and goes to finish. For example, 1500 epochs then end give batches of
        // 1024 and 476, and the 1501st call returns false.
        if (consume_index_ == b.size && !b.last) {
            // The batch is used up: hand it back for filling.
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                --ready_;
            }
            changed_.notify_all();
            consume_batch_ = (consume_batch_ + 1) % batch_count;
            consume_index_ = 0;
        }
        return true;
    }
    return finish(b, out);
}

bool epoch_prefetcher::finish(const batch& b, tPVA_epoch& out) {
    // The thread has delivered its last batch and ends by itself; the source is the caller's again.
    thread_.join();
    state_ = state::direct;
    if (b.failure) std::rethrow_exception(b.failure);
    if (b.ending == outcome::end_with_epoch) out = b.end_epoch;
    return false;
}

void epoch_prefetcher::stop() {
    if (state_ == state::running) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // Set under the mutex so that a producer between its predicate check and its wait
            // cannot miss the notification.
            stopping_.store(true);
        }
        changed_.notify_all();
        thread_.join();
    }
    state_ = state::stopped;
}
