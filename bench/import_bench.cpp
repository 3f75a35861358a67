// Opening a large glTF (a grid of N x N quads, 2 N^2 triangles; N = 1000 by default):
// through the import helper, as the program does, against the library reading the same
// file in the program's own process, as it did before. Each run is a fresh process,
// the two ways taking turns; the figures are each way's median time and its peak
// memory (the program's and, for the helper, the helper's own), and their ratio; then
// how soon a Cancel at moments of the reading stops it.
//   import_bench [N] [RUNS]       (default 1000, 5)
//   import_bench --run helper|inprocess FILE     (one run, used by the above)
#include "ImportLimits.h"
#include "MeshFormats.h"
#include "MeshImport.h"
#include "ProcessFigures.h"

#include <algorithm>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {
// The library's scene into a mesh, as the reader did in the program's process.
void CopyScene(const aiScene &Scene, const aiNode &Node, const aiMatrix4x4 &Parent, TGLMesh &Mesh)
{
    const aiMatrix4x4 place = Parent * Node.mTransformation;
    for (unsigned i = 0; i < Node.mNumMeshes; ++i) {
        const aiMesh &m = *Scene.mMeshes[Node.mMeshes[i]];
        for (unsigned f = 0; f < m.mNumFaces; ++f) {
            const aiFace &face = m.mFaces[f];
            T3DVector p[3];
            for (unsigned k = 0; k < 3 && face.mNumIndices == 3; ++k) {
                const aiVector3D v = place * m.mVertices[face.mIndices[k]];
                p[k] = T3DVector{v.x, v.y, v.z};
            }
            if (face.mNumIndices == 3)
                Mesh.AddTriangle(p[0], p[1], p[2], clWhite);
        }
    }
    for (unsigned c = 0; c < Node.mNumChildren; ++c)
        CopyScene(Scene, *Node.mChildren[c], place, Mesh);
}

int RunOnce(const std::string &Way, const std::string &File)
{
    const auto start = std::chrono::steady_clock::now();
    TGLMesh mesh;
    if (Way == "helper") {
        ReadMeshFile(File, mesh);
    } else {
        Assimp::Importer importer;
        const aiScene *scene = importer.ReadFile(File, aiProcess_ValidateDataStructure);
        if (!scene)
            return 1;
        CopyScene(*scene, *scene->mRootNode, aiMatrix4x4(), mesh);
        importer.FreeScene();
        mesh.CalcNormals();
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("%d %.4f %ld %ld\n", mesh.TriangleCount(), Seconds(start), StatusKB("VmHWM"),
                children.ru_maxrss);
    return 0;
}

struct TRun {
    int Triangles = 0;
    double Seconds = 0;
    long PeakKB = 0, HelperKB = 0;
};

TRun Spawn(const std::string &Self, const std::string &Way, const std::string &File)
{
    const std::string out = File + "." + Way + ".txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {Self, "--run", Way, File};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int status = 0;
    if (posix_spawn(&pid, Self.c_str(), &actions, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the %s run failed\n", Way.c_str());
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    TRun run;
    FILE *in = std::fopen(out.c_str(), "r");
    if (!in ||
        std::fscanf(in, "%d %lf %ld %ld", &run.Triangles, &run.Seconds, &run.PeakKB, &run.HelperKB) != 4)
        std::exit(1);
    std::fclose(in);
    return run;
}

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    return V[V.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--run")
        return RunOnce(argv[2], argv[3]);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000, runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const auto dir = std::filesystem::temp_directory_path() / "kestrune-import-bench";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "grid.glb").string();
    {
        TGLMesh grid;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const T3DVector a{double(x), double(y), 0}, b{x + 1.0, double(y), 0}, c{x + 1.0, y + 1.0, 0},
                    d{double(x), y + 1.0, 0};
                grid.AddTriangle(a, b, c, clWhite);
                grid.AddTriangle(a, c, d, clWhite);
            }
        grid.CalcNormals();
        SaveMeshFile(file, grid);
    }
    std::printf("glTF of %d triangles, %.1f MB; %d runs of each way, fresh processes, taking turns\n",
                2 * n * n, double(std::filesystem::file_size(file)) / 1e6, runs);
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0)
        return 1;
    self[len] = 0;
    std::vector<double> helper, inprocess;
    long helperPeak = 0, helperOwn = 0, inprocessPeak = 0;
    for (int r = 0; r < runs; ++r) {
        const TRun h = Spawn(self, "helper", file), i = Spawn(self, "inprocess", file);
        if (h.Triangles != 2 * n * n || i.Triangles != 2 * n * n) {
            std::fprintf(stderr, "the runs read %d and %d triangles\n", h.Triangles, i.Triangles);
            return 1;
        }
        helper.push_back(h.Seconds);
        inprocess.push_back(i.Seconds);
        helperPeak = std::max(helperPeak, h.PeakKB);
        helperOwn = std::max(helperOwn, h.HelperKB);
        inprocessPeak = std::max(inprocessPeak, i.PeakKB);
    }
    std::printf("in process:  %.3f s, peak %ld MB\n", Median(inprocess), inprocessPeak / 1024);
    std::printf("helper:      %.3f s, peak %ld MB in the program, %ld MB in the helper\n", Median(helper),
                helperPeak / 1024, helperOwn / 1024);
    std::printf("helper / in process: %.2f in time, %.2f in the program's peak memory\n",
                Median(helper) / Median(inprocess), double(helperPeak) / double(inprocessPeak));
    // Cancel at moments of the reading: how soon the reading stops (the helper killed).
    double worst = 0;
    for (const double at : {0.05, 0.2, 0.5, 0.8}) {
        const double when = at * Median(helper);
        std::chrono::steady_clock::time_point cancelled{};
        const auto start = std::chrono::steady_clock::now();
        TGLMesh mesh;
        try {
            ReadMeshFile(file, mesh, {}, [&] {
                if (cancelled == std::chrono::steady_clock::time_point{} && Seconds(start) >= when)
                    cancelled = std::chrono::steady_clock::now();
                return cancelled != std::chrono::steady_clock::time_point{};
            });
        } catch (const EOperationCancelled &) {
            worst = std::max(worst, Seconds(cancelled));
        }
    }
    std::printf("Cancel to stopped: at most %.3f s\n", worst);
    return 0;
}
