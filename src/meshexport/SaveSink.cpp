#include "SaveSink.h"

TSaveSink::TSaveSink(TAtomicSave &Save, std::size_t BufferSize) : FSave(Save), FBuffer(BufferSize) {}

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
    FSave.Write(FBuffer.data(), FUsed);
    FFlushed += FUsed;
    FUsed = 0;
}

void TSaveSink::Spill(const void *Data, std::size_t N)
{
    Flush();
    if (N >= FBuffer.size()) {
        FSave.Write(Data, N);
        FFlushed += N;
    } else {
        std::memcpy(FBuffer.data(), Data, N);
        FUsed = N;
    }
}
