#pragma once
// A zip package (minizip) written into an atomic save, one entry after the other: small
// entries as they are given, and large text entries as a sequence of pieces that are
// made and deflated on the worker threads, a wave at a time, and written in order. Each
// piece is a deflate block ending on a byte boundary (a sync flush), so the entry is one
// deflate stream whatever the number of threads: the same bytes on any machine.
#include "AtomicSave.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TZipPackage {
  public:
    // Large: the entries may pass 4 GB (the zip's 64-bit sizes).
    TZipPackage(TAtomicSave &Save, const std::string &FileName, bool Large);
    ~TZipPackage();
    TZipPackage(const TZipPackage &) = delete;
    TZipPackage &operator=(const TZipPackage &) = delete;

    // A whole entry: deflated, or stored as it is (a PNG, already compressed).
    void Entry(const char *Name, const std::string &Data, bool Store = false);

    // A text entry of Pieces pieces: Make(i, Text) appends piece i's text to Text (from
    // any worker thread, each piece once). As each piece is written Done(pieces so far)
    // is called on the caller's thread; it may throw (a cancel) to stop the entry. A
    // wave (a piece per worker) is made while the one before is written.
    void PiecesEntry(const char *Name, std::size_t Pieces,
                     const std::function<void(std::size_t Piece, std::string &Text)> &Make,
                     const std::function<void(std::size_t Done)> &Done);

    // Writes the zip's directory. Throws ESaveError naming the file for any failure.
    void Close();

  private:
    struct TState;
    std::unique_ptr<TState> F;
};
