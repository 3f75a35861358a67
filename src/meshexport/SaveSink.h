#pragma once
// A buffered writer on top of an atomic save or a scratch file: the writers put small
// pieces (a vertex, a line of text), the sink hands the file large blocks.
#include "AtomicSave.h"

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

class TSaveSink {
  public:
    explicit TSaveSink(TAtomicSave &Save, std::size_t BufferSize = std::size_t(1) << 20);
    explicit TSaveSink(TScratchFile &Scratch, std::size_t BufferSize = std::size_t(1) << 20);
    ~TSaveSink() = default;
    TSaveSink(const TSaveSink &) = delete;
    TSaveSink &operator=(const TSaveSink &) = delete;

    void Put(const void *Data, std::size_t N)
    {
        if (FUsed + N > FBuffer.size())
            Spill(Data, N);
        else {
            std::memcpy(FBuffer.data() + FUsed, Data, N);
            FUsed += N;
        }
    }
    void Put(std::string_view Text) { Put(Text.data(), Text.size()); }
    template <class T> void PutValue(const T &Value) { Put(&Value, sizeof(T)); }
    // Room for at least N bytes at the end of the buffer (N at most the buffer's size),
    // for writers that format in place; Commit(n) keeps n of them.
    char *Reserve(std::size_t N);
    void Commit(std::size_t N) { FUsed += N; }
    // Hands everything buffered to the save.
    void Flush();
    // Bytes put so far.
    std::size_t Written() const { return FFlushed + FUsed; }

  private:
    void Spill(const void *Data, std::size_t N);
    void Hand(const void *Data, std::size_t N);
    TAtomicSave *FSave = nullptr;
    TScratchFile *FScratch = nullptr;
    std::vector<char> FBuffer;
    std::size_t FUsed = 0, FFlushed = 0;
};
