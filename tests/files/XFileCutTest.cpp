// Files cut short: every prefix of a valid X file either fails with a message or
// loads exactly what the whole file holds. The only prefixes that may load less are
// those that end where a top-level object ends, which are valid files themselves.
#include "GLXFileBinToText.h"
#include "GLXFileWriter.h"
#include "TestKit.h"
#include "XFileSamples.h"
#include "XFileTestKit.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace {
using xtest::ErrorOf;
using xtest::TBinaryX;

// Opened in binary mode so that line ends stay as stored and cut positions count the file's real
// bytes. A file that cannot be opened gives an empty string, on which the compare at offset 8 in
// the prefix test throws.
std::string FileText(const std::string &Name)
{
    std::ifstream f(testkit::DataPath(Name), std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    return text.str();
}

// True when a text prefix ends after the header or after a top-level object's
// closing brace (followed by blanks and comments only).
bool EndsAtTopLevel(const std::string &Prefix)
{
    // The header takes 16 bytes; a shorter prefix has cut it and is no valid file.
    if (Prefix.size() < 16)
        return false;
    int depth = 0;
    // The last character after the header that is neither blank nor in a comment; 0 means there
    // was none.
    char last = 0;
    for (std::size_t i = 16; i < Prefix.size(); ++i) {
        const char c = Prefix[i];
        // Comments are passed over up to their line end so that braces in them do not change the
        // depth. A cut between the two slashes leaves a lone '/', which counts as content and
        // makes the answer false.
        if (c == '#' || (c == '/' && i + 1 < Prefix.size() && Prefix[i + 1] == '/')) {
            while (i < Prefix.size() && Prefix[i] != '\n')
                ++i;
            continue;
        }
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        // The cast keeps bytes above 127 from being negative where char is signed, which would
        // make them pass for blanks.
        if (std::uint8_t(c) > 32)
            last = c;
    }
    // Depth 0 alone is not enough: "Mesh { 0; 0; }\nFra" has matched braces but ends in the middle
    // of a word, so last is 'a' and the answer is false.
    return depth == 0 && (last == 0 || last == '}');
}

// What a load gave: per mesh its corners, normals and colours.
struct TLoaded {
    std::vector<std::vector<double>> Meshes;
    bool operator==(const TLoaded &) const = default;
};
// Flattens each mesh to six numbers per vertex and three colours per triangle, so a mesh with 3
// vertices and 1 triangle gives 3 x 6 + 3 = 21. Names and materials are left out, so a difference
// in those alone goes unseen.
TLoaded Snapshot(const TGLMeshList &L)
{
    TLoaded r;
    for (int m = 0; m < L.Count(); ++m) {
        const TGLMesh &mesh = *L.Items(m);
        std::vector<double> v;
        for (int i = 0; i < mesh.FVertices->Count(); ++i) {
            // The normal is read at the vertex's index, so a mesh must hold at least as many
            // normals as vertices.
            const T3DVector p = mesh.FVertices->GetItem(i), n = mesh.FVertexNormals->GetItem(i);
            v.insert(v.end(), {p.X, p.Y, p.Z, n.X, n.Y, n.Z});
        }
        for (int t = 0; t < mesh.TriangleCount(); ++t)
            for (int k = 0; k < 3; ++k)
                v.push_back(mesh.FColors->At(t)->C[k]);
        r.Meshes.push_back(std::move(v));
    }
    return r;
}

TEST(XFileCut, EveryPrefixFailsOrLoadsTheWholeFile)
{
    TGLMeshList scene;
    xtest::AddUnitTriangle(scene);
    // The second mesh gets another triangle, so the scene has 1 + 2 = 3 triangles, the number its
    // case expects.
    xtest::AddUnitTriangle(scene, clBlue)->AddTriangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1}, clLime);
    TMemoryStream written;
    WriteXFile(written, scene);

    // Starts with 16 because a binary file cut right after its header is valid and empty; FullMesh
    // gets the list to add the ends of its own objects.
    std::vector<std::size_t> fullMesh{16};
    const std::string binary = xtest::FullMesh(true, &fullMesh).Str();
    // An object the converter skips, then a mesh.
    TBinaryX skipped;
    std::vector<std::size_t> skippedEnds{16};
    skipped.Name("AnimationSet").Name("walk").Open().Name("Animation").Open().String("x").Ints({1, 2, 3});
    skipped.Floats({1.5}).Word(3).Long(0x000B000A).Close().Close();
    // Taken right after the outer brace is closed and before the mesh is appended, so it is the
    // length of a prefix that holds the skipped object and nothing more.
    skippedEnds.push_back(skipped.Bytes.size());
    skipped.TriangleMesh("").Close();
    skippedEnds.push_back(skipped.Bytes.size());

    struct TCase {
        const char *Name;
        std::string Data;
        std::vector<std::size_t> Ends; // binary: where top-level objects end
        int Triangles;                 // of the whole file
    } cases[] = {
        {"cube from another program", FileText("xfiles/cube.x"), {}, 12},
        {"polygons from another program", FileText("xfiles/fan.x"), {}, 6},
        {"two meshes we wrote", xtest::Text(written), {}, 3},
        {"binary with every block", binary, fullMesh, 1},
        {"binary with a skipped object", skipped.Str(), skippedEnds, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The format stands in bytes 8 to 11 of the header, after "xof " and the four version
        // digits.
        const bool text = c.Data.compare(8, 4, "txt ") == 0;
        TGLMeshList whole;
        xtest::Load(c.Data, whole);
        int triangles = 0;
        for (int m = 0; m < whole.Count(); ++m)
            triangles += whole.Items(m)->TriangleCount();
        // Makes sure that the whole file loads as intended first; otherwise the prefixes would be
        // compared with a wrong result.
        ASSERT_EQ(triangles, c.Triangles);
        const TLoaded expected = Snapshot(whole);

        const std::set<std::size_t> ends(c.Ends.begin(), c.Ends.end());
        int failed = 0;
        // Runs from the empty prefix to the file less its last byte. Each round loads into a new
        // list, so nothing carries over from one cut to the next.
        for (std::size_t n = 0; n < c.Data.size(); ++n) {
            const std::string prefix = c.Data.substr(0, n);
            TGLMeshList list;
            const std::string error = ErrorOf([&] { xtest::Load(prefix, list); });
            if (!error.empty()) {
                ++failed;
                // Whatever an error leaves behind is consistent.
                for (int m = 0; m < list.Count(); ++m)
                    ASSERT_EQ(list.Items(m)->FColors->Count(), list.Items(m)->TriangleCount()) << n;
                continue;
            }
            // A cut that loses no geometry, such as one in blanks after the last brace, gives the
            // same snapshot and is fine.
            if (Snapshot(list) == expected)
                continue;
            // Anything smaller must end between top-level objects: text is scanned for that,
            // binary is looked up among the recorded ends.
            EXPECT_TRUE(text ? EndsAtTopLevel(prefix) : ends.count(n) > 0)
                << "a cut at " << n << " of " << c.Data.size() << " loads as a smaller file";
        }
        // Keeps the test from passing with a loader that accepts nearly everything: of 1000
        // prefixes, at least 501 must fail.
        EXPECT_GT(failed, int(c.Data.size()) / 2);
    }
}

TEST(XFileCut, EmptyAndCutFilesGiveTheirMessages)
{
    const std::string head = "xof 0302txt 0032\n";
    const auto mesh = [] { return TBinaryX().Name("Mesh").Open(); };
    TBinaryX longName;
    // The declared length is far beyond the four bytes that follow. The name starts at 16 + 2 + 4
    // = 22, and a 32-bit sum of 22 and 0xFFFFFFF0 would wrap to 6, which looks like a place inside
    // the data.
    longName.Word(1).Long(0xFFFFFFF0).Raw("Mesh");
    TBinaryX hugeList;
    // The 36 bytes are room for nine 32-bit floats, as three vertices need, so it is the list's
    // own count that cannot be met.
    hugeList.Name("Mesh").Open().Ints({3}).Word(7).Long(0xFFFFFFFF).Raw(std::string(36, '\0'));
    // Most cases stop inside some construct and share one message. The last is complete in its
    // tokens but declares two faces and gives one, so it has a message of its own.
    struct TCase {
        const char *Name;
        std::string Data, Message;
    } cases[] = {
        {"empty file", "", "Invalid File"},
        {"header cut", "xof 0302txt 00", "Invalid File"},
        {"inside a template", head + "template Frame { <3D82AB46-62DA-11CF-AB39-0020AF71E433> [...]",
         "Unexpected end of file"},
        {"inside a frame", head + "Frame root { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }",
         "Unexpected end of file"},
        {"inside a mesh", head + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;", "Unexpected end of file"},
        {"inside a number", head + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2", "Unexpected end of file"},
        {"inside a matrix", head + "Frame { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;;",
         "Unexpected end of file"},
        {"inside a material reference",
         head + "Material m { 1;1;1;1;; 10; 0;0;0;; 0;0;0;; } Mesh { 0; 0; "
                "MeshMaterialList { 1; 0; { m",
         "Unexpected end of file"},
        {"inside a texture name", head + "Material m { 1;1;1;1;; 10; 0;0;0;; 0;0;0;; TextureFilename { \"a.",
         "Unexpected end of file"},
        {"a word and nothing after it", head + "Mesh { 0; 0; }\nFra", "Unexpected end of file"},
        {"binary token cut", TBinaryX().Str() + "\x01", "Unexpected end of file"},
        {"binary name longer than the data", longName.Str(), "Unexpected end of file"},
        {"binary list longer than the data", hugeList.Str(), "Unexpected end of file"},
        {"binary mesh without its end",
         mesh().Ints({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Ints({1, 3, 0, 1, 2}).Str(),
         "Unexpected end of file"},
        {"binary skipper reaching the end",
         TBinaryX().Name("AnimationSet").Open().Name("Animation").Open().Close().Str(),
         "Unexpected end of file"},
        {"binary skipper finding no brace", TBinaryX().Name("AnimationSet").Name("walk").Str(),
         "Unexpected end of file"},
        {"binary face list shorter than declared",
         mesh().Ints({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Ints({2, 3, 0, 1, 2}).Close().Str(),
         "Syntax Error: Integer List too short"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TGLMeshList list;
        EXPECT_EQ(ErrorOf([&] { xtest::Load(c.Data, list); }), c.Message);
    }
}

TEST(XFileCut, AFaceWithoutCornersConvertsToTextTheReaderTakes)
{
    // Faces of 3, 0 and 3 corners: the empty one stays in the list (so per-face
    // materials keep their places) and gives no triangle.
    TBinaryX b;
    b.Name("Mesh").Open().Ints({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
    // Reads as 3 faces: 3 corners 0,1,2, then 0 corners, then 3 corners 2,1,0.
    b.Ints({3, 3, 0, 1, 2, 0, 3, 2, 1, 0}).Close();
    TMemoryStream s = xtest::Stream(b.Str());
    std::string text;
    BinaryXFileToText(s, text, {});
    EXPECT_NE(text.find(" 0;;,\r\n"), std::string::npos) << text;
    TGLMeshList list;
    xtest::Load(b.Str(), list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->TriangleCount(), 2);
    // The same faces in text, the empty one last.
    TGLMeshList fromText;
    // Two faces are declared and the second has no corners, so one triangle is expected.
    xtest::Load("xof 0302txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3;0,1,2;, 0;;; }", fromText);
    EXPECT_EQ(fromText.Items(0)->TriangleCount(), 1);
}
} // namespace
