// kestrune-mesh's --output and --load: option parsing and the file round trip.
#include "XFileCommands.h"
#include "MesherOptions.h"
#include "TestKit.h"
#include "XFileTestKit.h"

#include <gtest/gtest.h>

namespace {
TEST(MesherXFileOptions, OutputAndLoadParseOrSayWhatIsWrong)
{
    const TMesherOptions out = ParseMesherOptions({"mandelbox", "--grid", "8", "--output", "box.X"});
    EXPECT_EQ(out.Output, "box.X");
    EXPECT_EQ(out.Request.Grid, 8);
    EXPECT_EQ(ParseMesherOptions({"--load", "scene.x"}).Load, "scene.x");
    // Given together, the two options describe a conversion with no fractal named. The file name
    // is stored as typed, so the capitals in GLB survive.
    const TMesherOptions convert = ParseMesherOptions({"--load", "scene.x", "--output", "scene.GLB"});
    EXPECT_EQ(convert.Load, "scene.x");
    EXPECT_EQ(convert.Output, "scene.GLB");
    for (const char *name : {"a.x", "a.ply", "a.STL", "a.obj", "a.glb", "a.gltf", "a.3mf"})
        EXPECT_EQ(ParseMesherOptions({"mandelbulb", "--output", name}).Output, name);

    // The messages are fragments to be found inside the full error. A name that is nothing but an
    // extension is refused with or without a folder before it, and of the options tried here only
    // --output may accompany --load.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"mandelbulb", "--output", "bulb.fbx"},
         "must end in one of .x, .ply, .stl, .obj, .glb, .gltf, .3mf"},
        {{"mandelbulb", "--output", "folder/.ply"}, "has no file name before the extension .ply"},
        {{"mandelbulb", "--output", ".x"}, "has no file name before the extension .x"},
        {{"mandelbulb", "--output"}, "--output needs a value"},
        {{"--load"}, "--load takes one file name"},
        {{"--load", "a.x", "--grid", "9"}, "--load takes one file name"},
        {{"--load", "a.x", "--output", "b.dae"}, "must end in one of"},
    };
    for (const auto &[args, message] : bad) {
        // Every list has at least one word, so back() is valid.
        SCOPED_TRACE(args.back());
        const std::string error = xtest::ErrorOf([&] { ParseMesherOptions(args); });
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

TEST(MesherXFileOptions, SavedMeshIsListedBack)
{
    TGLMesh mesh;
    // A count above 999 is needed to see the thousands separator in the summary. The triangle at t
    // = 1 has two equal corners, (1, 0, 0) twice, and must still be saved and counted, or the
    // total would be 1,233.
    for (int t = 0; t < 1234; ++t)
        mesh.AddTriangle({double(t), 0, 0}, {1, 0, 0}, {0, 1, 0}, 255);
    const std::string file = testkit::TempDir() + "/built.x";
    SaveMeshXFile(file, mesh, {});
    EXPECT_EQ(mesh.Name(), "Mandelbrot");
    // The mesh belongs to no list before the save and must belong to none afterwards. A pointer
    // left to a list used only while saving would dangle.
    EXPECT_EQ(mesh.FOwner, nullptr);
    const auto meshes = LoadXFileSummary(file, {});
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].Name, "Mandelbrot");
    EXPECT_EQ(meshes[0].Triangles, 1234);
    // The first column is the mesh's index, counted from 0. The whole text is compared, so
    // spacing, separators and the final line break are part of the contract.
    EXPECT_EQ(FormatXFileSummary(meshes), "  0  Mandelbrot  1,234 triangles\nMeshes: 1\nTriangles: 1,234\n");
}

// Saves a mesh that already belongs to a scene, once successfully and once into a folder that does
// not exist, so the second case leaves by an exception.
TEST(MesherXFileOptions, SavingKeepsTheMeshsOwnerWhateverHappens)
{
    TGLMeshList scene;
    TGLMesh *mesh = scene.AddMesh();
    mesh->AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 255);
    const std::string dir = testkit::TempDir();
    const struct {
        const char *Name;
        std::string File;
        bool Fails;
    } cases[] = {{"saved", dir + "/owned.x", false}, {"no such folder", dir + "/missing/owned.x", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Fails)
            EXPECT_THROW(SaveMeshXFile(c.File, *mesh, {}), std::runtime_error);
        else
            SaveMeshXFile(c.File, *mesh, {});
        EXPECT_EQ(mesh->FOwner, &scene);
        // Together with the owner check, this shows that the mesh was neither taken out of its
        // scene nor added a second time.
        EXPECT_EQ(scene.Count(), 1);
    }
}
} // namespace
