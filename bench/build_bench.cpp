// Whole surface builds (fields, marching cubes, normals) of both fractals at several
// grid sizes, the reference method beside the grid method. Every build runs in a child
// process of its own so that its peak memory is its own. Prints wall time, field
// evaluations, peak memory (and per million triangles), the speed-up, and whether the
// two methods gave the same triangles (a hash of corners, face normals and colours)
// and how far their vertex normals are apart.
//
//   build_bench [--repeat K] [GRID...]   default grids: 64 128 256 512
//
// With --repeat the two methods run K times each, taking turns, and the shortest wall
// time of each is reported: on a shared machine the speed can change from one minute
// to the next, and the shortest time is the one least disturbed.
#include "AllowedCpus.h"
#include "FractalStreams.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
struct TResult {
    double Wall = 0;
    std::uint64_t Evaluations = 0;
    std::uint64_t Hash = 0;
    int Triangles = 0;
    double PeakMiB = 0;
    bool Ok = false;
};

std::uint64_t Fnv(std::uint64_t h, const void *Data, std::size_t Bytes)
{
    const auto *p = static_cast<const unsigned char *>(Data);
    for (std::size_t i = 0; i < Bytes; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

std::uint64_t TriangleHash(const TGLMesh &M)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    h = Fnv(h, M.FVertices->Data(), sizeof(T3DVector) * std::size_t(M.FVertices->Count()));
    for (const TColorTriple &c : *M.FColors)
        h = Fnv(h, &c, sizeof c);
    return h;
}

void Build(TGLMesh &Mesh, bool Bulb, int Grid, TBuildMethod Method, std::uint64_t &Evaluations)
{
    TBuildReport report;
    report.Evaluations = &Evaluations;
    if (Bulb) {
        TMandelbulbParams p;
        p.Grid = Grid;
        BuildMandelbulb(Mesh, p, false, report, Method);
    } else {
        TMandelboxParams p;
        p.Grid = Grid;
        BuildMandelbox(Mesh, p, false, report, Method);
    }
}

// One build in a child process; the child also writes its vertex normals to NormalsFile
// when one is named.
TResult RunChild(bool Bulb, int Grid, TBuildMethod Method, const std::string &NormalsFile)
{
    int pipefd[2];
    TResult r;
    if (pipe(pipefd) != 0)
        return r;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        TResult c;
        TGLMesh mesh;
        const auto t0 = std::chrono::steady_clock::now();
        Build(mesh, Bulb, Grid, Method, c.Evaluations);
        c.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        c.Triangles = mesh.TriangleCount();
        c.Hash = TriangleHash(mesh);
        c.Ok = true;
        if (!NormalsFile.empty())
            if (FILE *f = std::fopen(NormalsFile.c_str(), "wb")) {
                for (int i = 0; i < mesh.FVertexNormals->Count(); ++i)
                    std::fwrite(mesh.FVertexNormals->At(i), sizeof(T3DVector), 1, f);
                std::fclose(f);
            }
        if (write(pipefd[1], &c, sizeof c) != sizeof c)
            _exit(1);
        _exit(0);
    }
    close(pipefd[1]);
    const bool got = read(pipefd[0], &r, sizeof r) == sizeof r;
    close(pipefd[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    r.Ok = got && r.Ok;
    r.PeakMiB = ru.ru_maxrss / 1024.0;
    return r;
}

// The largest difference of the two normal files, per component.
double NormalsApart(const std::string &A, const std::string &B)
{
    FILE *fa = std::fopen(A.c_str(), "rb"), *fb = std::fopen(B.c_str(), "rb");
    double worst = fa && fb ? 0 : INFINITY;
    T3DVector x, y;
    while (fa && fb && std::fread(&x, sizeof x, 1, fa) == 1) {
        if (std::fread(&y, sizeof y, 1, fb) != 1) {
            worst = INFINITY;
            break;
        }
        worst = std::max({worst, std::fabs(x.X - y.X), std::fabs(x.Y - y.Y), std::fabs(x.Z - y.Z)});
    }
    if (fa)
        std::fclose(fa);
    if (fb)
        std::fclose(fb);
    return worst;
}
} // namespace

int main(int argc, char **argv)
{
    std::vector<int> grids;
    int repeat = 1;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else
            grids.push_back(std::atoi(argv[i]));
    if (grids.empty())
        grids = {64, 128, 256, 512};
    std::printf("cores: %d allowed of the machine's %u, best of %d\n", AllowedCpuCount(),
                std::thread::hardware_concurrency(), repeat);
    std::printf("%-10s %4s %-9s %10s %13s %9s %9s %9s %7s %5s %9s\n", "fractal", "grid", "method",
                "triangles", "field evals", "wall s", "peak MiB", "MiB/Mtri", "ratio", "same", "normals");
    const std::string dir = "/tmp/build_bench." + std::to_string(getpid());
    for (bool bulb : {true, false})
        for (int grid : grids) {
            const std::string refNormals = dir + ".ref", newNormals = dir + ".new";
            TResult ref = RunChild(bulb, grid, bmReference, refNormals);
            TResult now = RunChild(bulb, grid, bmGrid, newNormals);
            for (int k = 1; k < repeat; ++k)
                for (TResult *r : {&ref, &now}) {
                    const TResult again = RunChild(bulb, grid, r == &ref ? bmReference : bmGrid, "");
                    if (again.Ok && r->Ok)
                        r->Wall = std::min(r->Wall, again.Wall);
                }
            const double apart = NormalsApart(refNormals, newNormals);
            std::remove(refNormals.c_str());
            std::remove(newNormals.c_str());
            for (const TResult *r : {&ref, &now}) {
                const char *name = bulb ? "mandelbulb" : "mandelbox";
                const char *method = r == &ref ? "reference" : "grid";
                if (!r->Ok) {
                    std::printf("%-10s %4d %-9s failed\n", name, grid, method);
                    continue;
                }
                std::printf("%-10s %4d %-9s %10d %13llu %9.3f %9.1f %9.1f", name, grid, method, r->Triangles,
                            (unsigned long long)r->Evaluations, r->Wall, r->PeakMiB,
                            r->PeakMiB / (r->Triangles / 1e6));
                if (r == &now && ref.Ok)
                    std::printf(" %6.2fx %5s %9.1e", ref.Wall / now.Wall, ref.Hash == now.Hash ? "yes" : "NO",
                                apart);
                std::printf("\n");
            }
            std::fflush(stdout);
        }
    return 0;
}
