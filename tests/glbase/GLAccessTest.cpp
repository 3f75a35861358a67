#include "OpenGL15.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string_view>
#include <thread>

namespace {
// A stand-in context: glGetIntegerv writes 42 and counts its calls.
std::atomic<int> Calls{0};
void APIENTRY FakeGetIntegerv(GLenum, GLint *Data)
{
    ++Calls;
    *Data = 42;
}

TEST(GLAccess, ACurrentContextServesOnlyItsOwnThread)
{
    std::atomic<int> lookups{0};
    GL::SetProcResolver([&](const char *Name) -> void * {
        ++lookups;
        return std::string_view(Name) == "glGetIntegerv" ? reinterpret_cast<void *>(&FakeGetIntegerv)
                                                         : nullptr;
    });
    GLint here = 0;
    GL::glGetIntegerv(GL_VIEWPORT, &here);
    EXPECT_EQ(here, 42);
    EXPECT_TRUE(GL::HasCurrentContext());

    // A worker (a build clearing its mesh) sees no context: nothing is looked up or called.
    const int lookupsBefore = lookups, callsBefore = Calls;
    GLint there = 7;
    bool workerSeesContext = true;
    std::thread([&] {
        workerSeesContext = GL::HasCurrentContext();
        GL::glGetIntegerv(GL_VIEWPORT, &there);
    }).join();
    EXPECT_FALSE(workerSeesContext);
    EXPECT_EQ(there, 7);
    EXPECT_EQ(lookups, lookupsBefore);
    EXPECT_EQ(Calls, callsBefore);

    GL::SetProcResolver(nullptr);
    GLint after = 7;
    GL::glGetIntegerv(GL_VIEWPORT, &after);
    EXPECT_EQ(after, 7);
    EXPECT_FALSE(GL::HasCurrentContext());
}
} // namespace
