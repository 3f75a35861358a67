/*
 * Gathers small pieces in one buffer and hands them in blocks to whichever target the constructor
 * set.
 */
#include "SaveSink.h"

TSaveSink::TSaveSink(TAtomicSave &Save, std::size_t BufferSize) : FSave(&Save), FBuffer(BufferSize) {}
TSaveSink::TSaveSink(TScratchFile &Scratch, std::size_t BufferSize) : FScratch(&Scratch), FBuffer(BufferSize)
{
}

void TSaveSink::Hand(const void *Data, std::size_t N)
{
    if (FSave)
        FSave->Write(Data, N);
    else
        FScratch->Write(Data, N);
}

char *TSaveSink::Reserve(std::size_t N)
{
    if (FUsed + N > FBuffer.size())
        Flush();
    return FBuffer.data() + FUsed;
}

void TSaveSink::Flush()
{
    if (FUsed == 0)
        return;
    Hand(FBuffer.data(), FUsed);
    FFlushed += FUsed;
    FUsed = 0;
}

void TSaveSink::Spill(const void *Data, std::size_t N)
{
    // What is buffered goes out first to keep the bytes in order; a piece of at least the buffer's
    // size then skips the copy.
    Flush();
    if (N >= FBuffer.size()) {
        Hand(Data, N);
        FFlushed += N;
    } else {
        std::memcpy(FBuffer.data(), Data, N);
        FUsed = N;
    }
}
