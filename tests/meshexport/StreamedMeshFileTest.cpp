// A PLY or STL file streamed slab by slab while the surface is built: the same bytes
// as the in-memory save of the same build, in bounded memory, and the old file whole
// when the save fails.
#include "StreamedMeshFile.h"
#include "AtomicSave.h"
#include "KestruneMandel.h"
#include "MemoryLimit.h"
#include "TestKit.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace {
std::string ReadAll(const std::string &File)
{
    return testkit::ReadFile(File);
}

struct TBuildCase {
    bool Bulb;
    int Grid;
    bool Closed;
    bool Reverse;
};

// The surface streamed into File through slabs of SlicesPerSlab slices.
TMeshSaveResult Stream(const TBuildCase &C, const std::string &File, bool Smooth, int SlicesPerSlab)
{
    TStreamedMeshFile file(File, Smooth, SlicesPerSlab);
    TSurfaceSink sink;
    sink.Triangles = [&](const T3DVector *Corners, std::size_t Count) { file.Triangles(Corners, Count); };
    sink.SliceEnd = [&] { file.SliceEnd(); };
    if (C.Bulb) {
        TMandelbulbParams p;
        p.Grid = C.Grid;
        p.Closed = C.Closed;
        StreamMandelbulb(p, C.Reverse, sink);
    } else {
        TMandelboxParams p;
        p.Grid = C.Grid;
        p.Closed = C.Closed;
        StreamMandelbox(p, C.Reverse, sink);
    }
    return file.Finish();
}

void BuildInMemory(const TBuildCase &C, TGLMesh &Mesh)
{
    if (C.Bulb) {
        TMandelbulbParams p;
        p.Grid = C.Grid;
        p.Closed = C.Closed;
        BuildMandelbulb(Mesh, p, C.Reverse);
    } else {
        TMandelboxParams p;
        p.Grid = C.Grid;
        p.Closed = C.Closed;
        BuildMandelbox(Mesh, p, C.Reverse);
    }
}
} // namespace

// Every case with seams after every slice and after every few (seams at odd places,
// slabs of one slice and of more than half the grid), smooth and flat, PLY and STL.
TEST(StreamedMeshFile, WritesTheBytesOfTheInMemorySave)
{
    const std::string dir = testkit::TempDir() + "/identity";
    std::filesystem::create_directories(dir);
    const TBuildCase cases[] = {
        {true, 26, false, false},  {true, 37, true, false},  {true, 48, false, true},
        {false, 30, false, false}, {false, 41, true, false}, {false, 50, true, true},
    };
    for (const TBuildCase &c : cases) {
        TGLMesh mesh;
        BuildInMemory(c, mesh);
        for (const TShadeMode shade : {smSmooth, smFlat}) {
            mesh.SetShadeMode(shade);
            for (const char *ext : {".ply", ".stl"}) {
                if (shade == smFlat && std::string(ext) == ".stl")
                    continue; // STL has face normals alone: the smooth case covers it
                const std::string memory = dir + "/memory" + ext;
                const TMeshSaveResult expected = SaveMeshFile(memory, mesh);
                const std::string want = ReadAll(memory);
                for (const int slab : {1, 2, 3, 7, c.Grid / 2 + 1, 1000}) {
                    SCOPED_TRACE(std::string(c.Bulb ? "bulb" : "box") + " grid " + std::to_string(c.Grid) +
                                 (c.Closed ? " closed" : "") + (c.Reverse ? " reversed" : "") +
                                 (shade == smSmooth ? " smooth" : " flat") + ext + " slabs of " +
                                 std::to_string(slab));
                    const std::string streamed = dir + "/streamed" + ext;
                    const TMeshSaveResult got = Stream(c, streamed, shade == smSmooth, slab);
                    EXPECT_EQ(got.Triangles, expected.Triangles);
                    EXPECT_EQ(got.Vertices, expected.Vertices);
                    EXPECT_EQ(got.LeftOut, expected.LeftOut);
                    const std::string have = ReadAll(streamed);
                    ASSERT_EQ(have.size(), want.size());
                    EXPECT_TRUE(have == want);
                }
            }
        }
    }
    // No scratch file is left beside the target.
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "memory.ply" || name == "memory.stl" || name == "streamed.ply" ||
                    name == "streamed.stl")
            << name;
    }
}

// A grid whose in-memory build needs far more than the limit streams within it: the
// memory grows with the grid's square, not with the triangles.
TEST(StreamedMeshFile, StreamsInBoundedMemory)
{
    const std::string dir = testkit::TempDir();
    constexpr std::size_t limit = std::size_t(200) << 20;
    const TBuildCase big{true, 500, false, false}; // about 3 million triangles
    const int streamed = testkit::ExitCodeWithMemoryLimit(limit, [&] {
        const TMeshSaveResult r = Stream(big, dir + "/big.ply", true, 1);
        return r.Triangles > 1500000 ? 0 : 3;
    });
    EXPECT_EQ(streamed, 0);
    const int inMemory = testkit::ExitCodeWithMemoryLimit(limit, [&] {
        try {
            TGLMesh mesh;
            BuildInMemory(big, mesh);
            return 4;
        } catch (const std::bad_alloc &) {
            return 5;
        }
    });
    EXPECT_EQ(inMemory, 5) << "the in-memory build should not fit in the limit";
}

// A save that cannot be written leaves the old file whole and no scratch files.
TEST(StreamedMeshFile, FailedSaveLeavesTheOldFile)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const std::string dir = testkit::TempDir() + "/failing";
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/old.ply";
    std::ofstream(file, std::ios::binary) << "old contents";
    // The scratch file of the vertices is a link to a full disk.
    std::filesystem::create_symlink("/dev/full", file + ".part1");
    const TBuildCase c{true, 40, false, false};
    EXPECT_THROW(Stream(c, file, true, 1), ESaveError);
    EXPECT_EQ(ReadAll(file), "old contents");
    std::filesystem::remove(file + ".part1");
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string(), "old.ply");
}
