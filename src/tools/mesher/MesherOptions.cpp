#include "MesherOptions.h"

#include "AllowedCpus.h"
#include "MeshFormats.h"
#include "ParamsJson.h"
#include "StreamIO.h"
#include "StreamedMeshFile.h"
#include "WorkerThreads.h"
#include "XFileCommands.h"
#include "avilib.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace {
// A value quoted in a message is cut short (file names are quoted whole).
constexpr std::size_t ValueExcerpt = 40;

int ParseInt(const std::string &Option, const std::string &Text)
{
    int v = 0;
    const char *b = Text.data(), *e = b + Text.size();
    const auto r = std::from_chars(b, e, v);
    if (Text.empty() || r.ec != std::errc() || r.ptr != e)
        throw EUsageError(Option + ": " + Quoted(Text, ValueExcerpt) + " is not a whole number");
    return v;
}

double ParseReal(const std::string &Option, const std::string &Text)
{
    const double nan = std::nan("");
    const double v = StrToFloatDefault(Text, nan);
    if (std::isnan(v) || !std::isfinite(v))
        throw EUsageError(Option + ": " + Quoted(Text, ValueExcerpt) + " is not a number");
    return v;
}

// "X,Y,Z", or one number for all three.
T3DVector ParseVector(const std::string &Option, const std::string &Text)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : Text) {
        if (c == ',') {
            parts.push_back(cur);
            cur.clear();
        } else
            cur += c;
    }
    parts.push_back(cur);
    if (parts.size() == 1) {
        const double v = ParseReal(Option, parts[0]);
        return {v, v, v};
    }
    if (parts.size() != 3)
        throw EUsageError(Option + ": " + Quoted(Text, ValueExcerpt) + " is not a vector X,Y,Z");
    return {ParseReal(Option, parts[0]), ParseReal(Option, parts[1]), ParseReal(Option, parts[2])};
}

// The value of an option that names a file: an empty name is no name.
const std::string &FileNameValue(const std::string &Option, const std::string &File)
{
    if (File.empty())
        throw EUsageError(Option + " needs a file name");
    return File;
}

// --output FILE: a mesh format's extension after a file name.
TMeshTarget ParseOutput(const std::string &File)
{
    FileNameValue("--output", File);
    const std::size_t slash = File.find_last_of('/');
    const std::string name = slash == std::string::npos ? File : File.substr(slash + 1);
    if (!name.empty() && name[0] == '.' && MeshFormatOf("mesh" + name)) {
        std::string extension = name;
        for (char &c : extension)
            c = char(std::tolower((unsigned char)c));
        throw EUsageError("--output: " + Quoted(File) + " has no file name before the extension " +
                          extension);
    }
    const std::optional<TMeshFormat> format = MeshFormatOf(File);
    if (!format)
        throw EUsageError("--output: " + Quoted(File) + " must end in one of " + MeshFormatExtensions() +
                          " (the mesh formats written)");
    return {File, *format};
}

void SetOutput(TMesherOptions &Options, const std::string &File)
{
    const TMeshTarget target = ParseOutput(File);
    Options.Output = target.FileName;
    Options.OutputFormat = target.Format;
}

int ParseThreads(const std::string &Option, const std::string &Text)
{
    const int n = ParseInt(Option, Text);
    if (n < 1 || n > MaxWorkerThreads)
        throw EUsageError(Option + ": the threads must be between 1 and " + std::to_string(MaxWorkerThreads) +
                          ", not " + Quoted(Text));
    return n;
}

int ParseGrid(const std::string &Option, const std::string &Text)
{
    const int g = ParseInt(Option, Text);
    if (g < MinGridSize || g > MaxStreamedGridSize)
        throw EUsageError(Option + ": the grid must be between " + std::to_string(MinGridSize) + " and " +
                          std::to_string(MaxGridSize) + " (" + std::to_string(MaxStreamedGridSize) +
                          " when streamed), not " + PrintableExcerpt(Text));
    return g;
}
// The evaluations per crossing edge of --refine STEPS.
int ParseRefineSteps(const std::string &Option, const std::string &Text)
{
    const int steps = ParseInt(Option, Text);
    if (steps < MinRefineSteps || steps > MaxRefineSteps)
        throw EUsageError(Option + ": the steps must be between " + std::to_string(MinRefineSteps) + " and " +
                          std::to_string(MaxRefineSteps) + ", not " + PrintableExcerpt(Text));
    return steps;
}

// --triangles N: a whole number of at least 1.
std::int64_t ParseTriangles(const std::string &Option, const std::string &Text)
{
    long long n = 0;
    const char *b = Text.data(), *e = b + Text.size();
    const auto r = std::from_chars(b, e, n);
    if (Text.empty() || r.ec != std::errc() || r.ptr != e || n < 1)
        throw EUsageError(Option + ": " + Quoted(Text, ValueExcerpt) +
                          " is not a number of triangles (a whole number, 1 or more)");
    return n;
}

// --tolerance X or Xmm: a number above 0, in grid steps or (with "mm") millimetres.
void ParseTolerance(const std::string &Option, const std::string &Text, TMesherOptions &Options)
{
    const bool mm = Text.size() > 2 && Text.compare(Text.size() - 2, 2, "mm") == 0;
    const std::string number = mm ? Text.substr(0, Text.size() - 2) : Text;
    const double v = StrToFloatDefault(number, std::nan(""));
    if (!std::isfinite(v) || v <= 0)
        throw EUsageError(Option + ": " + Quoted(Text, ValueExcerpt) +
                          " is not a tolerance above 0 (grid steps, or millimetres as 0.1mm)");
    Options.Tolerance = v;
    Options.ToleranceInMillimetres = mm;
}

// "largest", or the fewest triangles a kept part has (0 keeps every part).
TKeepParts ParseKeep(const std::string &Option, const std::string &Text)
{
    TKeepParts keep;
    if (Text == "largest") {
        keep.Largest = true;
        return keep;
    }
    int n = 0;
    const char *b = Text.data(), *e = b + Text.size();
    const auto r = std::from_chars(b, e, n);
    if (Text.empty() || r.ec != std::errc() || r.ptr != e || n < 0)
        throw EUsageError(Option + ": " + Quoted(Text, ValueExcerpt) +
                          " is neither largest nor a number of triangles (0 or more)");
    keep.MinTriangles = n;
    return keep;
}
} // namespace

std::string MesherUsage()
{
    return "Usage: kestrune-mesh mandelbulb|mandelbox [options]\n"
           "Builds a fractal surface exactly as the window's generate button does.\n"
           "\n"
           "Mandelbulb options (start values in brackets):\n"
           "  --degree N          power of the iteration [8]\n"
           "  --iterations N      iterations [2]\n"
           "  --min X,Y,Z         lower corner of the sampled box [-1.2,-1.2,-1.2]\n"
           "  --max X,Y,Z         upper corner [1.2,1.2,1.2]\n"
           "  --grid N            cubes along each axis, 4..1000, up to 4000 streamed [26]\n"
           "Mandelbox options:\n"
           "  --iterations N      iterations [4]\n"
           "  --min X,Y,Z         [-3,-3,-3]     --max X,Y,Z  [3,3,3]\n"
           "  --grid N            4..1000, up to 4000 streamed [50]\n"
           "  --escape N          escape radius [4]\n"
           "  --max-radius R      sphere fold maximum radius [1]\n"
           "  --min-radius R      sphere fold minimum radius [0.5]\n"
           "  --scale S           box scale [2]\n"
           "Both:\n"
           "  --reverse           reverse the winding of every triangle\n"
           "  --closed            cap the surface where it meets the box: every part\n"
           "                      watertight, facing outward, for printing\n"
           "  --refine [STEPS]    place every vertex on the surface along its edge by\n"
           "                      searching the field there in at most STEPS (1..40)\n"
           "                      evaluations instead of interpolating [off; 8 when\n"
           "                      given alone, or the --params file's steps]\n"
           "  --keep largest|N    keep only the largest connected part, or the parts\n"
           "                      of at least N triangles (0 keeps all) [0]\n"
           "  --output FILE.EXT   save the built mesh in the format the extension names:\n"
           "                      .x (X file), .ply (binary), .stl (binary), .obj (with\n"
           "                      its .mtl), .glb or .gltf (glTF 2.0), .3mf; triangles with two\n"
           "                      corners at one position are left out (but in .x);\n"
           "                      with --autocolor the depth colours go into the file;\n"
           "                      .ply and .stl are written while the surface is built\n"
           "                      (streamed, in memory that grows with the grid's square)\n"
           "                      unless --keep, --autocolor, --snapshot or --movie needs\n"
           "                      the whole mesh, or --in-memory asks for it\n"
           "  --triangles N       reduce the saved mesh to at most N triangles by edge\n"
           "                      collapses (welded by position first): vertices kept in\n"
           "                      place with their colours, the box never grows, a\n"
           "                      closed surface stays closed; any --output format, the\n"
           "                      surface reduced window by window while it is built\n"
           "  --tolerance X       reduce while the error stays within X grid steps (the\n"
           "                      smallest step of the box); with --triangles the budget\n"
           "                      holds and the tolerance reduces further\n"
           "  --threads N         worker threads of the build, 1.." +
           std::to_string(MaxWorkerThreads) +
           " [one per CPU this process may use: " + std::to_string(AllowedCpuCount()) +
           "]\n"
           "  --save-params FILE.kestrune  write a parameter file of these options (the\n"
           "                      rest at the start values); builds only when --output,\n"
           "                      --snapshot or --movie asks for a result as well\n"
           "  --help              show this text\n"
           "  --version           show the program's version\n" +
           SnapshotUsage() + MovieUsage() +
           "A vector may also be given as one number for all three components.\n"
           "\n"
           "kestrune-mesh --params FILE.kestrune [options] builds the fractal of a parameter\n"
           "file (saved by the window or by --save-params); options after it override its values.\n"
           "kestrune-mesh --load FILE lists the meshes of a mesh file (" +
           MeshFormatExtensions() +
           ")\nand their triangles; kestrune-mesh --load FILE [--triangles N] --output FILE.EXT\n"
           "converts it (reduced to at most N triangles).\n";
}

TFractalSettings MesherFractalSettings(const TMesherOptions &Options)
{
    TFractalSettings s;
    s.Built = Options.Fractal == TMesherOptions::fkMandelbox ? TFractalSettings::fkMandelbox
                                                             : TFractalSettings::fkMandelbulb;
    s.Bulb = Options.Bulb;
    s.Box = Options.Box;
    s.Reverse = Options.Reverse;
    s.Closed = Options.Fractal == TMesherOptions::fkMandelbox ? Options.Box.Closed : Options.Bulb.Closed;
    s.RefineSteps = Options.RefineSteps;
    s.SetBuildRefine(Options.Fractal == TMesherOptions::fkMandelbox ? Options.Box.Refine
                                                                    : Options.Bulb.Refine);
    s.SetKeepParts(Options.Keep);
    return s;
}

TMeshTarget MesherOutput(const TMesherOptions &Options)
{
    return {Options.Output, Options.OutputFormat};
}

TMeshReduction MesherReduction(const TMesherOptions &Options, double MillimetresPerUnit)
{
    TMeshReduction r;
    r.MaxTriangles = Options.MaxTriangles;
    if (Options.Tolerance <= 0)
        return r;
    if (Options.ToleranceInMillimetres) {
        if (MillimetresPerUnit <= 0)
            throw EUsageError("--tolerance: a tolerance in millimetres needs a printed size to measure "
                              "them in; give it in grid steps");
        r.Tolerance = Options.Tolerance / MillimetresPerUnit;
        return r;
    }
    const bool bulb = Options.Fractal == TMesherOptions::fkMandelbulb;
    const T3DVector lo = bulb ? Options.Bulb.Min : Options.Box.Min,
                    hi = bulb ? Options.Bulb.Max : Options.Box.Max;
    const int grid = bulb ? Options.Bulb.Grid : Options.Box.Grid;
    const double step = std::min({hi.X - lo.X, hi.Y - lo.Y, hi.Z - lo.Z}) / std::max(1, grid);
    r.Tolerance = Options.Tolerance * step;
    return r;
}

bool MesherStreams(const TMesherOptions &O)
{
    const bool reduced = O.MaxTriangles > 0 || O.Tolerance > 0;
    return O.Load.empty() && !O.InMemory && !O.Output.empty() &&
           (reduced || StreamableMeshFormat(O.OutputFormat)) && O.Keep.KeepsAll() && !O.Snapshot.AutoColor &&
           O.Snapshot.File.empty() && O.Movie.File.empty();
}

TMesherOptions ParseMesherOptions(const std::vector<std::string> &Args)
{
    TMesherOptions o;
    std::size_t i = 0;
    // A parameter file in place of the fractal's name: its fractal and values first.
    std::string fractal = Args.empty() ? std::string() : Args[0];
    if (fractal == "--params") {
        if (Args.size() < 2 || Args[1].empty())
            throw EUsageError("--params needs a parameter file");
        TFractalSettings s;
        try {
            s = ReadFractalSettingsFile(Args[1]);
        } catch (const EParamsError &e) {
            throw EUsageError(std::string("--params: ") + e.what());
        }
        o.Fractal = s.Built == TFractalSettings::fkMandelbox ? TMesherOptions::fkMandelbox
                                                             : TMesherOptions::fkMandelbulb;
        o.Bulb = s.BulbParams();
        o.Box = s.BoxParams();
        o.Reverse = s.Reverse;
        o.RefineSteps = s.RefineSteps;
        o.Keep = s.KeepParts();
        fractal = o.Fractal == TMesherOptions::fkMandelbox ? "mandelbox" : "mandelbulb";
        i = 1; // the options start after the file
    }
    for (const std::string &a : Args)
        if (a == "--help" || a == "-h") {
            o.Help = true;
            return o;
        }
    if (!Args.empty() && Args[0] == "--load") {
        if (Args.size() == 6 && Args[2] == "--triangles" && Args[4] == "--output") {
            o.MaxTriangles = ParseTriangles(Args[2], Args[3]);
            SetOutput(o, Args[5]);
        } else if (Args.size() == 4 && Args[2] == "--output")
            SetOutput(o, Args[3]);
        else if (Args.size() != 2)
            throw EUsageError(
                "--load takes one file name and nothing else but --output FILE (after --triangles N)");
        o.Load = FileNameValue("--load", Args[1]);
        return o;
    }
    if (Args.empty())
        throw EUsageError("no fractal given: use mandelbulb or mandelbox (see --help)");
    if (i == 0) { // else the fractal came from the parameter file
        if (Args[0] == "mandelbulb")
            o.Fractal = TMesherOptions::fkMandelbulb;
        else if (Args[0] == "mandelbox")
            o.Fractal = TMesherOptions::fkMandelbox;
        else
            throw EUsageError("unknown fractal " + Quoted(Args[0], ValueExcerpt) +
                              ": use mandelbulb or mandelbox");
    }
    const bool bulb = o.Fractal == TMesherOptions::fkMandelbulb;
    for (i = i + 1; i < Args.size(); ++i) {
        const std::string &opt = Args[i];
        if (opt == "--reverse") {
            o.Reverse = true;
            continue;
        }
        if (opt == "--closed") {
            o.Bulb.Closed = o.Box.Closed = true;
            continue;
        }
        if (opt == "--refine") {
            // STEPS is optional: the next argument when it is no option. Without it, the
            // parameter file's steps or the start value.
            if (i + 1 < Args.size() && Args[i + 1].rfind("--", 0) != 0)
                o.RefineSteps = ParseRefineSteps(opt, Args[++i]);
            o.Bulb.Refine = o.Box.Refine = o.RefineSteps;
            continue;
        }
        if (opt == "--in-memory") {
            o.InMemory = true;
            continue;
        }
        if (opt == "--autocolor") {
            o.Snapshot.AutoColor = true;
            continue;
        }
        const auto value = [&]() -> const std::string & {
            if (i + 1 >= Args.size())
                throw EUsageError(PrintableExcerpt(opt) + " needs a value");
            return Args[++i];
        };
        if (opt == "--iterations")
            (bulb ? o.Bulb.Iterations : o.Box.Iterations) = ParseInt(opt, value());
        else if (opt == "--min")
            (bulb ? o.Bulb.Min : o.Box.Min) = ParseVector(opt, value());
        else if (opt == "--max")
            (bulb ? o.Bulb.Max : o.Box.Max) = ParseVector(opt, value());
        else if (opt == "--grid")
            (bulb ? o.Bulb.Grid : o.Box.Grid) = ParseGrid(opt, value());
        else if (opt == "--keep")
            o.Keep = ParseKeep(opt, value());
        else if (opt == "--output")
            SetOutput(o, value());
        else if (opt == "--threads")
            o.Threads = ParseThreads(opt, value());
        else if (opt == "--triangles")
            o.MaxTriangles = ParseTriangles(opt, value());
        else if (opt == "--tolerance")
            ParseTolerance(opt, value(), o);
        else if (opt == "--save-params")
            o.SaveParams = FileNameValue(opt, value());
        else if (bulb && opt == "--degree")
            o.Bulb.Degree = ParseInt(opt, value());
        else if (!bulb && opt == "--escape")
            o.Box.Escape = ParseInt(opt, value());
        else if (!bulb && opt == "--max-radius")
            o.Box.MaxRadius = ParseReal(opt, value());
        else if (!bulb && opt == "--min-radius")
            o.Box.MinRadius = ParseReal(opt, value());
        else if (!bulb && opt == "--scale")
            o.Box.Scale = ParseReal(opt, value());
        else if (IsSnapshotOption(opt))
            ParseSnapshotOption(opt, value(), o.Snapshot);
        else if (IsMovieOption(opt))
            ParseMovieOption(opt, value(), o.Movie);
        else
            throw EUsageError("unknown option " + Quoted(opt, ValueExcerpt) + " for " + fractal +
                              " (see --help)");
    }
    // A box that holds no cube builds nothing: said as the options' fault, not as an
    // empty mesh.
    const std::string range =
        bulb ? RangeProblem(o.Bulb.Min, o.Bulb.Max) : RangeProblem(o.Box.Min, o.Box.Max);
    if (!range.empty())
        throw EUsageError("--min/--max: " + range + "; nothing was built");
    if ((o.MaxTriangles > 0 || o.Tolerance > 0) && o.Output.empty())
        throw EUsageError(std::string(o.MaxTriangles > 0 ? "--triangles" : "--tolerance") +
                          " reduces the saved mesh: give an --output file");
    MesherReduction(o); // a tolerance it cannot measure is refused now
    const int grid = bulb ? o.Bulb.Grid : o.Box.Grid;
    if (grid > MaxGridSize && !MesherStreams(o)) {
        std::string why =
            "above it the mesh is only streamed to a .ply or .stl --output (any --output with --triangles)";
        if (!o.Keep.KeepsAll())
            why += "; --keep cannot be streamed (it needs the whole mesh)";
        else if (o.Snapshot.AutoColor)
            why += "; --autocolor cannot be streamed (it needs the whole mesh's depths)";
        else if (!o.Snapshot.File.empty() || !o.Movie.File.empty())
            why += "; --snapshot and --movie cannot be streamed (they show the whole mesh)";
        else if (o.InMemory)
            why += "; --in-memory holds the whole mesh";
        throw EUsageError("--grid: the grid must be between " + std::to_string(MinGridSize) + " and " +
                          std::to_string(MaxGridSize) + ", not " + std::to_string(grid) + ": " + why);
    }
    // The writer takes the container from the extension: a name whose extension
    // names another kind of file would get an AVI under a misleading name. A name
    // without one (a device such as /dev/null among them) gets an AVI.
    if (!std::filesystem::path(o.Movie.File).extension().empty() && !IsMovieFileName(o.Movie.File))
        throw EUsageError("--movie: " + Quoted(o.Movie.File) + " must end in " + MovieFileExtensions() +
                          " (the movie formats written)");
    return o;
}
