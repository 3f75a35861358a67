#include "ZipPackage.h"

#include "StreamIO.h"
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <minizip/zip.h>
#include <optional>
#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace {
// The zip's file calls, made on the save: minizip writes its entries one after the
// other and goes back to fill in each entry's sizes, so writes go to the position it
// keeps (WriteAt). A failed write is kept here (minizip only sees zero bytes written)
// and thrown once minizip has returned.
struct TZipTarget {
    TAtomicSave *Save = nullptr;
    std::uint64_t Position = 0, End = 0;
    std::optional<ESaveError> Error;
};

voidpf ZCALLBACK ZipOpen(voidpf Opaque, const void *, int)
{
    return Opaque;
}

uLong ZCALLBACK ZipRead(voidpf, voidpf, void *, uLong)
{
    return 0; // the package is only written
}

uLong ZCALLBACK ZipWrite(voidpf, voidpf Stream, const void *Data, uLong Size)
{
    auto &t = *static_cast<TZipTarget *>(Stream);
    if (t.Error)
        return 0;
    try {
        t.Save->WriteAt(t.Position, Data, Size);
    } catch (const ESaveError &e) {
        t.Error = e;
        return 0;
    }
    t.Position += Size;
    t.End = std::max(t.End, t.Position);
    return Size;
}

ZPOS64_T ZCALLBACK ZipTell(voidpf, voidpf Stream)
{
    return static_cast<TZipTarget *>(Stream)->Position;
}

long ZCALLBACK ZipSeek(voidpf, voidpf Stream, ZPOS64_T Offset, int Origin)
{
    auto &t = *static_cast<TZipTarget *>(Stream);
    const std::uint64_t base = Origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                               : Origin == ZLIB_FILEFUNC_SEEK_CUR ? t.Position
                                                                  : t.End;
    t.Position = base + Offset;
    return 0;
}

int ZCALLBACK ZipClose(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK ZipError(voidpf, voidpf Stream)
{
    return static_cast<TZipTarget *>(Stream)->Error ? 1 : 0;
}

// Level 1: for the grid-256 Mandelbox a package a third larger than at the usual
// level 6, written in 2.5 times less time.
constexpr int Level = 1;

// A raw deflate stream, reset for each piece.
class TDeflater {
  public:
    TDeflater()
    {
        if (deflateInit2(&FZ, Level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~TDeflater() { deflateEnd(&FZ); }
    TDeflater(const TDeflater &) = delete;
    TDeflater &operator=(const TDeflater &) = delete;

    // Text deflated as raw deflate blocks that end on a byte boundary (Final: the
    // stream's last block instead), with no reference to what came before.
    void Deflate(const std::string &Text, bool Final, std::string &Out)
    {
        deflateReset(&FZ);
        Out.resize(deflateBound(&FZ, uLong(Text.size())) + 16);
        FZ.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Text.data()));
        FZ.avail_in = uInt(Text.size());
        FZ.next_out = reinterpret_cast<Bytef *>(Out.data());
        FZ.avail_out = uInt(Out.size());
        const int r = deflate(&FZ, Final ? Z_FINISH : Z_SYNC_FLUSH);
        Out.resize(Out.size() - FZ.avail_out);
        if (r != (Final ? Z_STREAM_END : Z_OK) || FZ.avail_in != 0)
            throw std::runtime_error("deflate failed");
    }

  private:
    z_stream FZ{};
};

zip_fileinfo Now()
{
    zip_fileinfo info{};
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    if (localtime_r(&now, &t) && t.tm_year >= 80) {
        info.tmz_date = {uInt(t.tm_sec),  uInt(t.tm_min), uInt(t.tm_hour),
                         uInt(t.tm_mday), uInt(t.tm_mon), uInt(t.tm_year + 1900)};
    } else
        info.tmz_date = {0, 0, 0, 1, 0, 1980};
    return info;
}
} // namespace

struct TZipPackage::TState {
    std::string FileName;
    bool Large = false;
    TZipTarget Target;
    zipFile Zip = nullptr;

    void Check(int Result, const char *What)
    {
        if (Target.Error)
            throw *Target.Error;
        if (Result != ZIP_OK)
            Fail(What);
    }
    [[noreturn]] void Fail(const std::string &Why)
    {
        if (Target.Error)
            throw *Target.Error;
        throw ESaveError("Cannot write file " + Quoted(FileName) + ". " + Why, Why);
    }
    void Open(const char *Name, int Method, bool Raw)
    {
        const zip_fileinfo info = Now();
        Check(zipOpenNewFileInZip4_64(Zip, Name, &info, nullptr, 0, nullptr, 0, nullptr, Method,
                                      Method == 0 ? 0 : Level, Raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                      Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0, Large ? 1 : 0),
              "an entry cannot be started");
    }
    void Write(const std::string &Data)
    {
        for (std::size_t at = 0; at < Data.size();) {
            const std::size_t n = std::min<std::size_t>(Data.size() - at, std::size_t(1) << 30);
            Check(zipWriteInFileInZip(Zip, Data.data() + at, unsigned(n)), "the data cannot be written");
            at += n;
        }
    }
};

TZipPackage::TZipPackage(TAtomicSave &Save, const std::string &FileName, bool Large)
    : F(std::make_unique<TState>())
{
    F->FileName = FileName;
    F->Large = Large;
    F->Target.Save = &Save;
    zlib_filefunc64_def calls{};
    calls.zopen64_file = ZipOpen;
    calls.zread_file = ZipRead;
    calls.zwrite_file = ZipWrite;
    calls.ztell64_file = ZipTell;
    calls.zseek64_file = ZipSeek;
    calls.zclose_file = ZipClose;
    calls.zerror_file = ZipError;
    calls.opaque = &F->Target;
    F->Zip = zipOpen2_64(FileName.c_str(), APPEND_STATUS_CREATE, nullptr, &calls);
    if (!F->Zip)
        F->Fail("the package cannot be started");
}

TZipPackage::~TZipPackage()
{
    if (F->Zip)
        zipClose(F->Zip, nullptr); // after a failure: the save is dropped anyway
}

void TZipPackage::Entry(const char *Name, const std::string &Data, bool Store)
{
    F->Open(Name, Store ? 0 : Z_DEFLATED, false);
    F->Write(Data);
    F->Check(zipCloseFileInZip(F->Zip), "an entry cannot be finished");
}

void TZipPackage::PiecesEntry(const char *Name, std::size_t Pieces,
                              const std::function<void(std::size_t, std::string &)> &Make,
                              const std::function<void(std::size_t)> &Done)
{
    F->Open(Name, Z_DEFLATED, true);
    TWorkerPool pool;
    // A wave is one piece per thread. Two waves' buffers take turns: while the workers
    // make one wave, the caller's thread first writes the wave before it.
    const std::size_t wave = std::size_t(pool.Size());
    struct TMade {
        std::string Text, Deflated;
        uLong Crc = 0;
    };
    std::vector<TMade> made[2] = {std::vector<TMade>(wave), std::vector<TMade>(wave)};
    std::vector<std::unique_ptr<TDeflater>> deflaters(std::size_t(pool.Size()));
    uLong total = crc32(0, nullptr, 0);
    std::uint64_t size = 0;
    std::size_t written = 0;
    // Writes the N pieces of Set that follow the ones written so far.
    const auto write = [&](std::vector<TMade> &Set, std::size_t N) {
        for (std::size_t i = 0; i < N; ++i) {
            F->Write(Set[i].Deflated);
            total = crc32_combine(total, Set[i].Crc, z_off_t(Set[i].Text.size()));
            size += Set[i].Text.size();
            if (Done)
                Done(++written);
        }
    };
    std::size_t waiting = 0; // pieces of the last wave made, not yet written
    for (std::size_t first = 0, turn = 0; first < Pieces; first += wave, turn ^= 1) {
        const std::size_t n = std::min(wave, Pieces - first);
        std::vector<TMade> &set = made[turn];
        std::atomic<std::size_t> next{0};
        pool.Run([&](int Worker) {
            if (Worker == 0)
                write(made[turn ^ 1], waiting);
            std::unique_ptr<TDeflater> &deflater = deflaters[std::size_t(Worker)];
            if (!deflater)
                deflater = std::make_unique<TDeflater>();
            for (std::size_t i; (i = next.fetch_add(1)) < n;) {
                TMade &m = set[i];
                m.Text.clear();
                Make(first + i, m.Text);
                m.Crc = crc32(0, reinterpret_cast<const Bytef *>(m.Text.data()), uInt(m.Text.size()));
                deflater->Deflate(m.Text, false, m.Deflated);
            }
        });
        waiting = n;
        if (first + wave >= Pieces)
            write(set, waiting);
    }
    std::string end;
    TDeflater().Deflate(std::string(), true, end); // the stream's last, empty block
    F->Write(end);
    F->Check(zipCloseFileInZipRaw64(F->Zip, size, total), "an entry cannot be finished");
}

void TZipPackage::Close()
{
    const int r = zipClose(F->Zip, nullptr);
    F->Zip = nullptr;
    F->Check(r, "the package cannot be finished");
}
