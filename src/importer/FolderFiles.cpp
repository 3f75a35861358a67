/*
 * Hands Assimp read-only streams over files that pass a folder check, and reports reading
 * progress. TFolderFiles::Open opens a file, compares its resolved path with the mesh and the
 * folder, and wraps it in a TFileStream that owns it. Refusals and runtime errors come back as
 * null or zero rather than as exceptions. The progress callback lives in TFolderFiles and its
 * streams only refer to it, so each stream must be closed before that object goes.
 */
#include "FolderFiles.h"

#include "InputFile.h"

#include <assimp/IOStream.hpp>
#include <memory>

namespace {
class TFileStream : public Assimp::IOStream {
  public:
    TFileStream(std::unique_ptr<TInputFile> File, const std::function<void(std::size_t, std::size_t)> &Read)
        : FFile(std::move(File)), FRead(Read)
    {
    }
    std::size_t Read(void *Buffer, std::size_t Size, std::size_t Count) override
    {
        if (Size == 0 || Count == 0)
            return 0;
        const std::uint64_t left = FFile->Size() - std::min(FPos, FFile->Size());
        // Rounds down to whole elements: with 10 bytes left and Size 4, Count becomes at most 2,
        // so Size * Count cannot overflow or pass the end.
        Count = std::size_t(std::min<std::uint64_t>(Count, left / Size));
        std::size_t got = 0;
        // A failed read counts as zero elements and leaves the position where it was.
        try {
            got = FFile->ReadAt(FPos, Buffer, Size * Count);
        } catch (const std::runtime_error &) {
            return 0;
        }
        FPos += got;
        if (FRead)
            FRead(std::size_t(FPos), std::size_t(FFile->Size()));
        // The position moves by the bytes received, but the result counts complete elements: 7
        // bytes at Size 4 give 1.
        return got / Size;
    }
    std::size_t Write(const void *, std::size_t, std::size_t) override { return 0; }
    aiReturn Seek(std::size_t Offset, aiOrigin Origin) override
    {
        std::uint64_t to = 0;
        switch (Origin) {
        case aiOrigin_SET:
            to = Offset;
            break;
        case aiOrigin_CUR:
            to = FPos + Offset;
            break;
        case aiOrigin_END:
            if (Offset > FFile->Size())
                return aiReturn_FAILURE;
            // Offset counts backwards from the end: 4 in a 100-byte file gives position 96. The
            // test above keeps the unsigned subtraction from wrapping.
            to = FFile->Size() - Offset;
            break;
        default:
            return aiReturn_FAILURE;
        }
        // The end itself is a valid position, where Read then returns 0; a refused seek leaves
        // FPos unchanged.
        if (to > FFile->Size())
            return aiReturn_FAILURE;
        FPos = to;
        return aiReturn_SUCCESS;
    }
    std::size_t Tell() const override { return std::size_t(FPos); }
    std::size_t FileSize() const override { return std::size_t(FFile->Size()); }
    void Flush() override {}

  private:
    std::unique_ptr<TInputFile> FFile;
    const std::function<void(std::size_t, std::size_t)> &FRead;
    std::uint64_t FPos = 0;
};
} // namespace

TFolderFiles::TFolderFiles(std::string Folder, std::string Mesh,
                           std::function<void(std::size_t, std::size_t)> Read)
    : FFolder(std::move(Folder)), FMesh(std::move(Mesh)), FRead(std::move(Read))
{
}

// Tries a real Open and drops the stream at once, so the answer follows the same path check as
// reading does. The cast is needed because Open is not const.
bool TFolderFiles::Exists(const char *File) const
{
    std::unique_ptr<Assimp::IOStream> stream(const_cast<TFolderFiles *>(this)->Open(File, "rb"));
    return stream != nullptr;
}

Assimp::IOStream *TFolderFiles::Open(const char *File, const char *Mode)
{
    const std::string mode = Mode ? Mode : "";
    // Only modes made of r, b and t pass, so "w" or "r+" is refused before the disk is touched.
    if (!File || !*File || mode.find_first_not_of("rbt") != std::string::npos)
        return nullptr;
    try {
        auto file = std::make_unique<TInputFile>(File);
        // The file opened is the one checked: its own path, not the name it was given.
        const std::string resolved = file->ResolvedPath();
        // The mesh is let through by its exact path because, as a link, it may resolve to a place
        // outside the folder; companions must lie inside.
        if (resolved != FMesh && !InsideFolder(resolved, FFolder))
            return nullptr;
        return new TFileStream(std::move(file), FRead);
    } catch (const std::runtime_error &) {
        return nullptr;
    }
}

void TFolderFiles::Close(Assimp::IOStream *File)
{
    // Deleting the stream also releases the TInputFile it owns.
    delete File;
}
