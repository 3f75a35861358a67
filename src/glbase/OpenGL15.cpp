#include "OpenGL15.h"

#include <cstdint>

namespace GL {
namespace {
TProcResolver &Resolver()
{
    static TProcResolver r;
    return r;
}
std::uint64_t Generation = 1;

// One slot per entry point: the looked-up address and the generation it belongs to.
struct TEntry {
    void *Proc = nullptr;
    std::uint64_t Generation = 0;
};

inline void *Lookup(TEntry &E, const char *Name)
{
    if (E.Generation != Generation) {
        E.Proc = ResolveProc(Name);
        E.Generation = Generation;
    }
    return E.Proc;
}
} // namespace

void SetProcResolver(TProcResolver R)
{
    Resolver() = std::move(R);
    ++Generation;
}

bool HasCurrentContext()
{
    return bool(Resolver());
}

void *ResolveProc(const char *Name)
{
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
