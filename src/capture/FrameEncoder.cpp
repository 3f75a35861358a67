/*
 * Passes pictures to a thread that writes them in the order they came. Push adds to the queue and
 * Run, on the thread the constructor starts, takes from its front; FMutex guards the queue, the
 * closing flag and the failure. Finish lets the queue drain, joins the thread and rethrows a
 * failed write.
 */
#include "FrameEncoder.h"

#include <algorithm>
#include <stdexcept>

TFrameEncoder::TFrameEncoder(TWrite Write, std::size_t Capacity, std::function<void()> OnFailure)
    : FWrite(std::move(Write)), FOnFailure(std::move(OnFailure)),
      FCapacity(std::max<std::size_t>(Capacity, 1))
{
    FThread = std::thread([this] { Run(); });
}

TFrameEncoder::~TFrameEncoder()
{
    try {
        Finish();
    } catch (...) {
        // Finish is where a caller sees the failure.
    }
}

std::size_t TFrameEncoder::CapacityFor(std::size_t Bytes)
{
    constexpr std::size_t budget = std::size_t(64) << 20;
    // A 1920 x 1080 picture of 4 bytes a pixel takes 8294400 bytes, so the budget gives 8 frames;
    // far larger pictures still get 2.
    return std::clamp<std::size_t>(Bytes ? budget / Bytes : 16, 2, 16);
}

bool TFrameEncoder::Failed() const
{
    const std::lock_guard<std::mutex> lock(FMutex);
    return bool(FFailure);
}

void TFrameEncoder::Push(QImage Frame)
{
    std::unique_lock<std::mutex> lock(FMutex);
    // Failure and closing also end the wait, or the caller could block on a queue that no thread
    // empties.
    FHasRoom.wait(lock, [this] { return FFailure || FClosing || FQueue.size() < FCapacity; });
    if (FFailure)
        std::rethrow_exception(FFailure);
    if (FClosing)
        throw std::logic_error("The movie's frames are no longer taken");
    FQueue.push_back(std::move(Frame));
    lock.unlock();
    FHasWork.notify_one();
}

void TFrameEncoder::Finish()
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FClosing = true;
    }
    FHasWork.notify_one();
    FHasRoom.notify_all();
    // A second call, such as the destructor's, skips the join but still rethrows the failure.
    if (FThread.joinable())
        FThread.join();
    const std::lock_guard<std::mutex> lock(FMutex);
    if (FFailure)
        std::rethrow_exception(FFailure);
}

void TFrameEncoder::Run()
{
    for (;;) {
        QImage frame;
        {
            std::unique_lock<std::mutex> lock(FMutex);
            FHasWork.wait(lock, [this] { return FClosing || !FQueue.empty(); });
            if (FQueue.empty())
                return; // closing, and everything has been written
            // Moved out so that the write below runs without the lock and Push can go on
            // meanwhile.
            frame = std::move(FQueue.front());
            FQueue.pop_front();
        }
        FHasRoom.notify_one();
        try {
            FWrite(frame);
            ++FWritten;
        } catch (...) {
            {
                const std::lock_guard<std::mutex> lock(FMutex);
                FFailure = std::current_exception();
                FQueue.clear();
            }
            FHasRoom.notify_all();
            if (FOnFailure)
                FOnFailure();
            return;
        }
    }
}
