// 3MF files read by our own reader: objects built of components in other model
// parts, with their transforms, and the files the library's reader crashed or
// recursed on refused with a message; a packed bomb is refused by what it would make.
#include "ThreeMfReader.h"
#include "MemoryLimit.h"
#include "MeshImport.h"
#include "TestKit.h"
#include "ZipFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iostream>

namespace {
// The target here and the entry name that ThreeMf gives the root model must stay the same path,
// one with a leading slash and one without. The no-rels case leaves this part out and expects the
// file to be refused.
const std::string Rels =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>)"
    R"(</Relationships>)";

// A model part of the given resources and build.
std::string Model(const std::string &Resources, const std::string &Build)
{
    // Both arguments go in unescaped, so a case can pass broken markup through them. The p prefix
    // has to be declared here because components and items use p:path to point at another part.
    return R"(<?xml version="1.0" encoding="UTF-8"?><model unit="millimeter" xml:lang="en-US" )"
           R"(xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02" )"
           R"(xmlns:p="http://schemas.microsoft.com/3dmanufacturing/production/2015/06"><resources>)" +
           Resources + "</resources><build>" + Build + "</build></model>";
}

// Object Id: the triangle (0, 0, 0), (1, 0, 0), (0, 1, 0).
std::string Triangle(int Id, const std::string &Index3 = "2")
{
    // Index3 is text put straight into v3: the vertices are 0 to 2, so "3" names the first one
    // that does not exist. The corners run counter-clockwise seen from +z, which gives the normal
    // (0, 0, 1).
    return R"(<object id=")" + std::to_string(Id) +
           R"(" type="model"><mesh><vertices><vertex x="0" y="0" z="0"/><vertex x="1" y="0" z="0"/>)"
           R"(<vertex x="0" y="1" z="0"/></vertices><triangles><triangle v1="0" v2="1" v3=")" +
           Index3 + R"("/></triangles></mesh></object>)";
}

std::string Components(int Id, const std::string &Parts)
{
    return R"(<object id=")" + std::to_string(Id) + R"(" type="model"><components>)" + Parts +
           "</components></object>";
}

std::string Component(int Id, const std::string &More = "")
{
    // More is raw attribute text, such as a transform or a p:path, and is placed before the
    // closing slash.
    return R"(<component objectid=")" + std::to_string(Id) + "\" " + More + "/>";
}

std::string Item(int Id, const std::string &More = "")
{
    return R"(<item objectid=")" + std::to_string(Id) + "\" " + More + "/>";
}

std::string ThreeMf(const std::string &Root,
                    const std::vector<std::pair<std::string, std::string>> &More = {})
{
    // Entry names carry no leading slash, while the paths inside the XML do: the part added as
    // 3D/part.model is referred to as /3D/part.model.
    std::vector<std::pair<std::string, std::string>> entries = {{"_rels/.rels", Rels},
                                                                {"3D/3dmodel.model", Root}};
    entries.insert(entries.end(), More.begin(), More.end());
    return ZipOf(entries);
}

std::string Saved(const std::string &Name, const std::string &Bytes)
{
    const std::string file = testkit::TempDir() + "/" + Name;
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before its path is returned. A second call with the same name replaces the contents.
    std::ofstream(file, std::ios::binary) << Bytes;
    return file;
}
} // namespace

// Object 3 is built of object 1 of another part, moved by 10 in x, and of its own
// object 2 mirrored in x; the build item lifts it by 5:
//   part.model:  1 = (0,0,0) (1,0,0) (0,1,0)
//   root:        2 = the same;  3 = [1 at +10x from part.model, 2 mirrored];  item 3 at +5z
TEST(ThreeMfReader, ReadsComponentsOfOtherPartsWithTheirTransforms)
{
    // A transform is three rows of three numbers and then the shift. Corner (1, 0, 0) of the other
    // part's object 1 goes to (11, 0, 0) by the component and to (11, 0, 5) by the item.
    const std::string root = Model(
        Triangle(2) +
            Components(3, Component(1, R"(p:path="/3D/part.model" transform="1 0 0 0 1 0 0 0 1 10 0 0")") +
                              Component(2, R"(transform="-1 0 0 0 1 0 0 0 1 0 0 0")")),
        Item(3, R"(transform="1 0 0 0 1 0 0 0 1 0 0 5")"));
    const std::string file =
        Saved("production.3mf", ThreeMf(root, {{"3D/part.model", Model(Triangle(1), "")}}));
    TGLMesh mesh;
    // The second pass reads into the mesh that the first one filled: the count must still be 2, so
    // a read replaces the old triangles and does not add to them.
    for (int time = 0; time < 2; ++time) {
        std::vector<int> progress;
        ReadMeshFile(file, mesh, [&](int P) { progress.push_back(P); });
        ASSERT_EQ(mesh.TriangleCount(), 2);
        // Mirroring alone would give (0,0,5) (-1,0,5) (0,1,5), which faces -z. The last two
        // corners are therefore expected swapped.
        const T3DVector expected[2][3] = {{{10, 0, 5}, {11, 0, 5}, {10, 1, 5}},
                                          {{0, 0, 5}, {0, 1, 5}, {-1, 0, 5}}};
        for (int t = 0; t < 2; ++t) {
            T3DTriangle got;
            mesh.GetTriangle(t, got);
            for (int k = 0; k < 3; ++k)
                EXPECT_VEC_NEAR(got[k], expected[t][k], 0) << t << " " << k;
            // The mirrored copy still faces +z.
            EXPECT_VEC_NEAR(mesh.FaceNormal(t), T3DVector(0, 0, 1), 1e-12) << t;
        }
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), 100);
    }
}

TEST(ThreeMfReader, HostileFilesAreRefusedWithAMessage)
{
    // Object 1 holds 2, which holds 3, and so on down to the triangle in object 100000. There is
    // no cycle, so only a limit on depth can refuse it.
    std::string chain;
    constexpr int Deep = 100000;
    for (int i = 1; i < Deep; ++i)
        chain += Components(i, Component(i + 1));
    chain += Triangle(Deep);
    // Each object made of the next one twice: 2^60 triangles from 61 objects.
    std::string doubling;
    // Object 60 makes 2 triangles, object 59 makes 4, and object 1 makes 2^60. The nesting stays
    // far below 256 levels, so the refusal has to come from the size and not from the depth.
    for (int i = 1; i <= 60; ++i)
        doubling += Components(i, Component(i + 1) + Component(i + 1));
    doubling += Triangle(61);
    // "<group>" is 7 characters long, so the 80 tags fill the spaces exactly. They are left
    // unclosed, and 80 levels pass the limit of 64.
    std::string nested = std::string(80 * 7, ' ');
    for (int i = 0; i < 80; ++i)
        nested.replace(std::size_t(i) * 7, 7, "<group>");
    const struct {
        const char *Name;
        std::string Bytes;
        // A part of the expected message; it ties each case to its own reason, so a refusal for
        // something else fails the test.
        const char *Why;
    } cases[] = {
        {"own-component.3mf", ThreeMf(Model(Components(1, Component(1)), Item(1))), "made of itself"},
        {"cycle.3mf", ThreeMf(Model(Components(1, Component(2)) + Components(2, Component(1)), Item(1))),
         "made of itself"},
        {"chain.3mf", ThreeMf(Model(chain, Item(1))), "nested more than 256"},
        {"doubling.3mf", ThreeMf(Model(doubling, Item(1))), "too large"},
        {"missing-object.3mf", ThreeMf(Model(Triangle(1), Item(2))), "missing object"},
        {"missing-vertex.3mf", ThreeMf(Model(Triangle(1, "3"), Item(1))), "missing vertex"},
        {"missing-part.3mf", ThreeMf(Model(Triangle(1), Item(1, R"(p:path="/3D/none.model")"))),
         "not in the archive"},
        {"no-build.3mf", ThreeMf(Model(Triangle(1), "")), "no triangles"},
        {"cut.3mf", ThreeMf(Model(Triangle(1), Item(1)).substr(0, 300)), "cut short"},
        {"nan.3mf",
         ThreeMf(Model(
             R"(<object id="1"><mesh><vertices><vertex x="nan" y="0" z="0"/></vertices></mesh></object>)",
             Item(1))),
         "not a finite number"},
        {"bad-transform.3mf", ThreeMf(Model(Triangle(1), Item(1, R"(transform="1 0 0")"))), "12 numbers"},
        {"nested.3mf", ThreeMf(Model(Triangle(1) + nested, Item(1))), "nested more than 64"},
        {"no-rels.3mf", ZipOf({{"3D/3dmodel.model", Model(Triangle(1), Item(1))}}), "no 3D model"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = Saved(c.Name, c.Bytes);
        TGLMesh mesh;
        try {
            ReadMeshFile(file, mesh);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error &e) {
            const std::string what = e.what();
            std::cerr << c.Name << ": " << what << "\n";
            // The message has to give the full path as well as the reason.
            EXPECT_NE(what.find(file), std::string::npos) << what;
            EXPECT_NE(what.find(c.Why), std::string::npos) << what;
        }
        EXPECT_EQ(mesh.TriangleCount(), 0);
    }
    // Every cut-short archive is refused.
    const std::string whole = ThreeMf(Model(Triangle(1), Item(1)));
    // Runs from the empty file to the archive without its last byte; the complete archive is not
    // among them.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const std::string file = Saved("prefix.3mf", whole.substr(0, n));
        TGLMesh mesh;
        EXPECT_THROW(ReadMeshFile(file, mesh), std::runtime_error) << n;
    }
}

// 1.5 million triangles packed into a few hundred kilobytes, read where the memory
// allows half a million: refused by the count, before the memory runs out.
TEST(ThreeMfReader, APackedBombIsRefusedByWhatItWouldMake)
{
    std::string triangles;
    const std::string one = R"(<triangle v1="0" v2="1" v3="2"/>)";
    triangles.reserve(one.size() * 1500000);
    for (int i = 0; i < 1500000; ++i)
        triangles += one;
    std::string model = Model(Triangle(1), Item(1));
    // The copies go in before the only closing tag, so they join the existing triangle and use its
    // three vertices: 1500001 valid triangles, from about 48 MB of text.
    model.insert(model.find("</triangles>"), triangles);
    const std::string bytes = ThreeMf(model);
    EXPECT_LT(bytes.size(), 1u << 20);
    const std::string file = Saved("bomb.3mf", bytes);
    triangles.clear();
    // Clearing a string keeps its capacity; shrinking asks for that memory to be given back before
    // the limited run.
    triangles.shrink_to_fit();
    model.clear();
    model.shrink_to_fit();
    const int result = testkit::ExitCodeWithMemoryLimit(std::size_t(512) << 20, [&] {
        TGLMesh mesh;
        try {
            ReadMeshFile(file, mesh);
        } catch (const std::runtime_error &e) {
            std::cerr << e.what() << "\n";
            // Only the refusal by size gives 0. A std::bad_alloc is not a std::runtime_error, so
            // running out of memory is not caught here and cannot pass as a refusal.
            return std::string(e.what()).find("too large") != std::string::npos ? 0 : 1;
        }
        return 2;
    });
    EXPECT_EQ(result, 0) << "1: another message, 2: read, -1: crashed";
}

// Cancel stops the reading wherever it is asked.
TEST(ThreeMfReader, CancelStopsTheReading)
{
    std::string resources;
    for (int i = 1; i <= 2000; ++i)
        resources += Triangle(i);
    std::string items;
    for (int i = 1; i <= 2000; ++i)
        items += Item(i);
    const std::string file = Saved("many.3mf", ThreeMf(Model(resources, items)));
    int asks = 0;
    {
        TGLMesh mesh;
        // The callback never says yes, as asks only counts up from 0; this full read finds how
        // often the reader asks.
        ReadMeshFile(file, mesh, {}, [&] { return ++asks < 0; });
        ASSERT_EQ(mesh.TriangleCount(), 2000);
    }
    // The number of asks answered no before the first yes: 0 cancels at the first ask, asks - 1 at
    // the last one. This needs the reader to ask equally often each time it reads the file.
    for (int after : {0, 1, asks / 2, asks - 1}) {
        TGLMesh mesh;
        int asked = 0;
        EXPECT_THROW(ReadMeshFile(file, mesh, {}, [&] { return ++asked > after; }), EOperationCancelled)
            << after;
        // Even a cancel at the last ask must leave no triangles in the mesh.
        EXPECT_EQ(mesh.TriangleCount(), 0);
    }
}
