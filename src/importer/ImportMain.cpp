// kestrune-import: reads one mesh file with the assimp library and sends its
// triangles to standard output (see TriangleStream.h). The program starts it for the
// formats it has no reader of its own for, so that a file on which the library
// crashes, aborts or recurses without end takes down this process only; its memory,
// processor time and stack are bounded before the file is opened.
//   kestrune-import FILE MAX_TRIANGLES MEMORY_MB CPU_SECONDS STACK_MB
// Exit status 0: the triangles were sent; 1: the file was refused (the reason sent);
// 2: wrong arguments.
#include "FolderFiles.h"
#include "InputFile.h"
#include "SceneTriangles.h"
#include "TriangleStream.h"

#include <algorithm>
#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KESTRUNE_ADDRESS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRUNE_ADDRESS_CHECKED 1
#endif
#endif

namespace {
// The file's share of the progress while the library reads it (the triangles have the rest).
constexpr int ReadShare = 70;

bool Number(const char *Text, long long &Value)
{
    char *end = nullptr;
    Value = std::strtoll(Text, &end, 10);
    return end && end != Text && *end == '\0' && Value > 0;
}

void Limit(int Resource, rlim_t Value)
{
    rlimit limit{Value, Value};
    rlimit now{};
    if (getrlimit(Resource, &now) == 0 && now.rlim_max != RLIM_INFINITY)
        limit.rlim_cur = limit.rlim_max = std::min(Value, now.rlim_max);
    setrlimit(Resource, &limit);
}

// When every reader of the file's extension declines it, the library hands the file
// to whichever of its other readers its content suits: those are never asked here.
bool ReadByItsFormat(const Assimp::Importer &Importer, const std::string &Path, const std::string &Extension)
{
    std::vector<Assimp::BaseImporter *> readers;
    for (std::size_t i = 0; i < Importer.GetImporterCount(); ++i) {
        std::set<std::string> extensions;
        Importer.GetImporter(i)->GetExtensionList(extensions);
        if (extensions.count(Extension))
            readers.push_back(Importer.GetImporter(i));
    }
    if (readers.size() == 1) // the only reader of an extension takes it without a look
        return true;
    return std::any_of(readers.begin(), readers.end(), [&](const Assimp::BaseImporter *R) {
        return R->CanRead(Path, Importer.GetIOHandler(), true);
    });
}

int Import(const std::string &Path, std::int64_t MaxTriangles, TTriangleStreamWriter &Out)
{
    std::string mesh;
    try {
        mesh = TInputFile(Path).ResolvedPath();
    } catch (const std::runtime_error &e) {
        Out.Refuse(e.what());
        return 1;
    }
    // Companions are named relative to the folder the file was given in: that folder,
    // resolved, holds every file the reading may open.
    const std::string given = Path.substr(0, Path.rfind('/') + 1);
    char resolved[PATH_MAX];
    if (given.empty() || !realpath(given.c_str(), resolved)) {
        Out.Refuse("the file cannot be read");
        return 1;
    }
    const std::string folder = std::string(resolved) == "/" ? "/" : std::string(resolved) + "/";
    const std::string dot = Path.substr(std::min(Path.size(), Path.rfind('.') + 1));
    std::string extension;
    for (const unsigned char c : dot)
        extension += char(std::tolower(c));

    int last = -1;
    Assimp::Importer importer;
    importer.SetIOHandler(new TFolderFiles(folder, mesh, [&](std::size_t Pos, std::size_t Size) {
        const int percent = Size ? int(std::min(Pos, Size) * std::uint64_t(ReadShare) / Size) : 0;
        if (percent > last)
            Out.Progress(last = percent);
    }));
    if (!ReadByItsFormat(importer, Path, extension)) {
        std::string upper;
        for (const unsigned char c : extension)
            upper += char(std::toupper(c));
        Out.Refuse("the file is malformed (it is not a " + upper + " file)");
        return 1;
    }
    // Only the check of what the reader made: polygons become triangles in the walk
    // (the library's own step stops the program on some malformed faces).
    const aiScene *scene = importer.ReadFile(Path, aiProcess_ValidateDataStructure);
    if (!scene) {
        // The library's own text is in its words and names paths of its own: the
        // message says what happened in ours.
        Out.Refuse("the file is malformed");
        return 1;
    }
    try {
        SendSceneTriangles(*scene, MaxTriangles, extension == "gltf" || extension == "glb", ReadShare, Out);
    } catch (const ESceneRefused &e) {
        Out.Refuse(e.what());
        return 1;
    }
    return 0;
}
} // namespace

int main(int Argc, char **Argv)
{
    long long triangles = 0, memoryMb = 0, cpuSeconds = 0, stackMb = 0;
    if (Argc != 6 || !Number(Argv[2], triangles) || !Number(Argv[3], memoryMb) ||
        !Number(Argv[4], cpuSeconds) || !Number(Argv[5], stackMb))
        return 2;
#ifndef KESTRUNE_ADDRESS_CHECKED
    // (Not in a build with the address checker: its shadow memory is address space too.)
    Limit(RLIMIT_AS, rlim_t(memoryMb) << 20);
#endif
    Limit(RLIMIT_CPU, rlim_t(cpuSeconds));
    // The main thread's stack may grow only this far, however deep the reader recurses.
    Limit(RLIMIT_STACK, rlim_t(stackMb) << 20);
    Limit(RLIMIT_CORE, 0);
    std::signal(SIGPIPE, SIG_IGN);
    TTriangleStreamWriter out(STDOUT_FILENO);
    try {
        return Import(Argv[1], triangles, out);
    } catch (const std::bad_alloc &) {
        out.Refuse("the file is too large for the memory the reader may use");
    } catch (const std::exception &) {
        out.Refuse("the file could not be read (the reader failed)");
    }
    return 1;
}
