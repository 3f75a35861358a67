// Files the assimp library crashes, aborts or recurses on are read in the import
// helper: each ends in a message naming the file and an empty mesh, the test process
// carries on, and the next file reads as before. Companion files are regular files
// inside the mesh's resolved folder; the triangle stream from the helper is checked
// whatever its bytes.
#include "ImportChild.h"
#include "MeshImport.h"
#include "TestKit.h"
#include "TriangleStream.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
void WriteBytes(const std::string &File, const std::string &Bytes)
{
    std::ofstream(File, std::ios::binary) << Bytes;
}

std::string Base64(const std::string &Bytes)
{
    static const char *digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < Bytes.size(); i += 3) {
        std::uint32_t v = std::uint32_t(std::uint8_t(Bytes[i])) << 16;
        if (i + 1 < Bytes.size())
            v |= std::uint32_t(std::uint8_t(Bytes[i + 1])) << 8;
        if (i + 2 < Bytes.size())
            v |= std::uint8_t(Bytes[i + 2]);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < Bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < Bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

// (0, 0, 0), (1, 0, 0), (0, 1, 0), then the indices 0 1 2 as 16-bit numbers.
std::string TriangleBuffer(std::uint16_t Last = 2)
{
    std::string bytes;
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        bytes.append(reinterpret_cast<const char *>(&v), 4);
    for (std::uint16_t i : {std::uint16_t(0), std::uint16_t(1), Last})
        bytes.append(reinterpret_cast<const char *>(&i), 2);
    return bytes;
}

// A glTF 1.0 file of one triangle; the pieces in braces may be changed.
std::string Gltf1(const std::string &Node, const std::string &PositionView = R"("bufferView":"bv",)",
                  int IndexCount = 3, std::uint16_t LastIndex = 2)
{
    return R"({"asset":{"version":"1.0"},"scene":"s","scenes":{"s":{"nodes":["n"]}},"nodes":{"n":)" + Node +
           R"(},"meshes":{"m":{"primitives":[{"attributes":{"POSITION":"a"},"indices":"i","mode":4}]}},)"
           R"("accessors":{"a":{)" +
           PositionView +
           R"("byteOffset":0,"byteStride":12,"componentType":5126,"count":3,"type":"VEC3"},)"
           R"("i":{"bufferView":"bvi","byteOffset":0,"componentType":5123,"count":)" +
           std::to_string(IndexCount) +
           R"(,"type":"SCALAR"}},"bufferViews":{"bv":{"buffer":"b","byteOffset":0,"byteLength":36,"target":34962},)"
           R"("bvi":{"buffer":"b","byteOffset":36,"byteLength":6,"target":34963}},)"
           R"("buffers":{"b":{"uri":"data:application/octet-stream;base64,)" +
           Base64(TriangleBuffer(LastIndex)) + R"(","byteLength":42}}})";
}

// A glTF 2.0 file whose one triangle is in the buffer Uri, shown by node 0 of Nodes.
std::string Gltf2(const std::string &Uri, const std::string &Nodes = R"([{"mesh":0}])")
{
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":)" + Nodes +
           R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"buffers":[{"uri":")" + Uri +
           R"(","byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],)"
           R"("max":[1,1,0]}]})";
}

// Node 0 shows the mesh, each node the parent of the next.
std::string NodeChain(int Depth)
{
    std::string nodes = "[";
    for (int i = 0; i < Depth; ++i)
        nodes += std::string(i ? "," : "") + (i == 0 ? R"({"mesh":0,)" : "{") +
                 (i + 1 < Depth ? R"("children":[)" + std::to_string(i + 1) + "]}" : "}");
    return nodes + "]";
}

const std::string Positions = TriangleBuffer().substr(0, 36);

// Reads File with a watchdog: a reading still going after a minute is cancelled
// (and the test fails), so that a hang cannot hold the suite.
struct TOutcome {
    bool Read = false, Cancelled = false;
    std::string Message;
    int Triangles = 0;
};
TOutcome ReadWatched(const std::string &File)
{
    const auto start = std::chrono::steady_clock::now();
    TOutcome out;
    TGLMesh mesh;
    try {
        ReadMeshFile(File, mesh, {},
                     [start] { return std::chrono::steady_clock::now() - start > std::chrono::minutes(1); });
        out.Read = true;
    } catch (const EOperationCancelled &) {
        out.Cancelled = true;
    } catch (const std::runtime_error &e) {
        out.Message = e.what();
    }
    out.Triangles = mesh.TriangleCount();
    return out;
}

// No child process is left running or unreaped.
bool NoChildren()
{
    int status = 0;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}
} // namespace

TEST(ImportChild, FilesTheLibraryCrashesOnAreRefusedAndTheNextFileReads)
{
    const std::string dir = testkit::TempDir();
    std::string deepJson = R"({"asset":{"version":"2.0"},"extras":)";
    deepJson += std::string(200000, '[') + std::string(200000, ']') + "}";
    const struct {
        const char *File;
        std::string Bytes;
    } cases[] = {
        {"own-child.gltf", Gltf1(R"({"meshes":["m"],"children":["n"]})")},
        {"index-past-vertices.gltf", Gltf1(R"({"meshes":["m"]})", R"("bufferView":"bv",)", 3, 7)},
        {"index-count-past-view.gltf", Gltf1(R"({"meshes":["m"]})", R"("bufferView":"bv",)", 3000)},
        {"no-buffer-view.gltf", Gltf1(R"({"meshes":["m"]})", "")},
        {"deep-nodes.gltf",
         Gltf2("data:application/octet-stream;base64," + Base64(Positions), NodeChain(20000))},
        {"deep-json.gltf", deepJson},
    };
    const std::string good = dir + "/good.gltf";
    WriteBytes(good, Gltf1(R"({"meshes":["m"]})"));
    ASSERT_EQ(ReadWatched(good).Triangles, 1) << "the glTF 1.0 file the cases change reads";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        const std::string file = dir + "/" + c.File;
        WriteBytes(file, c.Bytes);
        const TOutcome out = ReadWatched(file);
        std::cerr << c.File << ": " << out.Message << "\n";
        EXPECT_FALSE(out.Read);
        EXPECT_FALSE(out.Cancelled) << "still reading after a minute";
        EXPECT_NE(out.Message.find(file), std::string::npos) << out.Message;
        EXPECT_EQ(out.Triangles, 0);
        EXPECT_EQ(ReadWatched(good).Triangles, 1) << "the next file";
    }
    EXPECT_TRUE(NoChildren());
}

// A FIFO, a link out of the folder, a folder: a companion file that is no regular
// file inside the mesh's folder is never read (and never waited on); a link that
// stays inside the folder is followed.
TEST(ImportChild, CompanionFilesAreRegularFilesInsideTheFolder)
{
    const std::string outside = testkit::TempDir() + "/companions", dir = outside + "/mesh";
    std::filesystem::create_directories(dir);
    WriteBytes(outside + "/positions.bin", Positions);
    WriteBytes(dir + "/positions.bin", Positions);
    ASSERT_EQ(mkfifo((dir + "/fifo.bin").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo.mtl").c_str(), 0600), 0);
    ASSERT_EQ(symlink((outside + "/positions.bin").c_str(), (dir + "/out.bin").c_str()), 0);
    ASSERT_EQ(symlink("/etc/passwd", (dir + "/passwd.bin").c_str()), 0);
    ASSERT_EQ(symlink("positions.bin", (dir + "/in.bin").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/fifo.bin").c_str(), (dir + "/fifo.gltf").c_str()), 0);
    std::filesystem::create_directory(dir + "/folder.bin");
    // A mesh given through a link into the folder from elsewhere: its companions are
    // beside the link.
    WriteBytes(outside + "/linked.gltf", Gltf2("positions.bin"));
    ASSERT_EQ(symlink((outside + "/linked.gltf").c_str(), (dir + "/link.gltf").c_str()), 0);
    const struct {
        const char *File;
        std::string Bytes; // "" for a file made above
        int Triangles;     // 0: refused
    } cases[] = {
        {"fifo-buffer.gltf", Gltf2("fifo.bin"), 0},
        {"outside-link.gltf", Gltf2("out.bin"), 0},
        {"passwd-link.gltf", Gltf2("passwd.bin"), 0},
        {"folder-buffer.gltf", Gltf2("folder.bin"), 0},
        {"inside-link.gltf", Gltf2("in.bin"), 1},
        // The material library cannot be read: the triangles come without it.
        {"fifo-material.obj", "mtllib fifo.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n", 1},
        {"fifo.gltf", "", 0},
        {"link.gltf", "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        const std::string file = dir + "/" + c.File;
        if (!c.Bytes.empty())
            WriteBytes(file, c.Bytes);
        const TOutcome out = ReadWatched(file);
        EXPECT_FALSE(out.Cancelled) << "still reading after a minute";
        EXPECT_EQ(out.Triangles, c.Triangles) << out.Message;
        if (c.Triangles == 0) {
            EXPECT_NE(out.Message.find(file), std::string::npos) << out.Message;
        }
    }
}

// Cancel stops the helper at once and leaves nothing running; the time limit stops
// it too; the file then reads as before.
TEST(ImportChild, CancelAndTheTimeLimitStopTheHelper)
{
    const std::string file = testkit::TempDir() + "/grid.obj";
    {
        std::ofstream out(file);
        constexpr int N = 300;
        for (int y = 0; y <= N; ++y)
            for (int x = 0; x <= N; ++x)
                out << "v " << x << ' ' << y << " 0\n";
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                const int a = y * (N + 1) + x + 1;
                out << "f " << a << ' ' << a + 1 << ' ' << a + N + 2 << ' ' << a + N + 1 << '\n';
            }
    }
    for (int after : {0, 1, 3}) {
        TGLMesh mesh;
        int asked = 0;
        EXPECT_THROW(ImportInChild(file, ImportLimits(), mesh, {}, [&] { return ++asked > after; }),
                     EOperationCancelled)
            << after;
        EXPECT_TRUE(NoChildren()) << after;
    }
    TGLMesh mesh;
    try {
        ImportInChild(file, ImportLimits(), mesh, {}, {}, {0, 10});
        ADD_FAILURE() << "no time limit";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("took longer than"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(NoChildren());
    TGLMesh whole;
    std::vector<int> progress;
    ReadMeshFile(file, whole, [&](int P) { progress.push_back(P); });
    EXPECT_EQ(whole.TriangleCount(), 2 * 300 * 300);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
}

namespace {
std::string Stream(std::uint64_t Said, int Sent, bool Colours = false, bool End = true)
{
    static int streams = 0;
    const std::string file = testkit::TempDir() + "/stream" + std::to_string(++streams);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0);
    {
        TTriangleStreamWriter writer(fd);
        writer.Progress(5);
        writer.Begin(Said, Colours);
        const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const std::uint32_t colours[3] = {1, 2, 3};
        for (int i = 0; i < Sent; ++i)
            writer.Add(corners, colours);
        if (End)
            writer.End();
    }
    close(fd);
    return testkit::ReadFile(file);
}
} // namespace

// Whole streams give their triangles, fed in any pieces; every cut-short prefix is
// not done; broken streams are faults, never more triangles than were said.
TEST(ImportChild, TheTriangleStreamIsCheckedWhateverItsBytes)
{
    const std::string whole = Stream(5000, 5000, true);
    for (std::size_t piece : {std::size_t(1), std::size_t(7), whole.size()}) {
        int triangles = 0;
        std::uint32_t last = 0;
        TTriangleStreamReader reader(10000, {{}, {}, [&](const float(&)[9], const std::uint32_t(&C)[3]) {
                                                 ++triangles;
                                                 last = C[2];
                                             }});
        for (std::size_t at = 0; at < whole.size(); at += piece)
            reader.Feed(whole.data() + at, std::min(piece, whole.size() - at));
        EXPECT_TRUE(reader.Done()) << piece;
        EXPECT_EQ(triangles, 5000) << piece;
        EXPECT_EQ(last, 3u);
    }
    const std::string small = Stream(3, 3);
    for (std::size_t n = 0; n < small.size(); ++n) {
        TTriangleStreamReader reader(10, {});
        EXPECT_NO_THROW(reader.Feed(small.data(), n)) << n;
        EXPECT_FALSE(reader.Done()) << n;
    }
    std::string tagged = small;
    tagged[8 + 2] = 'Q'; // the mesh record's tag
    const struct {
        const char *Name;
        std::string Bytes;
        std::int64_t Max;
    } faults[] = {
        {"no magic", "KTRIS02\n" + small.substr(8), 10}, {"more than allowed", Stream(11, 11), 10},
        {"more sent than said", Stream(2, 3), 10},       {"an end before all", Stream(3, 2), 10},
        {"bytes after the end", small + "P", 10},        {"an unknown record", tagged, 10},
    };
    for (const auto &f : faults) {
        TTriangleStreamReader reader(f.Max, {});
        EXPECT_THROW(reader.Feed(f.Bytes.data(), f.Bytes.size()), ETriangleStreamFault) << f.Name;
    }
}
