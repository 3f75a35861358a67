// How soon a reduction stops after Cancel: a built surface reduced to a budget, the
// cancel check turning true at moments along the work; the time from then to the
// reduction's end (it throws EOperationCancelled), the largest of those.
//
//   reduce_cancel [mandelbulb|mandelbox] [GRID] [BUDGET]   (default mandelbox 400 500000, closed)
#include "FractalStreams.h"
#include "MeshReduction.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    using TClock = std::chrono::steady_clock;
    const bool bulb = argc > 1 && std::string(argv[1]) == "mandelbulb";
    const int grid = argc > 2 ? std::stoi(argv[2]) : 400;
    const std::int64_t budget = argc > 3 ? std::stoll(argv[3]) : 500000;
    TGLMesh mesh;
    if (bulb) {
        TMandelbulbParams p;
        p.Grid = grid;
        p.Closed = true;
        BuildMandelbulb(mesh, p, false);
    } else {
        TMandelboxParams p;
        p.Grid = grid;
        p.Closed = true;
        BuildMandelbox(mesh, p, false);
    }
    const TExportMesh full = BuildExportMesh(mesh, TExportNormals::Corner, true);
    const auto start = TClock::now();
    TExportMesh whole = full;
    ReduceExportMesh(whole, {budget, 0});
    const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    std::printf("%s grid %d: %lld -> %lld triangles in %.2f s\n", bulb ? "mandelbulb" : "mandelbox", grid,
                (long long)full.TriangleCount(), (long long)whole.TriangleCount(), seconds);
    double worst = 0;
    for (const double at : {0.05, 0.2, 0.4, 0.6, 0.8, 0.95}) {
        TExportMesh m = full;
        const auto begin = TClock::now();
        const auto when =
            begin + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(at * seconds));
        TClock::time_point asked{};
        try {
            ReduceExportMesh(m, {budget, 0}, {}, [&] {
                if (TClock::now() < when)
                    return false;
                if (asked == TClock::time_point{})
                    asked = TClock::now();
                return true;
            });
        } catch (const EOperationCancelled &) {
        }
        // from the moment Cancel was due to the end: the wait for the next check included
        const double latency = std::chrono::duration<double>(TClock::now() - when).count();
        worst = std::max(worst, latency);
        std::printf("  cancel at %3.0f %%: stopped %.3f s later\n", at * 100, latency);
    }
    std::printf("largest: %.3f s\n", worst);
    return 0;
}
