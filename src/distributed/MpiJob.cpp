/*
 * Wraps the MPI calls of one process so that several threads can share them: a single lock covers
 * them, and the long waits poll, letting go of the lock between looks. Sums, gathers, broadcasts
 * and the opening and closing of the shared file are collective, so the ranks must reach them in
 * the same order. Progress travels as small messages to rank 0, which collects them whenever it
 * polls or reports its own. Failures on the shared file are put to a vote, so that the ranks leave
 * opening or closing it with the same outcome.
 */
#include "MpiJob.h"

#include "AtomicSave.h"
#include "StreamIO.h"

#include <mpi.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// Differs from the tags given to Send, so that draining progress never takes a neighbour's bytes.
constexpr int ProgressTag = 1;

void Check(int Result, const char *What)
{
    if (Result == MPI_SUCCESS)
        return;
    char text[MPI_MAX_ERROR_STRING];
    int n = 0;
    MPI_Error_string(Result, text, &n);
    throw std::runtime_error(std::string("MPI ") + What + ": " + std::string(text, std::size_t(n)));
}

std::string Reason(int Result)
{
    char text[MPI_MAX_ERROR_STRING];
    int n = 0;
    MPI_Error_string(Result, text, &n);
    return std::string(text, std::size_t(n));
}
} // namespace

// A send under way: MPI reads Bytes until Request completes, so both must live until FinishSends
// has waited for it.
struct TMpiJob::TSent {
    std::vector<char> Bytes;
    MPI_Request Request = MPI_REQUEST_NULL;
};

TMpiJob::TMpiJob()
{
    // MPI may set handlers of its own; the program's (which remove the temporaries) stay.
    struct sigaction kept[3];
    const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
    // Only reads the present handlers; they are put back right after MPI has started.
    for (int i = 0; i < 3; ++i)
        ::sigaction(signals[i], nullptr, &kept[i]);
    int provided = 0;
    // Serialized means that different threads may call MPI but never two at once, which is what
    // FLock ensures.
    Check(MPI_Init_thread(nullptr, nullptr, MPI_THREAD_SERIALIZED, &provided), "start");
    for (int i = 0; i < 3; ++i)
        ::sigaction(signals[i], &kept[i], nullptr);
    // The destructor does not run when the constructor throws, so MPI is ended here.
    if (provided < MPI_THREAD_SERIALIZED) {
        MPI_Finalize();
        throw std::runtime_error("the MPI library does not take calls from more than one thread");
    }
    MPI_Comm_rank(MPI_COMM_WORLD, &FRank);
    MPI_Comm_size(MPI_COMM_WORLD, &FRanks);
    MPI_Comm local;
    // Ranks that can share memory are those on one machine; if the split fails, FLocalRanks stays
    // 1.
    if (MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, FRank, MPI_INFO_NULL, &local) ==
        MPI_SUCCESS) {
        MPI_Comm_size(local, &FLocalRanks);
        MPI_Comm_free(&local);
    }
}

TMpiJob::~TMpiJob()
{
    // A destructor must not throw, and MPI has to be ended even when a send failed.
    try {
        FinishSends();
    } catch (...) {
    }
    MPI_Finalize();
}

void TMpiJob::Abort(int Code)
{
    // _Exit does not flush the standard streams, so messages still buffered would be lost without
    // this.
    std::fflush(stdout);
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, Code);
    std::_Exit(Code);
}

void TMpiJob::WaitForAll()
{
    MPI_Request request;
    {
        // The barrier is started without blocking, so that this rank can test it and let go of the
        // lock in between, when worker threads may report progress.
        std::lock_guard lock(FLock);
        Check(MPI_Ibarrier(MPI_COMM_WORLD, &request), "wait");
    }
    for (;;) {
        {
            std::lock_guard lock(FLock);
            int done = 0;
            Check(MPI_Test(&request, &done, MPI_STATUS_IGNORE), "wait");
            if (done)
                return;
            DrainProgress();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

std::int64_t TMpiJob::ExclusiveSum(std::int64_t V)
{
    std::lock_guard lock(FLock);
    std::int64_t before = 0;
    Check(MPI_Exscan(&V, &before, 1, MPI_INT64_T, MPI_SUM, MPI_COMM_WORLD), "scan");
    // MPI leaves rank 0's result undefined, as no rank comes before it. With 5, 7 and 2 on three
    // ranks the results are 0, 5 and 12.
    return FRank == 0 ? 0 : before;
}

std::int64_t TMpiJob::Sum(std::int64_t V)
{
    std::lock_guard lock(FLock);
    std::int64_t all = 0;
    Check(MPI_Allreduce(&V, &all, 1, MPI_INT64_T, MPI_SUM, MPI_COMM_WORLD), "sum");
    return all;
}

bool TMpiJob::AllTrue(bool V)
{
    std::lock_guard lock(FLock);
    // The minimum over ones and zeros is 1 only when every rank gave true.
    int in = V ? 1 : 0, all = 0;
    Check(MPI_Allreduce(&in, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD), "check");
    return all == 1;
}

std::vector<char> TMpiJob::AllGather(const void *Data, std::size_t Bytes)
{
    std::lock_guard lock(FLock);
    std::vector<char> all(Bytes * std::size_t(FRanks));
    Check(MPI_Allgather(Data, int(Bytes), MPI_BYTE, all.data(), int(Bytes), MPI_BYTE, MPI_COMM_WORLD),
          "gather");
    return all;
}

std::string TMpiJob::Broadcast(const std::string &Text)
{
    std::lock_guard lock(FLock);
    // The length goes first, since the other ranks must size their buffer before the text arrives.
    long long n = FRank == 0 ? (long long)Text.size() : 0;
    Check(MPI_Bcast(&n, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD), "broadcast");
    std::string out = FRank == 0 ? Text : std::string(std::size_t(n), '\0');
    Check(MPI_Bcast(out.data(), int(n), MPI_CHAR, 0, MPI_COMM_WORLD), "broadcast");
    return out;
}

void TMpiJob::Send(int To, int Tag, std::vector<char> Bytes)
{
    // MPI counts bytes in an int, so a larger size would not survive the cast below.
    if (Bytes.size() > std::size_t(INT_MAX))
        throw std::runtime_error("a seam of more than 2 GB cannot be sent");
    std::lock_guard lock(FLock);
    auto s = std::make_unique<TSent>();
    s->Bytes = std::move(Bytes);
    Check(MPI_Isend(s->Bytes.data(), int(s->Bytes.size()), MPI_BYTE, To, Tag, MPI_COMM_WORLD, &s->Request),
          "send");
    FSent.push_back(std::move(s));
}

std::vector<char> TMpiJob::Receive(int From, int Tag)
{
    for (;;) {
        {
            // The probe tells the size to allocate. Probe and receive share one hold of the lock,
            // so no other thread can take the message between them; the lock is free during the
            // sleep.
            std::lock_guard lock(FLock);
            int there = 0;
            MPI_Status status;
            Check(MPI_Iprobe(From, Tag, MPI_COMM_WORLD, &there, &status), "receive");
            if (there) {
                int n = 0;
                Check(MPI_Get_count(&status, MPI_BYTE, &n), "receive");
                std::vector<char> bytes(static_cast<std::size_t>(n));
                Check(MPI_Recv(bytes.data(), n, MPI_BYTE, From, Tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE),
                      "receive");
                return bytes;
            }
            DrainProgress();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void TMpiJob::FinishSends()
{
    std::lock_guard lock(FLock);
    for (auto &s : FSent)
        Check(MPI_Wait(&s->Request, MPI_STATUS_IGNORE), "send");
    FSent.clear();
}

void TMpiJob::ShowProgress(std::function<void(int)> Show, int Weight)
{
    // Gathered before the lock is taken for the fields. Filling FPercents is what switches
    // DrainProgress on: until then rank 0 leaves incoming progress queued in MPI.
    const std::vector<char> all = AllGather(&Weight, sizeof Weight);
    std::lock_guard lock(FLock);
    FWeights.assign(std::size_t(FRanks), 0);
    std::memcpy(FWeights.data(), all.data(), all.size());
    FPercents.assign(std::size_t(FRanks), 0);
    FShow = std::move(Show);
}

void TMpiJob::Progress(int Percent)
{
    std::lock_guard lock(FLock);
    if (FRank != 0) {
        // Workers may report the same percentage many times; only a change is worth a message.
        if (Percent == FLastSent)
            return;
        FLastSent = Percent;
        MPI_Send(&Percent, 1, MPI_INT, 0, ProgressTag, MPI_COMM_WORLD); // a few bytes: not held up
        return;
    }
    if (!FPercents.empty())
        FPercents[0] = Percent;
    DrainProgress();
}

void TMpiJob::DrainProgress()
{
    if (FRank != 0 || FPercents.empty())
        return;
    // Takes all the messages waiting, as a rank may have sent several; those of one rank arrive in
    // order, so its latest stays.
    for (;;) {
        int there = 0;
        MPI_Status status;
        MPI_Iprobe(MPI_ANY_SOURCE, ProgressTag, MPI_COMM_WORLD, &there, &status);
        if (!there)
            break;
        int percent = 0;
        MPI_Recv(&percent, 1, MPI_INT, status.MPI_SOURCE, ProgressTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        if (status.MPI_SOURCE > 0 && status.MPI_SOURCE < FRanks)
            FPercents[std::size_t(status.MPI_SOURCE)] = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    }
    double done = 0, all = 0;
    // Weighted mean, rounded down: weights 3 and 1 at 50 and 100 percent give (150 + 100) / 4 =
    // 62. When all weights are zero it stays 0, with no division.
    for (std::size_t r = 0; r < FWeights.size(); ++r) {
        done += double(FWeights[r]) * FPercents[r];
        all += FWeights[r];
    }
    const int percent = all > 0 ? int(done / all) : 0;
    // FShown starts at -1, so the first 0 is shown too; after that only a change of the whole
    // percentage calls FShow.
    if (percent != FShown && FShow) {
        FShown = percent;
        FShow(percent);
    }
}

struct TMpiJob::TFileState {
    MPI_File File = MPI_FILE_NULL;
    bool Regular = true; // a device (written in place) takes no flush to disk
};

TMpiJob::TSharedFile::TSharedFile(TMpiJob &Job, const std::string &Path, const std::string &Shown,
                                  std::uint64_t Inode, bool InPlace)
    : FJob(Job), FShown(Shown), F(std::make_unique<TFileState>())
{
    // lstat looks at the name itself, not at what a link points to. It also sets Regular, which
    // Close relies on to decide whether to flush.
    const auto isTheFile = [&] {
        struct stat st;
        if (::lstat(Path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || std::uint64_t(st.st_ino) != Inode)
            return false;
        F->Regular = S_ISREG(st.st_mode);
        return InPlace || (F->Regular && st.st_uid == ::geteuid());
    };
    std::string reason;
    if (!isTheFile())
        reason = "Its temporary file was replaced";
    else {
        std::lock_guard lock(FJob.FLock);
        // The file is there (made by the atomic save): it is opened, never made.
        const int result =
            MPI_File_open(MPI_COMM_WORLD, Path.c_str(), MPI_MODE_WRONLY, MPI_INFO_NULL, &F->File);
        if (result != MPI_SUCCESS) {
            // Keeps the handle null after a failed open, so that neither the branch below nor the
            // destructor closes it.
            F->File = MPI_FILE_NULL;
            reason = Reason(result);
        } else if (!isTheFile())
            reason = "Its temporary file was replaced";
    }
    // The ranks agree here before any of them writes; one failure makes them all throw. A rank
    // that did open the file closes it first, because the destructor does not run after a throw
    // from the constructor.
    if (!FJob.AllTrue(reason.empty())) {
        if (F->File != MPI_FILE_NULL) {
            std::lock_guard lock(FJob.FLock);
            MPI_File_close(&F->File);
        }
        if (reason.empty())
            reason = "another rank cannot open it";
        throw ESaveError("Cannot write file " + Quoted(FShown) + ". " + reason, reason);
    }
}

TMpiJob::TSharedFile::~TSharedFile()
{
    if (F->File != MPI_FILE_NULL) {
        std::lock_guard lock(FJob.FLock);
        MPI_File_close(&F->File);
    }
}

void TMpiJob::TSharedFile::WriteAt(std::uint64_t Offset, const void *Data, std::size_t N)
{
    std::lock_guard lock(FJob.FLock);
    const char *p = static_cast<const char *>(Data);
    while (N > 0) {
        // MPI's count is an int, so large blocks go in pieces of at most 1 GiB: 2.5 GiB is written
        // as 1, 1 and 0.5.
        const int chunk = int(N < (std::size_t(1) << 30) ? N : (std::size_t(1) << 30));
        MPI_Status status;
        const int result = MPI_File_write_at(F->File, MPI_Offset(Offset), p, chunk, MPI_BYTE, &status);
        int written = 0;
        if (result == MPI_SUCCESS)
            MPI_Get_count(&status, MPI_BYTE, &written);
        // A write can succeed and still be short, which is reported as a full disk.
        if (result != MPI_SUCCESS || written != chunk) {
            const std::string reason = result != MPI_SUCCESS ? Reason(result) : "the disk is full";
            throw ESaveError("Cannot write file " + Quoted(FShown) + ". " + reason, reason);
        }
        p += chunk;
        Offset += std::uint64_t(chunk);
        N -= std::size_t(chunk);
    }
}

void TMpiJob::TSharedFile::Close()
{
    int result;
    {
        // Flushed before closing, and closed even if the flush failed; the flush's error is the
        // one kept. Closing sets the handle to null, so the destructor does not close it again.
        std::lock_guard lock(FJob.FLock);
        result = F->Regular ? MPI_File_sync(F->File) : MPI_SUCCESS;
        const int closed = MPI_File_close(&F->File);
        if (result == MPI_SUCCESS)
            result = closed;
    }
    // Voted on after the lock's scope, so a rank whose own part went well still throws when
    // another's did not, and no rank goes on to put a damaged file in place.
    if (!FJob.AllTrue(result == MPI_SUCCESS)) {
        const std::string reason =
            result == MPI_SUCCESS ? "another rank could not finish it" : Reason(result);
        throw ESaveError("Cannot write file " + Quoted(FShown) + ". " + reason, reason);
    }
}
