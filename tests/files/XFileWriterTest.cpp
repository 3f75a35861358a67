/*
 * Checks the text that WriteXFile produces, its progress reports, and what SaveXFile does to the
 * file on disk when saving fails. Most tests build a scene, turn it into a string with Written and
 * compare it with lines joined by Lines, or search it for a fragment. The expected text has Z
 * mirrored and the corner order of each face reversed, the counterpart of what the reader does.
 * The last test works on real files and compares them through FileText.
 */
#include "GLXFileWriter.h"
#include "TestKit.h"
#include "XFileTestKit.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {
using xtest::AddUnitTriangle;
using xtest::Text;

std::string Written(const TGLMeshList &L)
{
    TMemoryStream s;
    WriteXFile(s, L);
    return Text(s);
}

// Adds CR LF after the last line too, as the writer does, so the result can be compared as a whole
// or as the tail of a text.
std::string Lines(std::initializer_list<const char *> L)
{
    std::string s;
    for (const char *l : L)
        s += std::string(l) + "\r\n";
    return s;
}

// The empty line between the header and a mesh is not included: it belongs to the mesh, and an
// empty scene ends at the brace.
const char *const HeaderLines[] = {"xof 0302txt 0064", "", "Header {", " 1;", " 0;", " 0;", "}"};

// Corners and normals keep the mesh's order, and only the face lines are turned to 2,1,0.
// Mirroring turns the normal's Z from 1 to -1, while a Z of 0 must be printed without a minus
// sign. Within a list each entry ends in a comma and the last in a second semicolon.
TEST(XFileWriter, OneRedTriangleGivesTheReferenceTextByteForByte)
{
    TGLMeshList list;
    AddUnitTriangle(list);
    const std::string expected = Lines({
        "xof 0302txt 0064",
        "",
        "Header {",
        " 1;",
        " 0;",
        " 0;",
        "}",
        "",
        "Mesh Mesh-0 {",
        " 3;",
        " 0.000000;0.000000;0.000000;,",
        " 1.000000;0.000000;0.000000;,",
        " 0.000000;1.000000;0.000000;;",
        " 1;",
        " 3;2,1,0;;",
        " ",
        " MeshMaterialList {",
        "  1;",
        "  1;",
        "  0;",
        "  ",
        "  Material {",
        "   1.000000;0.000000;0.000000;1.000000;;",
        "   10.000000;",
        "   0.500000;0.500000;0.500000;;",
        "   0.000000;0.000000;0.000000;;",
        "  }",
        " }",
        " ",
        " MeshNormals {",
        "  3;",
        "  0.000000;0.000000;-1.000000;,",
        "  0.000000;0.000000;-1.000000;,",
        "  0.000000;0.000000;-1.000000;;",
        "  1;",
        "  3;2,1,0;;",
        " }",
        " ",
        " MeshVertexColors {",
        "  3;",
        "  0; 1.000000;0.000000;0.000000;1.000000;;",
        "  1; 1.000000;0.000000;0.000000;1.000000;;",
        "  2; 1.000000;0.000000;0.000000;1.000000;;",
        " }",
        "}",
    });
    EXPECT_EQ(Written(list), expected);
}

TEST(XFileWriter, EmptySceneGivesOnlyTheHeader)
{
    TGLMeshList list;
    std::string expected;
    for (const char *l : HeaderLines)
        expected += std::string(l) + "\r\n";
    EXPECT_EQ(Written(list), expected);

    // A stream that held more before is cut to the new text.
    TMemoryStream s(std::vector<std::uint8_t>(5000, 'x'));
    WriteXFile(s, list);
    EXPECT_EQ(Text(s), expected);
}

TEST(XFileWriter, MeshWithoutTrianglesOrNameStillHasEverySection)
{
    TGLMeshList list;
    list.AddMesh()->SetName("");
    const std::string text = Written(list);
    const std::string expected =
        Lines({"", "Mesh {", " 0;", " 0;", " ", " MeshMaterialList {", "  0;", "  0;", " }", " ",
               " MeshNormals {", "  0;", "  0;", " }", " ", " MeshVertexColors {", "  0;", " }", "}"});
    // Has to stop the test when the text is too short, because the subtraction below would wrap
    // round and substr would throw.
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
}

// Triangles whose first corners have the same colour share a material. The colours red, blue, red
// give two materials for three triangles, with the numbers 0, 1, 0.
TEST(XFileWriter, MaterialsFollowFirstCornerColoursInOrderOfAppearance)
{
    TGLMeshList list;
    TGLMesh *m = list.AddMesh();
    m->AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, clRed);
    m->AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, clBlue);
    m->AddTriangle({0, 0, -2.5}, {1, 0, 0}, {0, 1, 0}, clRed);
    m->SetTriangleColors(1, clBlue, clRed, clRed); // only the first corner counts
    // Transparency is a percentage and the file holds opacity, so 25 is written as 0.750000 in
    // every material.
    m->FTransparency = 25;
    const std::string text = Written(list);
    EXPECT_NE(text.find(" MeshMaterialList {\r\n  2;\r\n  3;\r\n  0;\r\n  1;\r\n  0;\r\n"),
              std::string::npos);
    const auto red = text.find("   1.000000;0.000000;0.000000;0.750000;;");
    const auto blue = text.find("   0.000000;0.000000;1.000000;0.750000;;");
    ASSERT_NE(red, std::string::npos);
    ASSERT_NE(blue, std::string::npos);
    EXPECT_LT(red, blue);
    EXPECT_NE(text.find(" 0.000000;0.000000;2.500000;,"), std::string::npos); // Z mirrored
    // Mirroring a Z of 0 gives a negative zero, which would print with a minus sign if it were
    // written as it is.
    EXPECT_EQ(text.find("-0.000000"), std::string::npos);
    // Every line ends with CR LF, the last one too.
    EXPECT_EQ(text.substr(text.size() - 3), "}\r\n");
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            // The text starts with the header, so a line end is never the first byte and i - 1
            // stays in range.
            ASSERT_EQ(text[i - 1], '\r') << "at byte " << i;
        }
}

TEST(XFileWriter, ProgressRunsFromZeroToOneHundredPerPass)
{
    TGLMeshList list;
    TGLMesh *m = list.AddMesh();
    for (int t = 0; t < 40; ++t)
        m->AddTriangle({double(t), 0, 0}, {1, 0, 0}, {0, 1, 0}, clRed);
    std::vector<int> seen;
    TMemoryStream s;
    WriteXFile(s, list, [&](int p) { seen.push_back(p); });
    ASSERT_FALSE(seen.empty());
    int restarts = 0;
    // A value lower than the one before marks the start of a new pass, so five passes show up as
    // four falls.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], 0);
        EXPECT_LE(seen[i], 100);
        if (i > 0 && seen[i] < seen[i - 1])
            ++restarts;
    }
    EXPECT_EQ(restarts, 4); // corners, geometry lines, normals, normal lines, colours
}

// Binary mode keeps CR LF as stored. A file that cannot be opened gives an empty string, which
// differs from any saved scene.
std::string FileText(const std::string &Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(XFileWriter, FailedSaveLeavesThePreviousFileAndSaysWhy)
{
    namespace fs = std::filesystem;
    // A folder of its own, so the count of its entries at the end sees nothing but the results of
    // these saves.
    const fs::path dir = fs::path(testkit::TempDir()) / "save";
    fs::create_directories(dir);
    const std::string target = (dir / "scene.x").string();
    TGLMeshList list;
    AddUnitTriangle(list);
    SaveXFile(target, list);
    const std::string before = FileText(target);
    EXPECT_EQ(before, Written(list));
    // Makes the scene differ from the saved one. Without it, a save that did replace the file
    // would write the same text and go unnoticed.
    list.AddMesh();

    // The save is given up half way (the progress procedure raises).
    const std::string stopped = xtest::ErrorOf([&] {
        // The error is raised from inside the writing and must come out of SaveXFile with its
        // message unchanged.
        SaveXFile(target, list, [](int P) {
            if (P > 40)
                throw std::runtime_error("stopped by the user");
        });
    });
    EXPECT_EQ(stopped, "stopped by the user");
    EXPECT_EQ(FileText(target), before);

    // The target's folder does not exist: the message names the file.
    const std::string nowhere = (dir / "missing" / "scene.x").string();
    const std::string missing = xtest::ErrorOf([&] { SaveXFile(nowhere, list); });
    EXPECT_NE(missing.find(nowhere), std::string::npos) << missing;

    // A folder the program may not write into (not enforced for the super-user).
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    // Asks the system whether the ban holds for this user. If it does not, the save below succeeds
    // and there is no refusal to check.
    const bool enforced = ::access(dir.c_str(), W_OK) != 0;
    const std::string denied = xtest::ErrorOf([&] { SaveXFile(target, list); });
    // Write access is given back before the checks, so that a failed check cannot leave a locked
    // folder behind.
    fs::permissions(dir, fs::perms::owner_all);
    if (enforced) {
        EXPECT_NE(denied.find(target), std::string::npos) << denied;
        EXPECT_EQ(FileText(target), before);
    }
    // Only scene.x may be left, after the save that was stopped as well as after the one that was
    // refused.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1); // no temporary left
}
} // namespace
