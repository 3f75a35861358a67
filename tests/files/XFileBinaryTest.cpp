/*
 * Checks the way from binary X files to meshes: a token stream is built with TBinaryX, turned into
 * text by BinaryXFileToText, and that text is searched for expected lines, or the same bytes are
 * loaded to look at the resulting meshes. Bad streams are matched against their exact error
 * messages, and the last test follows the progress values across conversion and reading.
 */
#include "GLXFileBinToText.h"
#include "TestKit.h"
#include "XFileSamples.h"
#include "XFileTestKit.h"

#include <gtest/gtest.h>

namespace {
using xtest::ErrorOf;
using xtest::FullMesh;
using xtest::TBinaryX;

// Converts without a progress callback and lets exceptions through, so that ErrorOf can pick up
// their messages in the tests of bad streams.
std::string Convert(const std::string &Data)
{
    TMemoryStream s = xtest::Stream(Data);
    std::string text;
    BinaryXFileToText(s, text, {});
    return text;
}

TEST(XFileBinary, ConvertsWhatTheTextReaderNeeds)
{
    const std::string text = Convert(FullMesh(false).Str());
    // The text header says 0064 although the input here has 32-bit floats; a header that followed
    // the input's width would break the comparison of both widths in the next test.
    EXPECT_EQ(text.rfind("xof 0302txt 0064\r\n", 0), 0u);
    // Each line is searched for on its own, so this pins the exact spacing and punctuation but not
    // the order of the lines.
    for (const char *line :
         {"template Header {\r\n", " <3D82AB43-62DA-11CF-AB39-0020AF71E433>\r\n", " DWORD major;\r\n",
          " [...]\r\n", "Header  {\r\n", " 12.500000;\r\n", "Frame Root {\r\n",
          "1.000000,2.000000,3.000000,1.000000,;\r\n", "  0.000000;1.000000;0.000000;;\r\n",
          "  3;0,1,2;;\r\n", "   Blue\r\n", "   0; 1.000000;0.000000;0.000000;1.000000;,\r\n",
          "   2; 0.000000;0.000000;1.000000;1.000000;;\r\n", "   0.000000;1.000000;;\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
}

TEST(XFileBinary, LoadsLikeTheSameTextFileWithEitherFloatWidth)
{
    const std::string text32 = Convert(FullMesh(false).Str()), text64 = Convert(FullMesh(true).Str());
    // Equal text needs sample values that give the same six decimals from either width, as 12.5
    // does.
    EXPECT_EQ(text32, text64);
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit floats" : "32-bit floats");
        TGLMeshList list;
        xtest::Load(FullMesh(wide).Str(), list);
        ASSERT_EQ(list.Count(), 1);
        const TGLMesh &m = *list.Items(0);
        EXPECT_EQ(m.Name(), "Tri");
        ASSERT_EQ(m.TriangleCount(), 1);
        // Face (0,1,2) in the file is (2,1,0) here, translated by (1,2,3), Z mirrored.
        EXPECT_VEC_NEAR(m.FVertices->GetItem(0), (T3DVector{1, 3, -3}), 0);
        // Worked for this corner: file vertex 1 is (1,0,0), moved by (1,2,3) to (2,2,3), and with
        // Z mirrored (2,2,-3). Small whole numbers are exact in floating point, hence the
        // tolerance of 0.
        EXPECT_VEC_NEAR(m.FVertices->GetItem(1), (T3DVector{2, 2, -3}), 0);
        EXPECT_VEC_NEAR(m.FVertices->GetItem(2), (T3DVector{1, 2, -3}), 0);
        // A normal is a direction, so the translation by (1,2,3) must not show in it.
        EXPECT_VEC_NEAR(m.FVertexNormals->GetItem(0), (T3DVector{0, 0, -1}), 0);
        // Corner 0 here is file vertex 2, whose colour line is 0;0;1, blue. It becomes 0xFF0000
        // because red sits in the low byte; corner 2 is the file's red vertex 0 and becomes
        // 0x0000FF.
        EXPECT_EQ(m.FColors->At(0)->C[0], 0xFF0000u);
        EXPECT_EQ(m.FColors->At(0)->C[2], 0x0000FFu);
        EXPECT_FLOAT_EQ(m.FShininess, 12.5f); // from the referenced material
    }
}

TEST(XFileBinary, SkipsUnknownObjectsIntoOneCommentLine)
{
    TBinaryX b;
    // The skipped object nests another one and carries a string, integers, floats and a single
    // long, so the skipper must step over each kind of payload and match the braces to find where
    // the mesh begins.
    b.Name("AnimationSet").Name("walk").Open().Name("Animation").Open().String("x").Ints({1, 2, 3});
    b.Floats({1.5}).Word(3).Long(0x000B000A).Close().Close();
    b.TriangleMesh("").Close();
    const std::string text = Convert(b.Str());
    EXPECT_NE(text.find("\r\n//Skipping: AnimationSet walk\r\n"), std::string::npos) << text;
    TGLMeshList list;
    xtest::Load(b.Str(), list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->Name(), "Mesh0");
}

TEST(XFileBinary, VertexColourLinesEndWithCommaButTheLast)
{
    TBinaryX b;
    // The first integer list holds both the number of colours, 5, and the first index, 0; the
    // later indices come in lists of their own.
    b.TriangleMesh("").Name("MeshVertexColors").Open().Ints({5, 0}).Floats({1, 0, 0, 1});
    for (std::uint32_t i = 1; i < 5; ++i)
        b.Ints({i}).Floats({0, 0, 0, 1});
    b.Close().Close();
    const std::string text = Convert(b.Str());
    for (int i = 0; i < 5; ++i) {
        const std::string start = "  " + std::to_string(i) + "; ";
        const auto at = text.find(start);
        ASSERT_NE(at, std::string::npos) << text;
        const auto end = text.find("\r\n", at);
        // Looks at the two characters before the line break: entries 0 to 3 end with ";,", and
        // entry 4 closes the list with ";;".
        EXPECT_EQ(text.substr(end - 2, 2), i == 4 ? ";;" : ";,");
    }
}

TEST(XFileBinary, MessagesOfBadStreams)
{
    // Returns a new builder by value at each call, so one case does not add bytes to another.
    const auto mesh = [] { return TBinaryX().Name("Mesh").Open(); };
    // Each stream is right up to the token that its message is about. A material needs eleven
    // reals, for example: the case with ten fails on the count, while those with eleven get as far
    // as the texture name.
    const std::pair<std::string, std::string> cases[] = {
        {"txt xof 0302bin 0032", "Invalid File"},
        {"xof 0302txt 0032 Mesh {}", "Only Binary Files Support"},
        {TBinaryX().Name("Material").Open().Floats({1, 1, 1, 1, 10, 0, 0, 0, 0, 0}).Close().Str(),
         "Error: Insufficient Reals in material"},
        {mesh().Ints({3}).Ints({1, 3, 0, 1, 2}).Str(), "Syntax Error: Real List missing"},
        {mesh().Floats({0}).Str(), "Syntax Error: Integer List missing"},
        {mesh().Ints({3, 4}).Str(), "Syntax Error: Expected Single Integer"},
        {TBinaryX().Name("Mesh").Ints({3}).Str(), "Missing Open Brace"},
        {TBinaryX().Word(10).Str(), "Syntax Error: Object name missing"},
        {TBinaryX().TriangleMesh("").Word(20).Str(), "Syntax Error: Name or \"}\" expected"},
        {TBinaryX().TriangleMesh("").Name("MeshNormals").Open().Ints({0}).Floats({}).Ints({0}).Word(20).Str(),
         "Syntax Error: } missing"},
        {TBinaryX().Word(31).Word(10).Str(), "Syntax Error: Name Missing"},
        {TBinaryX().Word(31).Name("T").Open().Name("x").Str(), "Syntax Error: GUID Missing"},
        {TBinaryX()
             .Name("Material")
             .Open()
             .Floats({1, 1, 1, 1, 10, 0, 0, 0, 0, 0, 0})
             .Name("TextureFilename")
             .Open()
             .Name("x")
             .Str(),
         "Syntax Error: String missing"},
        {TBinaryX()
             .Name("Material")
             .Open()
             .Floats({1, 1, 1, 1, 10, 0, 0, 0, 0, 0, 0})
             .Name("TextureFilename")
             .Open()
             .Word(2)
             .Long(1)
             .Raw("a")
             .Word(19)
             .Str(),
         "Syntax Error: Semicolon missing"},
        {TBinaryX().TriangleMesh("").Name("MeshMaterialList").Open().Ints({1, 1, 0}).Open().Word(6).Str(),
         "Syntax Error: String missing"},
    };
    for (const auto &[data, message] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(ErrorOf([&] { Convert(data); }), message);
    }
    TGLMeshList list;
    // Case 2 is the material with ten reals; its message must come unchanged through the loader as
    // well.
    EXPECT_EQ(ErrorOf([&] { xtest::Load(cases[2].first, list); }), "Error: Insufficient Reals in material");
}

TEST(XFileBinary, ProgressRunsToFiftyWhileConvertingThenOnToOneHundred)
{
    TBinaryX b;
    b.Name("Mesh").Open().Ints({300});
    std::vector<double> v;
    for (int i = 0; i < 300; ++i)
        v.insert(v.end(), {double(i), 0, 1});
    b.Floats(v).Ints({1, 3, 0, 1, 2}).Close();
    std::vector<int> seen;
    TGLMeshList list;
    TMemoryStream s = xtest::Stream(b.Str());
    ReadXFileStream(
        s, list, [&](int p) { seen.push_back(p); }, false);
    ASSERT_FALSE(seen.empty());
    // Despite its name this points at the first report above 50, where the second half starts.
    const auto firstHalf = std::find_if(seen.begin(), seen.end(), [](int p) { return p > 50; });
    ASSERT_NE(firstHalf, seen.end());
    EXPECT_TRUE(std::all_of(seen.begin(), firstHalf, [](int p) { return p <= 50; }));
    // Once past 50 the values may not fall back below it, as they would if reading the text
    // started again from 0.
    EXPECT_TRUE(std::all_of(firstHalf, seen.end(), [](int p) { return p >= 50; }));
    // Reports come at intervals, so the last one may stop a little short of 100.
    EXPECT_GE(seen.back(), 95);
}
} // namespace
