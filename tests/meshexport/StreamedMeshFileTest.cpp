// A PLY or STL file streamed slab by slab while the surface is built: the same bytes
// as the in-memory save of the same build, in bounded memory, and the old file whole
// when the save fails.
#include "StreamedMeshFile.h"
#include "AtomicSave.h"
#include "ExportMesh.h"
#include "FractalStreams.h"
#include "MemoryLimit.h"
#include "TestKit.h"
#include "WorkerThreads.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    bool Base = false; // at the lowest tenth
    double SizeMm = 0; // the printed size (0: as built)
    int Refine = 0;
};

TMeshTarget TargetOf(const std::string &File, const TBuildCase &C)
{
    TMeshTarget t = MeshTargetOf(File);
    t.SizeMm = C.SizeMm;
    return t;
}

// How the file takes the surface: with the grid's point numbers, the corners alone, or
// numbers for the first slices only (as a run that meets a corner its grid cannot
// place gives them).
enum class TFeed { Numbered, Plain, NumbersStop };

// The surface streamed into File through slabs of SlicesPerSlab slices.
TMeshSaveResult Stream(const TBuildCase &C, const std::string &File, bool Smooth, int SlicesPerSlab,
                       TFeed Feed = TFeed::Numbered)
{
    TStreamedMeshFile file(TargetOf(File, C), Smooth, SlicesPerSlab);
    TSurfaceSink sink;
    if (Feed == TFeed::Plain) {
        sink.Triangles = [&](const T3DVector *Corners, std::size_t Count) { file.Triangles(Corners, Count); };
        sink.SliceEnd = [&] { file.SliceEnd(); };
    } else {
        sink.Triangles = [](const T3DVector *, std::size_t) {};
        sink.SliceEnd = [] {};
        int slices = 0;
        const bool stops = Feed == TFeed::NumbersStop;
        sink.NumberedTriangles = [&, stops](const T3DVector *Corners, const std::int32_t *Points,
                                            std::size_t Count) {
            file.NumberedTriangles(Corners, stops && slices >= 6 ? nullptr : Points, Count);
        };
        sink.NumberedSliceEnd = [&, stops](bool Numbered) {
            file.NumberedSliceEnd(Numbered && !(stops && slices >= 6));
            ++slices;
        };
    }
    if (C.Bulb) {
        TMandelbulbParams p;
        p.Grid = C.Grid;
        p.Closed = C.Closed;
        p.Base = C.Base;
        p.Refine = C.Refine;
        StreamMandelbulb(p, C.Reverse, sink);
    } else {
        TMandelboxParams p;
        p.Grid = C.Grid;
        p.Closed = C.Closed;
        p.Base = C.Base;
        p.Refine = C.Refine;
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
        p.Base = C.Base;
        p.Refine = C.Refine;
        BuildMandelbulb(Mesh, p, C.Reverse);
    } else {
        TMandelboxParams p;
        p.Grid = C.Grid;
        p.Closed = C.Closed;
        p.Base = C.Base;
        p.Refine = C.Refine;
        BuildMandelbox(Mesh, p, C.Reverse);
    }
}
} // namespace

// Every case with seams after every slice and after every few (seams at odd places,
// slabs of one slice and of more than half the grid), smooth and flat, PLY and STL,
// open and closed: a position's normal sums its corners' on both sides of a seam; with a
// flat base and a printed size too (placed once the last slab is in).
TEST(StreamedMeshFile, WritesTheBytesOfTheInMemorySave)
{
    const std::string dir = testkit::TempDir() + "/identity";
    std::filesystem::create_directories(dir);
    const TBuildCase cases[] = {
        {true, 26, false, false},
        {true, 37, true, false},
        {true, 48, false, true},
        {false, 30, false, false},
        {false, 41, true, false},
        {false, 50, true, true},
        {true, 33, true, false, true, 80},
        {true, 29, false, false, true, 0.1, 8},
        {false, 35, true, false, true, 100000, 6},
        {false, 31, false, true, false, 25.4},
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
                const TMeshSaveResult expected = SaveMeshFile(TargetOf(memory, c), mesh);
                if (shade == smSmooth && std::string(ext) == ".ply") {
                    // Creases (the caps' edges, the Mandelbox's steps): positions whose
                    // corners have several normals, one vertex each in the file.
                    const TExportMesh split = BuildExportMesh(mesh, TExportNormals::Split, false);
                    EXPECT_GT(split.VertexCount(), expected.Vertices);
                }
                const std::string want = ReadAll(memory);
                // Each slab size on another number of threads (the blocks of the slices,
                // and so the order the numbers are made in, change with it); the corners
                // alone and numbers that stop part way through at some.
                const int threads[] = {1, 2, 7, 15, 3, 4};
                int run = 0;
                for (const auto &[slab, feed] :
                     std::vector<std::pair<int, TFeed>>{{1, TFeed::Numbered},
                                                        {2, TFeed::Numbered},
                                                        {2, TFeed::NumbersStop},
                                                        {3, TFeed::Numbered},
                                                        {3, TFeed::Plain},
                                                        {7, TFeed::Numbered},
                                                        {7, TFeed::NumbersStop},
                                                        {c.Grid / 2 + 1, TFeed::Numbered},
                                                        {1000, TFeed::Numbered}}) {
                    const int workers = threads[run++ % 6];
                    SCOPED_TRACE(std::string(c.Bulb ? "bulb" : "box") + " grid " + std::to_string(c.Grid) +
                                 (c.Closed ? " closed" : "") + (c.Reverse ? " reversed" : "") +
                                 (c.Base ? " based" : "") + " at " + std::to_string(c.SizeMm) + " mm" +
                                 " refined " + std::to_string(c.Refine) +
                                 (shade == smSmooth ? " smooth" : " flat") + ext + " slabs of " +
                                 std::to_string(slab) + " feed " + std::to_string(int(feed)) + " threads " +
                                 std::to_string(workers));
                    const std::string streamed = dir + "/streamed" + ext;
                    SetWorkerThreads(workers);
                    const TMeshSaveResult got = Stream(c, streamed, shade == smSmooth, slab, feed);
                    SetWorkerThreads(0);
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

// A save that cannot be written (a file size limit: the disk is full) leaves the old
// file whole and no scratch files.
TEST(StreamedMeshFile, FailedSaveLeavesTheOldFile)
{
    const std::string dir = testkit::TempDir() + "/failing";
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/old.ply";
    std::ofstream(file, std::ios::binary) << "old contents";
    const TBuildCase c{true, 40, false, false};
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 << 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        Stream(c, file, true, 1);
        ADD_FAILURE() << "no error";
    } catch (const ESaveError &e) {
        EXPECT_NE(std::string(e.what()).find("old.ply"), std::string::npos) << e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadAll(file), "old contents");
    EXPECT_EQ(testkit::FilesIn(dir), std::vector<std::string>{"old.ply"});
}

// Scratch files are made new under names of their own: what is planted under the
// names they might take (a link to /dev/null, a pipe) is neither written nor opened,
// and the file written is the one an untouched folder gets; while the stream runs its
// scratch files are private regular files named with the process's id.
TEST(StreamedMeshFile, ScratchFilesAreNewAndPrivate)
{
    const std::string dir = testkit::TempDir() + "/planted";
    std::filesystem::create_directories(dir);
    const TBuildCase c{false, 30, false, false};
    const std::string clean = dir + "/clean.ply";
    Stream(c, clean, true, 1);
    const std::string file = dir + "/mesh.ply";
    std::filesystem::create_symlink("/dev/null", file + ".part1");
    ASSERT_EQ(::mkfifo((file + ".part2").c_str(), 0666), 0);
    {
        TStreamedMeshFile open(file, true);
        int scratch = 0;
        const std::string prefix = "mesh.ply.part-" + std::to_string(::getpid()) + "-";
        for (const std::string &name : testkit::FilesIn(dir)) {
            if (name.rfind(prefix, 0) != 0)
                continue;
            ++scratch;
            struct stat st {};
            ASSERT_EQ(::lstat((dir + "/" + name).c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
            EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        }
        EXPECT_EQ(scratch, 2); // vertices and faces
    }
    const TMeshSaveResult r = Stream(c, file, true, 1);
    EXPECT_GT(r.Triangles, 0);
    EXPECT_EQ(ReadAll(file), ReadAll(clean));
    EXPECT_TRUE(std::filesystem::is_symlink(file + ".part1"));
    EXPECT_TRUE(std::filesystem::is_fifo(file + ".part2"));
    EXPECT_EQ(testkit::FilesIn(dir),
              (std::vector<std::string>{"clean.ply", "mesh.ply", "mesh.ply.part1", "mesh.ply.part2"}));
}

// What a process killed outright left behind is removed by the next stream into the
// folder: this user's regular files of a process that is gone. A live process's
// files, another user's, links and names of other shapes stay.
TEST(StreamedMeshFile, StaleScratchFilesOfDeadProcessesAreRemoved)
{
    const std::string dir = testkit::TempDir() + "/stale";
    std::filesystem::create_directories(dir);
    // A process id that was used and is gone, and one alive for the test.
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    const pid_t live = ::fork();
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(live, 0);
    const auto named = [&](const char *Kind, pid_t Pid) {
        return std::string("old.ply") + Kind + std::to_string(Pid) + "-Ab12Cd";
    };
    const auto put = [&](const std::string &Name) { std::ofstream(dir + "/" + Name) << "left"; };
    const std::vector<std::string> gone{named(".part-", dead), named(".tmp-", dead),
                                        "other.stl" + named(".part-", dead).substr(7)};
    for (const std::string &n : gone)
        put(n);
    std::vector<std::string> kept{named(".part-", live), named(".tmp-", live),
                                  "old.ply.part-" + std::to_string(dead) + "-short", "notes.txt"};
    for (const std::string &n : kept)
        put(n);
    const std::string link = "link.ply" + named(".tmp-", dead).substr(7);
    put("target");
    std::filesystem::create_symlink("target", dir + "/" + link);
    kept.push_back(link);
    if (::geteuid() == 0) {
        const std::string foreign = "foreign.ply" + named(".part-", dead).substr(7);
        put(foreign);
        ASSERT_EQ(::chown((dir + "/" + foreign).c_str(), 65534, 65534), 0);
        kept.push_back(foreign);
    }
    Stream(TBuildCase{true, 20, false, false}, dir + "/new.ply", false, 1);
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
    const std::vector<std::string> names = testkit::FilesIn(dir);
    for (const std::string &n : gone)
        EXPECT_EQ(std::count(names.begin(), names.end(), n), 0) << n;
    for (const std::string &n : kept)
        EXPECT_EQ(std::count(names.begin(), names.end(), n), 1) << n;
    EXPECT_EQ(std::count(names.begin(), names.end(), "target"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir + "/new.ply"));
}

// Corners given with their points' numbers, as a grid numbers them, where two points lie
// closer together than single precision tells (one position, several point numbers, as
// at a closed run's caps), at a seam of slabs and within a slab, with creases between
// their faces: the file is the in-memory save of the same triangles smoothed by the
// same numbers, whatever the slabs.
TEST(StreamedMeshFile, PointsThatShareAPositionAreOneVertex)
{
    // Slice s holds x from s to s + 1. P lies on the plane between slices 0 and 1; Q is
    // another point 1e-9 from it (further than the tolerance that makes corners one
    // point, nearer than single precision); R and S lie within slice 1.
    const T3DVector P{1, 0.25, 0.5}, Q{1, 0.25 + 1e-9, 0.5}, R{1.5, 0.75, 0.25}, S{1.5 + 1e-9, 0.75, 0.25};
    struct TSlice {
        std::vector<T3DVector> Corners;
        std::vector<std::int32_t> Points;
    };
    // Numbers go up in the order of their points' first corners.
    const std::vector<TSlice> slices = {
        {{P, {0.5, 0, 0}, {0.5, 1, 0}, Q, {0.5, 1, 0}, {0.5, 0.5, 1}, P, {0.25, 0.5, 1}, {0.5, 0, 0}},
         {0, 1, 2, 3, 2, 4, 0, 5, 1}},
        {{P, {1.5, 1, 0}, {1.5, 0, 0}, R, {1.5, 0, 0}, Q, S, {1.75, 0.5, 1}, R, {1.5, 0, 0}, R, P},
         {0, 6, 7, 8, 7, 3, 9, 10, 8, 7, 8, 0}},
        {{{2, 0, 0}, {2.5, 1, 0}, {2.5, 0, 1}}, {11, 12, 13}},
    };
    TGLMesh mesh;
    auto points = std::make_unique<THugeInteger>(64);
    int count = 0;
    for (const TSlice &s : slices) {
        mesh.AppendTriangles(s.Corners.data(), int(s.Corners.size() / 3), 255, false);
        for (const std::int32_t p : s.Points) {
            points->Add(p);
            count = std::max(count, p + 1);
        }
    }
    mesh.SetCornerPoints(std::move(points), count);
    ASSERT_TRUE(mesh.HasCornerPoints());
    mesh.CalcNormals();
    mesh.SetShadeMode(smSmooth);
    const std::string dir = testkit::TempDir() + "/shared";
    std::filesystem::create_directories(dir);
    const TMeshSaveResult expected = SaveMeshFile(MeshTargetOf(dir + "/memory.ply"), mesh);
    const std::string want = ReadAll(dir + "/memory.ply");
    EXPECT_EQ(expected.Vertices, 11); // P and Q one vertex, R and S another (its triangle left out)
    for (const int slab : {1, 2, 3}) {
        SCOPED_TRACE("slabs of " + std::to_string(slab));
        TStreamedMeshFile file(dir + "/streamed.ply", true, slab);
        for (const TSlice &s : slices) {
            file.NumberedTriangles(s.Corners.data(), s.Points.data(), s.Corners.size() / 3);
            file.NumberedSliceEnd(true);
        }
        const TMeshSaveResult got = file.Finish();
        EXPECT_EQ(got.Vertices, expected.Vertices);
        EXPECT_EQ(ReadAll(dir + "/streamed.ply"), want);
    }
    // Numbers out of order are refused, never read outside the points kept.
    TStreamedMeshFile file(dir + "/refused.ply", true);
    const std::int32_t wrong[3] = {0, -5, 1 << 30};
    file.NumberedTriangles(slices[2].Corners.data(), wrong, 1);
    file.NumberedSliceEnd(true);
    EXPECT_THROW(file.Finish(), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(dir + "/refused.ply"));
}
