#pragma once
// Opening a file that came from outside for reading: regular files only, opened
// without waiting (a FIFO or a device named as a mesh or as one of its companion
// files never blocks the reading), read within the size it had when opened.
#include <cstdint>
#include <string>

class TInputFile {
  public:
    // Opens Path. Throws std::runtime_error with the reason only ("no such file",
    // "not a regular file", "the file cannot be read").
    explicit TInputFile(const std::string &Path);
    ~TInputFile();
    TInputFile(const TInputFile &) = delete;
    TInputFile &operator=(const TInputFile &) = delete;

    int Fd() const { return FFd; }
    // The size seen when it was opened.
    std::uint64_t Size() const { return FSize; }
    // The file's own path, links resolved (of the file opened, not of the name).
    std::string ResolvedPath() const;
    // Up to N bytes from At (never past Size()); the count read, 0 at the end.
    // Throws std::runtime_error("the file cannot be read") on a read error.
    std::size_t ReadAt(std::uint64_t At, void *Buffer, std::size_t N) const;

  private:
    int FFd = -1;
    std::uint64_t FSize = 0;
};

// True when Path lies inside Folder or below it; both are resolved paths.
bool InsideFolder(const std::string &Path, const std::string &Folder);
