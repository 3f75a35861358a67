/*
 * Feeds small X texts to the reader and checks the meshes, colours, normals, names and error
 * messages that come out. Most tests join Head and a few blocks into a string, pass it to Load
 * with a TGLMeshList and look into the list; the round trip and the progress test take their text
 * from WriteXFile instead. Expected values allow for two changes made while reading: Z is
 * mirrored, and the corner order of a face is turned round. Corner and Channel pick single values
 * out of the result, and ErrorOf gives the message of a raised error for comparison.
 */
#include "GLXFileTextReader.h"
#include "GLXFileWriter.h"
#include "TestKit.h"
#include "XFileTestKit.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {
using xtest::ErrorOf;
using xtest::Load;

// The 16-byte file header and a line end. Cases that test the header itself spell out their own.
const std::string Head = "xof 0302txt 0032\n";

// Corners are stored three per triangle and not shared, so corner k of triangle t is number 3 * t
// + k.
T3DVector Corner(const TGLMesh &M, int I)
{
    return M.FVertices->GetItem(I);
}

// Red is the lowest byte: for 0x123456, K = 0 gives 0x56 and K = 2 gives 0x12.
int Channel(TColor C, int K)
{
    return int((C >> (8 * K)) & 0xFF);
}

// The tolerance is one-sided, because a colour goes through six decimals and is then cut to a
// whole number. 127 is saved as 0.498039, and 0.498039 x 255 = 126.99994 reads back as 126. A
// channel that comes back higher than it was is an error.
void ExpectColorWithinOne(TColor Got, TColor Want)
{
    for (int k = 0; k < 3; ++k) {
        const int d = Channel(Want, k) - Channel(Got, k);
        EXPECT_TRUE(d == 0 || d == 1) << std::hex << "got " << Got << " want " << Want;
    }
}

// The coordinates and normals have few decimals, so the writer's six places hold them exactly and
// 1e-12 is enough tolerance. Only the colours need more room.
TEST(XFileReader, WhatTheWriterSavesReadsBackTheSame)
{
    TGLMeshList scene;
    TGLMesh *a = scene.AddMesh();
    a->SetName("Mandelbrot");
    a->AddTriangle({0.25, -1.5, 2}, {1, 0, 0.5}, {0, 1, -0.75}, 0x123456);
    a->AddTriangle({3, 2, 1}, {1, 0, 0.5}, {0, 1, -0.75}, 0xFF8001);
    a->SetTriangleColors(1, 0xFF8001, 0x00FF00, 0x7F7F7F);
    // Corners 1 and 4 share the position (1, 0, 0.5) but get opposite Z here, so normals worked
    // out again per position could not pass for the saved ones.
    for (int i = 0; i < 6; ++i)
        a->SetVertexNormal(i, {0.6, 0, i % 2 ? 0.8 : -0.8});
    a->FEmission = {0.2f, 0.1f, 0.0f, 1};
    a->FSpecular = {0.25f, 0.5f, 0.75f, 1};
    a->FShininess = 64;
    TGLMesh *b = xtest::AddUnitTriangle(scene, clBlue);
    b->SetName("GridMesh");

    TMemoryStream s;
    WriteXFile(s, scene);
    TGLMeshList back;
    ReadXFileStream(s, back, {}, false);

    ASSERT_EQ(back.Count(), 2);
    for (int m = 0; m < 2; ++m) {
        const TGLMesh &w = *scene.Items(m), &r = *back.Items(m);
        SCOPED_TRACE(w.Name());
        EXPECT_EQ(r.Name(), w.Name());
        // Has to stop the test on a mismatch, since the loops below index the read mesh by the
        // counts of the written one.
        ASSERT_EQ(r.TriangleCount(), w.TriangleCount());
        for (int i = 0; i < w.FVertices->Count(); ++i) {
            EXPECT_VEC_NEAR(Corner(r, i), Corner(w, i), 1e-12);
            EXPECT_VEC_NEAR(r.FVertexNormals->GetItem(i), w.FVertexNormals->GetItem(i), 1e-12);
        }
        for (int t = 0; t < w.TriangleCount(); ++t)
            for (int k = 0; k < 3; ++k)
                ExpectColorWithinOne(r.FColors->At(t)->C[k], w.FColors->At(t)->C[k]);
        // Only three parts are compared: a material in the file holds three numbers for each of
        // these colours and no fourth.
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(r.FEmission.data()[k], w.FEmission.data()[k]);
            EXPECT_FLOAT_EQ(r.FSpecular.data()[k], w.FSpecular.data()[k]);
        }
        EXPECT_FLOAT_EQ(r.FShininess, w.FShininess);
        EXPECT_VEC_NEAR(r.FaceNormal(0), w.FaceNormal(0), 1e-12);
    }
}

// The whole message is compared, so the table fixes the wording as well as the fact that loading
// fails. Texts that break off after a keyword check that the end of the data is noticed there, and
// the huge counts check that reading ends with the data and not with the count.
TEST(XFileReader, MessagesOfBadFiles)
{
    const std::pair<std::string, std::string> cases[] = {
        {"XOF 0302txt 0032", "Invalid File"},
        {"", "Invalid File"},
        {"xof 0302tzip0032", "File Type Unsupported: TZip"},
        {"xof 0302bzip0032", "File Type Unsupported: BZip"},
        {"xof 0302com 0032", "File Type Unsupported: Compressed"},
        {"xof 0302zip 0032", "File Type Unsupported: Unknown"},
        {Head + "Header { 1; 0; 1; }\n/ oops", "Syntax Error"},
        {Head + "Frame", "Syntax Error"},
        {Head + "Mesh m", "Syntax Error"},
        {Head + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals", "Syntax Error"},
        {Head + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshVertexColors", "Syntax Error"},
        {Head + "Mesh { three; }", "'three' is not a valid integer value"},
        {Head + "Mesh { 1; 0;1.5.2;0;; 0;; }", "'1.5.2' is not a valid floating point value"},
        {Head + "Mesh { 1; 0;nan;0;; 0;; }", "'nan' is not a valid floating point value"},
        {Head + "Mesh { 1; 0;1e999;0;; 0;; }", "'1e999' is not a valid floating point value"},
        // A count that runs past the end of the data.
        {Head + "Mesh { 1000000000; 1;2;3;,", "Unexpected end of file"},
        {Head + "Mesh { 1; 0;0;0;; 2000000000; 3;", "Unexpected end of file"},
        // An index outside the vertex or normal list.
        {Head + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,3;; }", "Syntax Error"},
        {Head + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,-1;; }", "Syntax Error"},
        {Head + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 1; 3;0,0,1;; } }",
         "Syntax Error"},
    };
    for (const auto &[data, message] : cases) {
        SCOPED_TRACE(data);
        // A fresh list for each case, because a mesh begun before the error stays in the list.
        TGLMeshList list;
        EXPECT_EQ(ErrorOf([&] { Load(data, list); }), message);
    }
    // Only the path is looked for, as the rest of the message is not fixed here.
    EXPECT_NE(ErrorOf([&] {
                  TGLMeshList l;
                  LoadXFile("/nonexistent/scene.x", l, {}, false);
              }).find("/nonexistent/scene.x"),
              std::string::npos);
}

// The quoted field is cut after 40 characters and marked with three dots, and bytes outside
// printable ASCII are written as escapes. The field runs up to the semicolon, so a line end inside
// it is part of the bad number and is quoted as \n.
TEST(XFileReader, MessagesQuoteAShortPrintableExcerpt)
{
    const std::string megabyte(1 << 20, '9');
    struct TCase {
        const char *Name;
        std::string Field, Message;
    } cases[] = {
        {"a 1 MB token", megabyte + "x", "'" + std::string(40, '9') + "...' is not a valid integer value"},
        {"control bytes", "9\x1b[2J\x07x", "'9\\x1B[2J\\x07x' is not a valid integer value"},
        {"a newline", "1\n2", "'1\\n2' is not a valid integer value"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TGLMeshList list;
        const std::string message = ErrorOf([&] { Load(Head + "Mesh { " + c.Field + "; }", list); });
        EXPECT_EQ(message, c.Message);
        // Checks the rule apart from the table: characters 32 to 126 only, whatever the expected
        // texts say.
        EXPECT_TRUE(
            std::all_of(message.begin(), message.end(), [](char ch) { return ch >= 32 && ch < 127; }));
    }
}

// A polygon of n corners gives n - 2 triangles, so the four faces give 2 + 1 + 3 + 0. Triangles
// and quads are split in another pattern than larger polygons, which fan out from their first
// corner.
TEST(XFileReader, PolygonsSplitIntoTrianglesWithTheirOwnColours)
{
    // Corners 0..4 of a pentagon; face A is the quad 0-1-2-3, face B the triangle 0-3-4,
    // face C the pentagon 0-1-2-3-4, face D a line (no triangle).
    const std::string data = Head + R"(Mesh poly {
 5; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, -1;0.5;0;;
 4; 4;0,1,2,3;, 3;0,3,4;, 5;0,1,2,3,4;, 2;0,1;;
 MeshVertexColors { 5; 0;1;0;0;1;;, 1;0;1;0;1;;, 2;0;0;1;1;;, 3;1;1;1;1;;, 4;0;0;0;1;;; }
})";
    TGLMeshList list;
    Load(data, list);
    const TGLMesh &m = *list.Items(0);
    ASSERT_EQ(m.TriangleCount(), 2 + 1 + 3);
    const TColor red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000, white = 0xFFFFFF, black = 0;
    // Quad: (3,2,0) and (2,1,0); triangle: (4,3,0); pentagon fan: (0,2,1), (0,3,2), (0,4,3).
    const int corners[6][3] = {{3, 2, 0}, {2, 1, 0}, {4, 3, 0}, {0, 2, 1}, {0, 3, 2}, {0, 4, 3}};
    const TColor colours[5] = {red, green, blue, white, black};
    // Every Z is 0, so mirroring leaves these positions as the file gives them and they can be
    // compared exactly.
    const T3DVector at[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 0.5, 0}};
    for (int t = 0; t < 6; ++t)
        for (int k = 0; k < 3; ++k) {
            // One corner number looks up both the colour and the position, so a triangle with the
            // right place but another corner's colour fails.
            SCOPED_TRACE(testing::Message() << "triangle " << t << " corner " << k);
            EXPECT_EQ(m.FColors->At(t)->C[k], colours[corners[t][k]]);
            EXPECT_VEC_NEAR(Corner(m, 3 * t + k), at[corners[t][k]], 0);
        }
    // No normals in the file: smooth normals, pointing out of the mirrored face.
    EXPECT_VEC_NEAR(m.FVertexNormals->GetItem(0), (T3DVector{0, 0, -1}), 1e-12);
}

TEST(XFileReader, FramesPlaceTheirMeshesAndResetAfterwards)
{
    // The last row of the matrix moves by (1, 2, 3). Corner 2 of a read triangle is corner 0 of
    // the file's face, because the order is turned round; it lies at the origin, so moving and
    // mirroring it gives (1, 2, -3).
    const std::string data = Head + R"(Frame {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 1,2,3,1;; }
  Frame inner { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; } }
  Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }
}
Mesh named { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }
)";
    TGLMeshList list;
    Load(data, list);
    ASSERT_EQ(list.Count(), 3);
    // The inner mesh uses the outer frame's matrix; the inner frame's end resets it.
    EXPECT_VEC_NEAR(Corner(*list.Items(0), 2), (T3DVector{1, 2, -3}), 0);
    EXPECT_VEC_NEAR(Corner(*list.Items(1), 2), (T3DVector{0, 0, 0}), 0);
    EXPECT_VEC_NEAR(Corner(*list.Items(2), 2), (T3DVector{0, 0, 0}), 0);
    // A mesh without a name in the file gets "Mesh" and its place in the list.
    EXPECT_EQ(list.Items(0)->Name(), "Mesh0");
    EXPECT_EQ(list.Items(1)->Name(), "Mesh1");
    EXPECT_EQ(list.Items(2)->Name(), "named");
}

TEST(XFileReader, MaterialsByReferenceInlineAndPerFace)
{
    // In a material list the first number counts the materials, the second the face entries, and
    // then comes one material number per face. In the first mesh "4; 3; 1, 2, 3" sends face 0 to {
    // Red }, face 1 to { Unknown } and face 2 to the first inline material. The entries belong to
    // faces and not to triangles, so the quad's entry must be used twice.
    const std::string data = Head + R"(
Material Red { 1;0;0;1;; 20; 0.1;0.2;0.3;; 0.4;0.5;0.6;; TextureFilename { "red.png"; } }
Material Green { 0;1;0;1;; 5; 0;0;0;; 0;0;0;; }
Mesh {
 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
 3; 4;0,1,2,3;, 3;0,1,2;, 3;0,2,3;;
 MeshMaterialList { 4; 3; 1, 2, 3;;
   {Green}
   { Red }
   { Unknown }
   Material { 0;0;1;1;; 1; 0;0;0;; 0;0;0;; }
   Material { 1;1;0;1;; 1; 0;0;0;; 0;0;0;; }
 }
}
Mesh {
 3; 0;0;0;, 1;0;0;, 0;1;0;;
 2; 3;0,1,2;, 3;0,2,1;;
 MeshMaterialList { 2; 2; 0, 7;; {Red} {Green} }
}
Mesh {
 3; 0;0;0;, 1;0;0;, 0;1;0;;
 2; 3;0,1,2;, 3;0,2,1;;
 MeshMaterialList { 1; 1; 0;; { Red } }
})";
    TGLMeshList list;
    Load(data, list);
    ASSERT_EQ(list.Count(), 3);
    const TGLMesh &m = *list.Items(0);
    ASSERT_EQ(m.TriangleCount(), 4);
    // The quad's two triangles both take face 0's material (Red); the next faces take
    // the default material ({ Unknown }) and the inline blue one; the fifth is dropped.
    EXPECT_EQ(m.FColors->GetColor(0), clRed);
    EXPECT_EQ(m.FColors->GetColor(1), clRed);
    EXPECT_EQ(m.FColors->GetColor(2), 0xFFFFFFu);
    EXPECT_EQ(m.FColors->GetColor(3), 0xFF0000u);
    // The first material (Green) gives the mesh its light values.
    EXPECT_FLOAT_EQ(m.FShininess, 5);
    EXPECT_FLOAT_EQ(m.FEmission.X, 0);

    // A material number beyond the list leaves its triangle white.
    const TGLMesh &n = *list.Items(1);
    // The entries are 0 and 7 with two materials in the list, so only the first one finds a
    // material.
    EXPECT_EQ(n.FColors->GetColor(0), clRed);
    EXPECT_EQ(n.FColors->GetColor(1), 0xFFFFFFu);
    // A material lists colour, shininess, specular and emission in this order. Red has 20, then
    // 0.1;0.2;0.3, then 0.4;0.5;0.6, so specular Z is 0.3 and emission Y is 0.5.
    EXPECT_FLOAT_EQ(n.FShininess, 20);
    EXPECT_FLOAT_EQ(n.FSpecular.Z, 0.3f);
    EXPECT_FLOAT_EQ(n.FEmission.Y, 0.5f);

    // Fewer face numbers than faces: the whole mesh takes the first material.
    const TGLMesh &o = *list.Items(2);
    EXPECT_EQ(o.FColors->GetColor(0), clRed);
    EXPECT_EQ(o.FColors->GetColor(1), clRed);
}

// Unknown blocks hold blocks of their own, so skipping has to match braces and not stop at the
// first closing one. The word Mesh after "template" must not start a mesh. Inside a mesh, unknown
// parts are passed over without ending the mesh.
TEST(XFileReader, SkipsWhatItDoesNotKnowAndReadsOn)
{
    const std::string data = Head + R"(# a comment
template Mesh { <3D82AB44-62DA-11CF-AB39-0020AF71E433> DWORD nVertices; [...] }
{ anonymous { nested { } } }
AnimationSet walk { Animation { AnimationKey { 0; 1; 0;3; 1,2,3;;; } } }
Header { 1; 0; 1; }
// another comment
Mesh after {
 3; // the count
 0;0;0;, 1;0 // the rest of this line is dropped
 ;0;, 0;1;0;;
 1; 3;0,1,2;;
 XSkinMeshHeader { 1; 2; 3; }
 MeshTextureCoords { 3; 0;0;, 1;0;, 0;1;; }
 { stray }
}
Mesh{ 3; 9;9;9;, 9;9;9;, 9;9;9;; 1; 3;0,1,2;; }
)";
    TGLMeshList list;
    Load(data, list);
    // "Mesh{" is one word and no keyword: that block is skipped.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->Name(), "after");
    ASSERT_EQ(list.Items(0)->TriangleCount(), 1);
    // The comment in the data splits "1;0" from its semicolon on the next line, and the value must
    // still read as 0. The middle corner keeps its place when the order is turned round, so it is
    // corner 1 of the file.
    EXPECT_VEC_NEAR(Corner(*list.Items(0), 1), (T3DVector{1, 0, 0}), 0);
}

TEST(XFileReader, AppendAddsOtherwiseFileMeshesReplaceSceneMeshesInOrder)
{
    const std::string one = Head + "Mesh file { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    TGLMeshList list;
    list.AddMesh()->SetName("Mandelbrot");
    list.AddMesh()->SetName("GridMesh");
    // Gives the second scene mesh contents, so the check below shows that it was kept and not just
    // named again.
    list.Items(1)->AddTriangle({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, clBlue);
    int changes = 0;
    list.FOnChange = [&](TGLObjectList *) { ++changes; };
    Load(one, list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->Name(), "file");
    EXPECT_EQ(list.Items(0)->TriangleCount(), 1);
    EXPECT_EQ(list.Items(1)->Name(), "GridMesh");
    EXPECT_EQ(list.Items(1)->TriangleCount(), 1);
    EXPECT_GE(changes, 1);

    // With append set, the file's mesh goes behind the two present, even though one of them has
    // the same name.
    Load(one, list, true);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(2)->Name(), "file");
}

TEST(XFileReader, OutOfRangeValuesGetSafeReadings)
{
    // Colour components beyond 0..1 are held to 0..255; a corner beyond the colour
    // list stays white; normals given for other faces than the mesh's are replaced by
    // smooth normals; a face of 200 corners gives 198 triangles.
    std::string big = Head + "Mesh { 200;";
    // 200 steps of 0.0314 make 6.28, just short of a full turn, so the corners form a convex ring
    // and the last does not meet the first. The last item of each list ends in a double semicolon,
    // the others in a comma.
    for (int i = 0; i < 200; ++i)
        big += " " + std::to_string(std::cos(i * 0.0314)) + ";" + std::to_string(std::sin(i * 0.0314)) +
               ";0;" + (i == 199 ? ";" : ",");
    big += " 1; 200;";
    for (int i = 0; i < 200; ++i)
        big += std::to_string(i) + (i == 199 ? ";;" : ",");
    big += " }";
    // Corner 0 has the colour 2.5;-1;0.5. It is held to 1;0;0.5, and 0.5 x 255 = 127.5 is cut to
    // 127, which gives 0x7F00FF with red in the lowest byte. The values 1e9 and -1e9 become 255
    // and 0 in the same way.
    const std::string data = Head + R"(Mesh {
 4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;;
 2; 3;0,1,2;, 3;1,3,2;;
 MeshNormals { 1; 0;0;1;; 1; 3;0,0,0;; }
 MeshVertexColors { 3; 0;2.5;-1;0.5;1;;, 1;1e9;0;0;1;;, 2;-1e9;0;0;1;;; }
})";
    TGLMeshList list;
    Load(data, list);
    const TGLMesh &m = *list.Items(0);
    ASSERT_EQ(m.TriangleCount(), 2);
    // Triangle 0 is (2,1,0), triangle 1 is (2,3,1).
    EXPECT_EQ(m.FColors->At(0)->C[2], 0x7F00FFu);
    EXPECT_EQ(m.FColors->At(0)->C[1], 0x0000FFu);
    EXPECT_EQ(m.FColors->At(0)->C[0], 0x000000u);
    // This is corner 3 of the file, for which the colour list of three entries has nothing.
    EXPECT_EQ(m.FColors->At(1)->C[1], 0xFFFFFFu);
    ASSERT_EQ(m.FVertexNormals->Count(), 6);
    EXPECT_VEC_NEAR(m.FVertexNormals->GetItem(4), (T3DVector{0, 0, -1}), 1e-12);

    TGLMeshList polygon;
    Load(big, polygon);
    EXPECT_EQ(polygon.Items(0)->TriangleCount(), 198);
}

TEST(XFileReader, AMeshLeftHalfReadByAnErrorStaysWhole)
{
    // Normals for other faces, then a bad number: the error ends the load, and the
    // mesh still has a normal per corner and a colour triple per triangle.
    const std::string data = Head + R"(Mesh {
 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;
 MeshNormals { 0; 0; }
 MeshVertexColors { 3; 0;1;0;0;x;; }
})";
    TGLMeshList list;
    EXPECT_EQ(ErrorOf([&] { Load(data, list); }), "'x' is not a valid floating point value");
    // The mesh was in the list before the error, and a failed load does not take it out, so it
    // must be fit for use.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->FVertexNormals->Count(), 3);
    EXPECT_EQ(list.Items(0)->FColors->Count(), 1);
}

// Unlike the writer, the reader reports a single run that never falls back. The scene has 200
// triangles so that there is enough text for more than ten reports.
TEST(XFileReader, ProgressOfATextLoadEndsNearOneHundred)
{
    TGLMeshList scene;
    TGLMesh *m = scene.AddMesh();
    for (int t = 0; t < 200; ++t)
        m->AddTriangle({double(t), 0, 0}, {1, 0, 0}, {0, 1, 0}, clRed);
    TMemoryStream s;
    WriteXFile(s, scene);
    std::vector<int> seen;
    TGLMeshList list;
    ReadXFileStream(
        s, list, [&](int p) { seen.push_back(p); }, false);
    // Has to stop the test when there are no reports, because front and back need at least one.
    ASSERT_GT(seen.size(), 10u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(seen.front(), 5);
    EXPECT_GE(seen.back(), 95);
}
} // namespace
