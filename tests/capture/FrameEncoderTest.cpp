// The thread that codes a movie's frames: order, a full queue, failures and the
// finish, with a writer that records what it is given.
#include "FrameEncoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <vector>

namespace {
// A tiny frame that carries its number in its first pixel.
QImage Numbered(int N)
{
    QImage frame(4, 4, QImage::Format_RGB32);
    frame.fill(QRgb(N));
    return frame;
}
int NumberOf(const QImage &Frame)
{
    // A pixel of an RGB32 picture reads back with alpha 255, so the top byte is masked off: frame
    // 5 reads as 0xFF000005 and gives 5.
    return int(Frame.pixel(0, 0) & 0xFFFFFF);
}
} // namespace

TEST(FrameEncoder, WritesEveryFrameInOrderAndFinishesWhatIsQueued)
{
    // Both ways of ending must write out what is still queued: the second pass never calls Finish
    // and leaves that to the destructor.
    for (const bool explicitFinish : {true, false}) {
        SCOPED_TRACE(explicitFinish ? "Finish" : "destructor");
        // Declared before the encoder, so they outlive its thread, and read only once the inner
        // block has ended it.
        std::vector<int> written;
        std::thread::id writer;
        {
            TFrameEncoder encoder(
                [&](const QImage &Frame) {
                    writer = std::this_thread::get_id();
                    // Slows the writer down so that the pushing loop runs ahead of it and meets
                    // the limit of 3.
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                    written.push_back(NumberOf(Frame));
                },
                3);
            for (int i = 0; i < 60; ++i)
                encoder.Push(Numbered(i));
            if (explicitFinish) {
                encoder.Finish();
                EXPECT_EQ(encoder.Written(), 60);
                EXPECT_THROW(encoder.Push(Numbered(61)), std::logic_error);
                encoder.Finish(); // a second time does nothing
            }
        }
        ASSERT_EQ(written.size(), 60u);
        for (int i = 0; i < 60; ++i)
            EXPECT_EQ(written[i], i);
        EXPECT_NE(writer, std::this_thread::get_id());
    }
}

TEST(FrameEncoder, AFullQueueMakesTheProducerWait)
{
    // Holds each write until the promise is set; after that every wait returns at once, so the
    // later frames pass too.
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    std::atomic<int> started{0};
    TFrameEncoder encoder(
        [&](const QImage &) {
            ++started;
            gate.wait();
        },
        2);
    // One frame in the writer, two in the queue: the fourth push has to wait.
    encoder.Push(Numbered(0));
    // Frame 0 must have left the queue first. If it still held a place, the push of frame 2 could
    // block this thread, the only one that opens the gate.
    while (started.load() == 0)
        std::this_thread::yield();
    encoder.Push(Numbered(1));
    encoder.Push(Numbered(2));
    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        encoder.Push(Numbered(3));
        pushed = true;
    });
    // A producer that is slow to start also leaves pushed false, so a busy machine cannot make
    // this check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(pushed.load());
    open.set_value();
    producer.join();
    EXPECT_TRUE(pushed.load());
    encoder.Finish();
    EXPECT_EQ(encoder.Written(), 4);
}

TEST(FrameEncoder, AFailedWriteReachesTheProducerOnce)
{
    std::vector<int> written;
    std::atomic<int> told{0};
    std::thread::id toldOn;
    TFrameEncoder encoder(
        [&](const QImage &Frame) {
            // Thrown before the push_back, so frame 5 is never recorded and the list ends at 4.
            if (NumberOf(Frame) == 5)
                throw std::runtime_error("disk full at frame 5");
            written.push_back(NumberOf(Frame));
        },
        4,
        [&] {
            toldOn = std::this_thread::get_id();
            ++told;
        });
    // The producer learns of the failure at the latest when it next pushes.
    std::string seen;
    // The bound ends the loop if no push throws; seen then stays empty and the comparison below
    // fails.
    for (int i = 0; i < 100 && seen.empty(); ++i) {
        try {
            encoder.Push(Numbered(i));
        } catch (const std::runtime_error &e) {
            seen = e.what();
        }
    }
    EXPECT_EQ(seen, "disk full at frame 5");
    EXPECT_TRUE(encoder.Failed());
    // The failure is kept after a push has reported it: Finish raises the same text again, while
    // the callback has still run just once.
    try {
        encoder.Finish();
        ADD_FAILURE() << "Finish did not raise the failure";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "disk full at frame 5");
    }
    EXPECT_EQ(written, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(encoder.Written(), 5);
    EXPECT_EQ(told.load(), 1);
    EXPECT_NE(toldOn, std::this_thread::get_id());
}

TEST(FrameEncoder, QueueSizeFollowsTheFrameSize)
{
    // Frames of about 1.9, 8.3 and 268 million bytes get 16, 8 and 2 places, so larger frames
    // queue in smaller numbers. A size of 0 is accepted as well.
    EXPECT_EQ(TFrameEncoder::CapacityFor(760 * 624 * 4), 16u);
    EXPECT_EQ(TFrameEncoder::CapacityFor(1920 * 1080 * 4), 8u);
    EXPECT_EQ(TFrameEncoder::CapacityFor(8192 * 8192 * 4), 2u);
    EXPECT_EQ(TFrameEncoder::CapacityFor(0), 16u);
}
