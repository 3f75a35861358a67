/*
 * Gives tests their data paths, a scratch folder, file listings and small geometry helpers. The
 * scratch folder is the only state kept: the first TempDir() makes it, later calls share it, and
 * it goes when the process exits.
 */
#include "TestKit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testkit {
std::string DataPath(const std::string &Name)
{
    // CTest names the folder; a test program run by hand finds the source tree's.
    const char *root = std::getenv("KESTRUNE_TEST_DATA");
    // A variable that is set but empty counts as not set.
    return std::string(root && *root ? root : KESTRUNE_SOURCE_TEST_DATA) + "/" + Name;
}

namespace {
struct TempFolder {
    std::filesystem::path Path;
    TempFolder()
    {
        // mkdtemp writes the final name over the X's, so it needs a string it can change.
        std::string t = (std::filesystem::temp_directory_path() / "kestrune-test-XXXXXX").string();
        if (!mkdtemp(t.data()))
            throw std::runtime_error("cannot make a temporary folder");
        Path = t;
    }
    ~TempFolder()
    {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
};
} // namespace

std::string TempDir()
{
    static TempFolder folder;
    return folder.Path.string();
}

std::string ReadFile(const std::string &File)
{
    std::ifstream in(File, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FilesIn(const std::string &Dir)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(Dir))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

T4DMatrix Translation(double X, double Y, double Z)
{
    T4DMatrix m = IdentityMatrix;
    m[12] = X;
    m[13] = Y;
    m[14] = Z;
    return m;
}

::testing::AssertionResult VectorNear(const T3DVector &A, const T3DVector &E, double Tol)
{
    // Written as "not within" so that a NaN, for which each comparison is false, counts as bad.
    const auto bad = [&](double a, double e) { return !(std::fabs(a - e) <= Tol); };
    if (!bad(A.X, E.X) && !bad(A.Y, E.Y) && !bad(A.Z, E.Z))
        return ::testing::AssertionSuccess();
    std::ostringstream s;
    s.precision(17);
    s << "got (" << A.X << ", " << A.Y << ", " << A.Z << ") expected (" << E.X << ", " << E.Y << ", " << E.Z
      << ") within " << Tol;
    return ::testing::AssertionFailure() << s.str();
}
void ForEachBoxQuad(int N, const std::function<void(const T3DVector (&Q)[4], int Axis, int Side)> &Quad)
{
    for (int axis = 0; axis < 3; ++axis)
        for (int side = -1; side <= 1; side += 2)
            for (int i = 0; i < N; ++i)
                for (int j = 0; j < N; ++j) {
                    T3DVector q[4];
                    const int di[4] = {0, 1, 1, 0}, dj[4] = {0, 0, 1, 1};
                    for (int k = 0; k < 4; ++k) {
                        double c[3];
                        c[axis] = side;
                        // Maps grid steps to -1..1: with N = 2 the steps 0, 1, 2 give -1, 0, 1.
                        c[(axis + 1) % 3] = -1 + 2.0 * (i + di[k]) / N;
                        c[(axis + 2) % 3] = -1 + 2.0 * (j + dj[k]) / N;
                        // On the negative side the corners are stored in reverse, which keeps them
                        // counter-clockwise seen from outside.
                        q[side > 0 ? k : 3 - k] = T3DVector{c[0], c[1], c[2]};
                    }
                    Quad(q, axis, side);
                }
}
} // namespace testkit
