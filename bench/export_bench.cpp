// Exporting the start Mandelbulb at grid 256: the build's time, then the time of each
// format's save and the file sizes, with the binary PLY's save as a share of the
// build (measured side by side in one run), and the process's peak memory while the
// PLY is written against the build's own peak.
//   export_bench [GRID] [FOLDER]   (default 256, the system's temporary folder)
#include "ExportMesh.h"
#include "FractalStreams.h"
#include "MeshFormats.h"
#include "ProcessFigures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char **argv)
{
    TMandelbulbParams params; // the window's start values
    params.Grid = argc > 1 ? std::atoi(argv[1]) : 256;
    const std::filesystem::path dir = argc > 2
                                          ? std::filesystem::path(argv[2])
                                          : std::filesystem::temp_directory_path() / "kestrune-export-bench";
    std::filesystem::create_directories(dir);

    TGLMesh mesh;
    auto start = std::chrono::steady_clock::now();
    BuildMandelbulb(mesh, params, false);
    const double build = Seconds(start);
    mesh.SetShadeMode(smSmooth);
    const long buildPeak = StatusKB("VmHWM");
    std::printf("Mandelbulb grid %d: %d triangles, built in %.3f s, peak %ld MB\n", params.Grid,
                mesh.TriangleCount(), build, buildPeak / 1024);

    {
        start = std::chrono::steady_clock::now();
        const TExportMesh m = BuildExportMesh(mesh, TExportNormals::Corner, false);
        std::printf("Welding alone: %.3f s\n", Seconds(start));
    }
    double plySeconds = 0;
    long plyPeak = 0;
    std::printf("%-6s %10s %12s %12s %10s %12s\n", "format", "seconds", "of build", "MB", "triangles",
                "vertices");
    for (const char *ext : {"ply", "stl", "obj", "glb", "gltf", "3mf", "x"}) {
        const std::filesystem::path file = dir / (std::string("bulb.") + ext);
        ResetPeak();
        start = std::chrono::steady_clock::now();
        const TMeshSaveResult r = SaveMeshFile(file.string(), mesh);
        const double s = Seconds(start);
        if (std::string(ext) == "ply") {
            plySeconds = s;
            plyPeak = StatusKB("VmHWM");
        }
        std::printf("%-6s %10.3f %11.1f%% %12.1f %10lld %12lld\n", ext, s, 100 * s / build,
                    double(std::filesystem::file_size(file)) / 1e6, (long long)r.Triangles,
                    (long long)r.Vertices);
        std::filesystem::remove(file);
    }
    std::filesystem::remove(dir / "bulb.mtl");
    std::printf("Binary PLY: %.1f %% of the build's time (goal under 15 %%)\n", 100 * plySeconds / build);
    std::printf("Peak memory while the PLY is written: %.2f x the build's peak (goal under 1.3)\n",
                double(std::max(plyPeak, buildPeak)) / double(buildPeak));
    return 0;
}
