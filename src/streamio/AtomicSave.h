#pragma once
// Every file the program saves (X files, pictures, movies) is written through one
// helper, so that all saves follow the same rules:
//  - the new file is written beside the target under a temporary name and renamed
//    over it only when complete: a failed save leaves the old file whole;
//  - a symbolic link stays a link: the file it finally names gets the data;
//  - the file keeps its permissions and its owner;
//  - a save succeeds only where writing the file in place would: a write-protected
//    file (no write permission for anybody, or none for this user) is refused, a new
//    file needs a writable folder. Where the temporary file cannot take the place of
//    the old one with the same owner (a file of another user that this user may
//    write), or the folder refuses new files while the file itself is writable, the
//    file is written in place;
//  - a target that is no regular file (a device such as /dev/null) is written in
//    place.
//  - temporaries and scratch files are made new (never an existing file, link or
//    pipe), private to this user, under names that hold the process's id: a later
//    run removes the ones a killed process left (RemoveStaleScratchFiles).
// Messages name the file printably: "Cannot create file "NAME". reason" when it
// cannot be made, "Cannot write file "NAME". reason" when the data do not fit.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// A save that cannot be made: what() is the whole message, Reason() the part after
// the file's name ("No space left on device"), for callers with their own wording.
class ESaveError : public std::runtime_error {
  public:
    ESaveError(const std::string &Message, std::string Reason)
        : std::runtime_error(Message), FReason(std::move(Reason))
    {
    }
    const std::string &Reason() const { return FReason; }

  private:
    std::string FReason;
};

// What a save of FileName would do, found without creating anything.
struct TSaveTarget {
    std::string Path;     // the file that gets the data: FileName with links followed
    bool Exists = false;  // Path is there (a regular file or a device)
    bool InPlace = false; // written into Path itself, not through a temporary file
};

// Follows FileName's links and checks that it can be saved: the links end (no loop),
// the folder exists and takes a new file (or the file is there and writable), the
// file is no folder and not write-protected. Throws ESaveError
// "Cannot create file "NAME". reason" otherwise.
TSaveTarget CheckSaveTarget(const std::string &FileName);

// One save in progress. The constructor checks the target (as CheckSaveTarget),
// removes the stale temporaries and scratch files beside it (RemoveStaleScratchFiles)
// and opens the file written: a temporary beside the target, or the target itself when
// it is written in place. Commit puts the file in place; a save dropped (by Abandon,
// by the destructor or by a failed Commit) removes the temporary and leaves the old
// file as it was.
class TAtomicSave {
  public:
    explicit TAtomicSave(const std::string &FileName);
    ~TAtomicSave();
    TAtomicSave(const TAtomicSave &) = delete;
    TAtomicSave &operator=(const TAtomicSave &) = delete;

    // The name the data go to now (the temporary, or the target when in place), for
    // writers that open files by name themselves.
    const std::string &WritePath() const { return FWritePath; }
    bool InPlace() const { return FTarget.InPlace; }
    // Appends bytes through the helper's own handle. Throws "Cannot write file".
    void Write(const void *Data, std::size_t N);
    // Writes bytes at Offset from the file's start (for formats that go back to fill
    // in a size), leaving where Write appends as it was. Throws "Cannot write file".
    void WriteAt(std::uint64_t Offset, const void *Data, std::size_t N);
    // Makes the data durable, gives the file the old one's mode and owner and renames
    // it over the target. Throws "Cannot write file" / "Cannot create file"; the
    // temporary is gone then.
    void Commit();
    // Drops the save: the temporary is removed, an old file stays as it was.
    void Abandon() noexcept;

  private:
    std::string FFileName; // as given, for messages
    TSaveTarget FTarget;
    std::string FWritePath;
    int FFd = -1;
    int FSlot = -1; // in the list of temporaries a signal handler removes
    unsigned FMode = 0;
    long FOwner = -1, FGroup = -1; // of the file replaced; -1: a new file
};

// A scratch file for data on their way into a save of FileName (counts known only at
// the end, parts written apart): a new file beside FileName, made exclusively (never
// an existing file, link or pipe under its name) with mode 0600, named
// "FILENAME.part-PID-XXXXXX". It is removed when dropped, and by
// RemoveSaveTemporaries on a signal. Throws ESaveError "Cannot create file "NAME".
// reason" (NAME: FileName).
class TScratchFile {
  public:
    explicit TScratchFile(const std::string &FileName);
    ~TScratchFile();
    TScratchFile(const TScratchFile &) = delete;
    TScratchFile &operator=(const TScratchFile &) = delete;

    const std::string &Path() const { return FPath; }
    // Appends bytes. Throws ESaveError "Cannot write file "NAME". reason".
    void Write(const void *Data, std::size_t N);
    // Copies up to N bytes from Offset into Buffer through the file's own handle;
    // returns how many there were. Throws ESaveError "Cannot write file "NAME".".
    std::size_t ReadAt(std::uint64_t Offset, void *Buffer, std::size_t N) const;
    // The bytes written so far.
    std::uint64_t Size() const { return FSize; }

  private:
    std::string FFileName, FPath;
    int FFd = -1;
    int FSlot = -1;
    std::uint64_t FSize = 0;
};

// Removes, in the folder FileName is in, the temporaries and scratch files that saves
// of processes no longer running left behind (a process killed outright removes
// nothing): regular files of this user named as TAtomicSave and TScratchFile name
// them, whose process id is not alive. Links, other users' files and files of live
// processes stay. Nothing is reported: what cannot be removed stays.
void RemoveStaleScratchFiles(const std::string &FileName) noexcept;

// Writes N bytes as FileName through a TAtomicSave.
void SaveFileAtomically(const std::string &FileName, const void *Data, std::size_t N);

// Removes the temporary file of every save in progress. Safe to call from a signal
// handler (it only reads a fixed table and calls unlink), so a program stopped by a
// signal leaves no temporaries behind.
void RemoveSaveTemporaries() noexcept;
