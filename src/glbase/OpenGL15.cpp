#include "OpenGL15.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace GL {
namespace {
// The resolver, the generation and the looked-up addresses belong to the thread whose
// context is current (the GUI thread): on any other thread, such as a build worker
// clearing its mesh, every call does nothing and nothing shared is touched.
TProcResolver &Resolver()
{
    static TProcResolver r;
    return r;
}
std::atomic<std::thread::id> Owner;
std::uint64_t Generation = 1;

inline bool OnOwnerThread()
{
    return Owner.load(std::memory_order_acquire) == std::this_thread::get_id();
}

// One slot per entry point: the looked-up address and the generation it belongs to.
struct TEntry {
    void *Proc = nullptr;
    std::uint64_t Generation = 0;
};

inline void *Lookup(TEntry &E, const char *Name)
{
    if (!OnOwnerThread())
        return nullptr;
    if (E.Generation != Generation) {
        E.Proc = ResolveProc(Name);
        E.Generation = Generation;
    }
    return E.Proc;
}
} // namespace

void SetProcResolver(TProcResolver R)
{
    const bool any = bool(R);
    Resolver() = std::move(R);
    ++Generation;
    Owner.store(any ? std::this_thread::get_id() : std::thread::id(), std::memory_order_release);
}

bool HasCurrentContext()
{
    return OnOwnerThread() && bool(Resolver());
}

void *ResolveProc(const char *Name)
{
    if (!OnOwnerThread())
        return nullptr;
    const TProcResolver &r = Resolver();
    return r ? r(Name) : nullptr;
}

#define KESTRUNE_GL_DEFINE(ret, name, params, args)                                                          \
    ret name params                                                                                          \
    {                                                                                                        \
        static TEntry entry;                                                                                 \
        using Fn = ret(APIENTRY *) params;                                                                   \
        if (auto kglProc = reinterpret_cast<Fn>(Lookup(entry, #name)))                                       \
            return kglProc args;                                                                             \
        return ret();                                                                                        \
    }
KESTRUNE_GL_FUNCTIONS(KESTRUNE_GL_DEFINE)
#undef KESTRUNE_GL_DEFINE

void GetMatrix(GLenum Which, double *M)
{
    if (HasCurrentContext())
        glGetDoublev(Which, M);
}
} // namespace GL
