// Saving and loading a large scene as an X file, measured side by side with the plain
// cost of moving the same bytes (writing them to disk, reading them back), so the
// figures are ratios that hold on any machine. Also the memory a load needs beyond
// what the file and the finished mesh take.
//   xfile_bench [TRIANGLES]   (default 400000)
#include "GLXFileReader.h"
#include "GLXFileWriter.h"
#include "ProcessFigures.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
// A torus of about Triangles triangles, coloured in 16 depth bands, with smooth normals.
void MakeTorus(TGLMesh &M, int Triangles)
{
    const int nu = int(std::sqrt(Triangles / 2.0 * 1.6)), nv = Triangles / 2 / nu;
    const auto at = [&](int i, int j) {
        const double u = 2 * M_PI * i / nu, v = 2 * M_PI * j / nv;
        return T3DVector{(1 + 0.4 * std::cos(v)) * std::cos(u), (1 + 0.4 * std::cos(v)) * std::sin(u),
                         0.4 * std::sin(v)};
    };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const TColor c = TColor(16 * (j * 16 / nv)) | 0x4000FF;
            M.AddTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1), c);
            M.AddTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1), c);
        }
    M.CalcNormals(false);
    for (int k = 0; k < M.FVertices->Count(); ++k) {
        const T3DVector p = M.FVertices->GetItem(k);
        const double r = std::hypot(p.X, p.Y);
        M.SetVertexNormal(k, VectorNormalize({p.X - p.X / r, p.Y - p.Y / r, p.Z}));
    }
}
} // namespace

int main(int argc, char **argv)
{
    const int triangles = argc > 1 ? std::atoi(argv[1]) : 400000;
    char dirTemplate[] = "/tmp/kestrune-xfile-bench-XXXXXX";
    if (!mkdtemp(dirTemplate))
        return 1;
    const std::string dir = dirTemplate, file = dir + "/scene.x", plain = dir + "/plain.bin";

    TGLMeshList scene;
    MakeTorus(*scene.AddMesh(), triangles);
    const int T = scene.Items(0)->TriangleCount();

    auto t0 = std::chrono::steady_clock::now();
    SaveXFile(file, scene);
    const double save = Seconds(t0);

    TMemoryStream bytes;
    bytes.LoadFromFile(file);
    t0 = std::chrono::steady_clock::now();
    bytes.SaveToFile(plain); // the same bytes, written the same safe way
    const double write = Seconds(t0);

    t0 = std::chrono::steady_clock::now();
    TMemoryStream again;
    again.LoadFromFile(plain);
    const double read = Seconds(t0);
    const double size = double(again.Size());
    again.Clear();
    again.Data.shrink_to_fit();
    bytes.Clear();
    bytes.Data.shrink_to_fit();

    const long before = StatusKB("VmRSS");
    ResetPeak();
    TGLMeshList loaded;
    t0 = std::chrono::steady_clock::now();
    LoadXFile(file, loaded, {}, false);
    const double load = Seconds(t0);
    const long peak = StatusKB("VmHWM") - before, kept = StatusKB("VmRSS") - before;

    std::printf("X file of %d triangles: %.1f MB\n", T, size / 1e6);
    std::printf("save  %.3f s   plain write of the same bytes %.3f s   ratio %.1f\n", save, write,
                save / write);
    std::printf("load  %.3f s   plain read of the same bytes  %.3f s   ratio %.1f\n", load, read,
                load / read);
    std::printf("load memory: peak %.1f MB (%.2f x the file), kept %.1f MB (%.0f bytes per triangle)\n",
                peak / 1024.0, peak * 1024.0 / size, kept / 1024.0, kept * 1024.0 / T);
    std::printf("read back: %d triangles\n", loaded.Items(0)->TriangleCount());
    std::remove(file.c_str());
    std::remove(plain.c_str());
    ::rmdir(dir.c_str());
    return loaded.Items(0)->TriangleCount() == T ? 0 : 1;
}
