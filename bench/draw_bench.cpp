// How fast the view draws a large mesh, beside the minimal client-array program
// (draw_minimal, next to this program) drawing the same surface in the same X server.
// For each size the minimal program runs first in a process of its own, then the
// view draws the mesh in smooth and flat shading from buffer objects, and in smooth
// shading from client memory and slice by slice. Run it under a display:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench/draw_bench [--seconds S] [--repeat R] [--shots DIR]
//   [TRIANGLES...]
//
// Default sizes 200000, 1000000 and 4000000 triangles, 2 seconds of frames per way,
// one round. Prints frames per second, triangles per second, the first frame (which
// makes the grid and the arrays) and each way's rate over the minimal program's of the
// same round; with several rounds, the median ratio and its spread.
// With --shots, both programs' last frames of the first round are kept in DIR.
#include "AllowedCpus.h"
#include "DrawBenchMesh.h"
#include "GLViewer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {
struct TRate {
    double Fps = 0, Tps = 0, First = 0;
    int Frames = 0;
    bool Ok = false;
};

TRate RunMinimal(const std::string &Program, std::int64_t Triangles, double Seconds, const std::string &Shot)
{
    TRate r;
    std::string cmd = "'" + Program + "' " + std::to_string(Triangles) + " " + std::to_string(Seconds);
    if (!Shot.empty())
        cmd += " '" + Shot + "'";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        long long t = 0;
        double secs = 0;
        if (std::sscanf(line, "minimal triangles=%lld frames=%d seconds=%lf first=%lf fps=%lf tps=%lf", &t,
                        &r.Frames, &secs, &r.First, &r.Fps, &r.Tps) == 6)
            r.Ok = true;
    }
    pclose(p);
    return r;
}

// Fills the view's mesh with the benchmark surface: corners, face normals from the
// mesh itself, the surface's own smooth normals and its colours.
std::int64_t FillMesh(TGLMesh &M, std::int64_t Triangles)
{
    M.Clear();
    int U, V;
    drawbench::GridFor(Triangles, U, V);
    std::vector<T3DVector> normals;
    normals.reserve(std::size_t(6) * U * V);
    drawbench::ForEachTriangle(U, V, [&](const drawbench::TCorner(&t)[3]) {
        const auto p = [&](int k) { return T3DVector{t[k].P[0], t[k].P[1], t[k].P[2]}; };
        const int i = M.AddTriangle(p(0), p(1), p(2), t[0].Rgb);
        M.SetTriangleColors(i, t[0].Rgb, t[1].Rgb, t[2].Rgb);
        for (const drawbench::TCorner &c : t)
            normals.push_back({c.N[0], c.N[1], c.N[2]});
    });
    for (std::size_t i = 0; i < normals.size(); ++i)
        M.SetVertexNormal(int(i), normals[i]);
    return M.TriangleCount();
}

TRate RunView(TGLViewer &View, TGLMesh &M, TShadeMode Mode, TArrayStorage Storage, std::int64_t Triangles,
              double Seconds)
{
    TGLMeshArrays::Storage = Storage;
    // A change of shade mode makes the first frame build the grid and the arrays.
    M.SetShadeMode(Mode == smWire ? smFlat : smWire);
    M.SetShadeMode(Mode);
    using clock = std::chrono::steady_clock;
    TRate r;
    const auto f0 = clock::now();
    View.Render(false);
    r.First = std::chrono::duration<double>(clock::now() - f0).count();
    const auto t0 = clock::now();
    double spent = 0;
    while (r.Frames < 3 || spent < Seconds) {
        View.Render(false);
        ++r.Frames;
        spent = std::chrono::duration<double>(clock::now() - t0).count();
    }
    r.Fps = r.Frames / spent;
    r.Tps = r.Fps * double(Triangles);
    r.Ok = true;
    return r;
}
} // namespace

int main(int argc, char **argv)
{
    double seconds = 2.0;
    int repeat = 1;
    std::vector<std::int64_t> sizes;
    std::string shots;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--shots" && i + 1 < argc)
            shots = argv[++i];
        else if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else
            sizes.push_back(std::atoll(a.c_str()));
    }
    if (sizes.empty())
        sizes = {200000, 1000000, 4000000};

    QApplication app(argc, argv);
    const std::string minimal = QCoreApplication::applicationDirPath().toStdString() + "/draw_minimal";
    TGLViewer view;
    view.setFixedSize(drawbench::ViewWidth, drawbench::ViewHeight);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view) ||
        (QCoreApplication::processEvents(), !view.HasUsableContext())) {
        std::fprintf(stderr, "draw_bench: no usable OpenGL view (run it under a display)\n");
        return 1;
    }
    TGLMesh &mesh = *view.FFrame->FMeshes->Items(0);

    struct TWay {
        const char *Name;
        TShadeMode Mode;
        TArrayStorage Storage;
    } const ways[] = {{"smooth, buffers", smSmooth, asBuffers},
                      {"flat, buffers", smFlat, asBuffers},
                      {"smooth, client memory", smSmooth, asClientMemory},
                      {"smooth, slices", smSmooth, asStreamed}};

    std::printf("%d cores allowed of the machine's %u; view and minimal program %d x %d; %.1f s of frames "
                "per way\n",
                AllowedCpuCount(), std::thread::hardware_concurrency(), drawbench::ViewWidth,
                drawbench::ViewHeight, seconds);
    std::printf("%5s %10s %-24s %7s %8s %10s %9s %8s %s\n", "round", "triangles", "way", "frames", "fps",
                "Mtri/s", "first s", "ratio", "(ratio: fps over the minimal program's)");
    // Ratios of every round, by size and way, for the summary.
    std::map<std::pair<std::int64_t, int>, std::vector<double>> ratios;
    for (int round = 1; round <= repeat; ++round)
        for (std::int64_t asked : sizes) {
            const std::string shot =
                shots.empty() || round > 1 ? std::string() : shots + "/draw_" + std::to_string(asked);
            const TRate base =
                RunMinimal(minimal, asked, seconds, shot.empty() ? shot : shot + "_minimal.ppm");
            const std::int64_t triangles = FillMesh(mesh, asked);
            if (base.Ok)
                std::printf("%5d %10lld %-24s %7d %8.2f %10.2f %9.3f %8s\n", round, (long long)triangles,
                            "minimal client arrays", base.Frames, base.Fps, base.Tps / 1e6, base.First,
                            "1.00");
            else
                std::printf("%5d %10lld %-24s failed (%s)\n", round, (long long)triangles,
                            "minimal client arrays", minimal.c_str());
            std::fflush(stdout);
            for (const TWay &w : ways) {
                const TRate r = RunView(view, mesh, w.Mode, w.Storage, triangles, seconds);
                char ratio[32] = "-";
                if (base.Ok && base.Fps > 0) {
                    std::snprintf(ratio, sizeof ratio, "%.2f", r.Fps / base.Fps);
                    ratios[{triangles, int(&w - ways)}].push_back(r.Fps / base.Fps);
                }
                std::printf("%5d %10lld %-24s %7d %8.2f %10.2f %9.3f %8s\n", round, (long long)triangles,
                            w.Name, r.Frames, r.Fps, r.Tps / 1e6, r.First, ratio);
                if (!shot.empty())
                    view.GrabBitmap().save(QString::fromStdString(shot + "_" + std::to_string(int(w.Mode)) +
                                                                  "_" + std::to_string(int(w.Storage)) +
                                                                  ".png"));
                if (w.Mode == smSmooth && w.Storage == asBuffers)
                    std::printf("%5s %10s   shared corners %lld for %lld corners, in buffers: %s\n", "", "",
                                (long long)mesh.DrawArrays().VertexCount(), (long long)(3 * triangles),
                                mesh.DrawArrays().InBuffers() ? "yes" : "no");
                std::fflush(stdout);
            }
        }
    TGLMeshArrays::Storage = asBuffers;
    if (repeat > 1) {
        std::printf("\nfps over the minimal program's, median (lowest .. highest) of %d rounds\n", repeat);
        for (auto &[key, list] : ratios) {
            std::sort(list.begin(), list.end());
            std::printf("%10lld %-24s %6.2f (%.2f .. %.2f)\n", (long long)key.first, ways[key.second].Name,
                        list[list.size() / 2], list.front(), list.back());
        }
    }
    return 0;
}
