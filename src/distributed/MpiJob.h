#pragma once
// The ranks of one job as this process takes part in them: MPI started and ended, the
// few exchanges a distributed build makes (sums over the ranks, bytes to and from a
// neighbour), the whole job's progress shown by rank 0, and a file all ranks write.
// Every call is made under one lock, so the build's worker threads may report
// progress while the main thread waits.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TMpiJob {
  public:
    // Starts MPI; the handlers of SIGINT, SIGTERM and SIGHUP stay those the program set.
    TMpiJob();
    // Ends MPI (every rank must get here, or call Abort).
    ~TMpiJob();
    TMpiJob(const TMpiJob &) = delete;
    TMpiJob &operator=(const TMpiJob &) = delete;

    int Rank() const { return FRank; }
    int Ranks() const { return FRanks; }
    // The ranks of the job on this machine (this one among them).
    int LocalRanks() const { return FLocalRanks; }
    // Ends every rank of the job at once: the launcher stops the others with a signal,
    // on which they remove their temporaries.
    [[noreturn]] void Abort(int Code);

    // Waits until every rank is here, sleeping between looks (a rank done early takes
    // no CPU from the others; rank 0 keeps showing progress).
    void WaitForAll();
    // Over every rank: the sum of V over the ranks before this one, the sum over all
    // of them, and whether V holds on all of them.
    std::int64_t ExclusiveSum(std::int64_t V);
    std::int64_t Sum(std::int64_t V);
    bool AllTrue(bool V);
    // Every rank's Bytes bytes (the same count on each), in rank order.
    std::vector<char> AllGather(const void *Data, std::size_t Bytes);
    // Rank 0's Text on every rank.
    std::string Broadcast(const std::string &Text);

    // Bytes for rank To under Tag, sent without waiting (held until FinishSends); the
    // bytes rank From sent under Tag, waited for (rank 0 keeps showing progress).
    void Send(int To, int Tag, std::vector<char> Bytes);
    std::vector<char> Receive(int From, int Tag);
    void FinishSends();

    // The job's progress: on rank 0 Show gets the share of the whole job done (0 to
    // 100), each rank's part weighing Weight (its slices). Called by every rank.
    void ShowProgress(std::function<void(int Percent)> Show, int Weight);
    // This rank's part done, from any thread.
    void Progress(int Percent);

    struct TFileState;
    // A file every rank opened by name, written at offsets of each rank's choosing.
    class TSharedFile {
      public:
        // Opens Path on every rank (Shown names it in messages): the file rank 0 made,
        // Inode, checked before and after the opening to be that file still, no link
        // (and, unless the save is made in place, a regular file of this user), so that
        // a file put in its place meanwhile is never written. Throws ESaveError "Cannot
        // write file" on every rank when one of them cannot open it.
        TSharedFile(TMpiJob &Job, const std::string &Path, const std::string &Shown, std::uint64_t Inode,
                    bool InPlace);
        ~TSharedFile();
        TSharedFile(const TSharedFile &) = delete;
        TSharedFile &operator=(const TSharedFile &) = delete;
        // Writes N bytes at Offset. Throws ESaveError "Cannot write file".
        void WriteAt(std::uint64_t Offset, const void *Data, std::size_t N);
        // Makes the data durable and closes the file on every rank. Throws ESaveError on
        // every rank when it failed on one.
        void Close();

      private:
        TMpiJob &FJob;
        std::string FShown;
        std::unique_ptr<TFileState> F;
    };

  private:
    void DrainProgress(); // rank 0, under the lock
    int FRank = 0, FRanks = 1, FLocalRanks = 1;
    std::recursive_mutex FLock;
    struct TSent;
    std::vector<std::unique_ptr<TSent>> FSent;
    std::function<void(int)> FShow;
    std::vector<int> FWeights, FPercents;
    int FShown = -1, FLastSent = -1;
};
