// What LoadXFile reads of a file on disk: the 16-byte header first and nothing more
// when it is wrong, no more than the file holds, and never a device or a pipe.
#include "GLXFileBinToText.h"
#include "GLXFileReader.h"
#include "MemoryLimit.h"
#include "TestKit.h"
#include "XFileTestKit.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using xtest::ErrorOf;

std::string LoadError(const std::string &File)
{
    return ErrorOf([&] {
        TGLMeshList meshes;
        LoadXFile(File, meshes, {}, false);
    });
}

// A sparse file of Size bytes that starts with Head (zeros after it, no disk used).
std::string SparseFile(const std::string &Name, const std::string &Head, off_t Size)
{
    const std::string file = testkit::TempDir() + "/" + Name;
    std::ofstream(file, std::ios::binary) << Head;
    EXPECT_EQ(::truncate(file.c_str(), Size), 0);
    return file;
}

TEST(XFileLoad, RefusesDevicesPipesAndWrongHeadersBeforeReadingTheRest)
{
    const std::string fifo = testkit::TempDir() + "/pipe.x";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const off_t threeGB = off_t(3) << 30;
    const struct {
        std::string File, Message;
    } cases[] = {
        {"/dev/zero", "Cannot open file \"/dev/zero\". Not a regular file"},
        {fifo, "Cannot open file \"" + fifo + "\". Not a regular file"},
        {SparseFile("zeros.x", "", threeGB), "Invalid File"},
        {SparseFile("compressed.x", "xof 0302com 0032", threeGB), "File Type Unsupported: Compressed"},
        {SparseFile("short.x", "xof 0302txt", 11), "Invalid File"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        // With 64 MB to spare: a reader that takes the file's size in memory (or
        // reads a device that never ends) fails otherwise, or never returns.
        const auto start = std::chrono::steady_clock::now();
        const int code = testkit::ExitCodeWithMemoryLimit(64 << 20, [&] {
            const std::string said = LoadError(c.File);
            return said.rfind(c.Message, 0) == 0 ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << "the parent reads: " << LoadError(c.File);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
}

// Frames nested as deep as the converter allows cost their text no more than a
// flat file: the indentation has a ceiling.
TEST(XFileLoad, DeepFramesDoNotMultiplyTheConvertedText)
{
    const auto nested = [](int Depth) {
        xtest::TBinaryX b;
        for (int d = 0; d < Depth; ++d)
            b.Name("Frame").Name("F" + std::to_string(d)).Open();
        // Many short lines inside the deepest frame: each would carry the indent.
        b.Name("Mesh").Open().Ints({3000});
        std::vector<double> corners;
        for (int i = 0; i < 3000; ++i)
            corners.insert(corners.end(), {double(i % 2), double(i % 3), 0});
        b.Floats(corners).Ints({1, 3, 0, 1, 2}).Close();
        for (int d = 0; d < Depth; ++d)
            b.Close();
        return b.Str();
    };
    const auto textSize = [](const std::string &Data) {
        TMemoryStream s = xtest::Stream(Data);
        std::string text;
        BinaryXFileToText(s, text, {});
        return text.size();
    };
    const std::size_t flat = textSize(nested(1)), deep = textSize(nested(190));
    // 190 frames add their own header and closing lines, not an indent on every line
    // of the mesh (which would be 3000 x 190 bytes more).
    EXPECT_LT(deep, flat + 190 * 64) << flat << " bytes flat, " << deep << " deep";
    TGLMeshList meshes;
    xtest::Load(nested(190), meshes);
    ASSERT_EQ(meshes.Count(), 1);
    EXPECT_EQ(meshes.Items(0)->TriangleCount(), 1);
}
} // namespace
