#pragma once
// Writes a movie's frames on a thread of its own, so the view goes on drawing while
// the encoder codes what it was given.
//
// Frames wait in a bounded queue and are written in the order they were pushed. A
// full queue makes the producer wait for room: no frame is ever dropped. The first
// write that fails stops the thread (the frames still queued are not written) and is
// kept: Push and Finish raise it on the producer's thread, and OnFailure tells the
// producer as soon as it happens (called on the encoder's thread, once).
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class TFrameEncoder {
  public:
    using TWrite = std::function<void(const QImage &Frame)>;

    // Starts the thread. Write is called there, once per frame; Capacity (at least 1)
    // is the number of frames the queue holds.
    TFrameEncoder(TWrite Write, std::size_t Capacity, std::function<void()> OnFailure = {});
    // Writes what is queued and ends the thread; a failure is dropped (call Finish to
    // see it).
    ~TFrameEncoder();
    TFrameEncoder(const TFrameEncoder &) = delete;
    TFrameEncoder &operator=(const TFrameEncoder &) = delete;

    // Queues Frame, waiting while the queue is full. Raises the failure of an earlier
    // write instead (Frame is not queued then), and std::logic_error after Finish.
    void Push(QImage Frame);
    // Waits until every queued frame is written and ends the thread. Raises the
    // failure of a write, if one failed (each time it is called).
    void Finish();

    bool Failed() const;
    // Frames written so far.
    int Written() const { return FWritten.load(); }
    // The queue's size in frames for frames of Bytes each: as many as fit in 64 MB,
    // from 2 to 16.
    static std::size_t CapacityFor(std::size_t Bytes);

  private:
    void Run();

    TWrite FWrite;
    std::function<void()> FOnFailure;
    std::size_t FCapacity;
    mutable std::mutex FMutex;
    std::condition_variable FHasWork, FHasRoom;
    std::deque<QImage> FQueue;
    bool FClosing = false;
    std::exception_ptr FFailure;
    std::atomic<int> FWritten{0};
    std::thread FThread;
};
