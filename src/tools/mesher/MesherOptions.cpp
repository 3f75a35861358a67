/*
 * Turns the command line of kestrune-mesh into TMesherOptions, and those into the settings, output
 * target and reduction that a build takes. ParseMesherOptions starts from a formula's start values
 * or a parameter file, lets the options override them from left to right, and only then checks the
 * rules that involve several options, so their order does not matter to those checks. The small
 * parsers each read one value and throw EUsageError naming the option. The formula table supplies
 * parameter names, ranges and start values to both the parsing and the formula help.
 */
#include "MesherOptions.h"

#include "AllowedCpus.h"
#include "ExportPlacement.h"
#include "FormulaTable.h"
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
#include <cstdio>
#include <filesystem>

namespace {
// A value quoted in a message is cut short (file names are quoted whole).
constexpr std::size_t ValueExcerpt = 40;

// The whole text must be used up, so "12x" is refused, as are a leading space or plus sign, which
// from_chars does not skip. A number too large for an int is an error as well, not a wrapped
// value.
int ParseInt(const std::string &Option, const std::string &Text)
{
    int v = 0;
    const char *b = Text.data(), *e = b + Text.size();
    const auto r = std::from_chars(b, e, v);
    if (Text.empty() || r.ec != std::errc() || r.ptr != e)
        throw EUsageError(Option + ": " + Quoted(Text, ValueExcerpt) + " is not a whole number");
    return v;
}

// NaN serves as the default that marks unreadable text, since no usable number equals it. Infinity
// is refused too, so callers can compare the result with a range without further checks.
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
    // Every comma ends a piece, even an empty one: "1,2" gives two pieces and is refused, "1,2,"
    // gives three, the last one empty. One piece without a comma is spread over all three
    // components.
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
    // The caller's own string is handed back, so the call can stand inside an assignment or, as in
    // ParseOutput, serve as a check alone.
    return File;
}

// --output FILE: a mesh format's extension after a file name.
TMeshTarget ParseOutput(const std::string &File)
{
    FileNameValue("--output", File);
    const std::size_t slash = File.find_last_of('/');
    const std::string name = slash == std::string::npos ? File : File.substr(slash + 1);
    // A name such as "out/.STL" is only an extension. A path treats a leading dot as part of the
    // name and would find no extension in it, so the test puts "mesh" in front and the user gets a
    // message that fits.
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

// The target is parsed in full before either field is written, so name and format always belong
// together. A later --output replaces both.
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

// Accepts grids up to the streamed limit, because the options that decide about streaming may
// still follow. ParseMesherOptions applies the lower limit at its end: 2000 passes here and is
// refused there when the build cannot stream.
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
    // 0 is refused because a MaxTriangles of 0 stands for no limit in the rest of the code.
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
    // The size test asks for at least one character before the unit: "0.1mm" is read as 0.1 with
    // the flag set, while "mm" alone is taken as a number and refused.
    const bool mm = Text.size() > 2 && Text.compare(Text.size() - 2, 2, "mm") == 0;
    const std::string number = mm ? Text.substr(0, Text.size() - 2) : Text;
    const double v = StrToFloatDefault(number, std::nan(""));
    if (!std::isfinite(v) || v <= 0)
        throw EUsageError(Option + ": " + Quoted(Text, ValueExcerpt) +
                          " is not a tolerance above 0 (grid steps, or millimetres as 0.1mm)");
    // Value and unit are set together, so a later "--tolerance 0.5" also clears the millimetres of
    // an earlier "0.1mm".
    Options.Tolerance = v;
    Options.ToleranceInMillimetres = mm;
}

// "largest", or the fewest triangles a kept part has (0 keeps every part).
TKeepParts ParseKeep(const std::string &Option, const std::string &Text)
{
    // The two ways to keep parts exclude each other: "largest" returns before a number is looked
    // for, and a number leaves Largest as it was made.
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
// --size-mm MM: the longest side of the printed mesh.
double ParseSizeMm(const std::string &Option, const std::string &Text)
{
    // The message below spells the range out in figures, so a change of either constant stops the
    // build here until the text is changed as well.
    static_assert(MinPrintSizeMm == 0.1 && MaxPrintSizeMm == 100000, "the message names the range");
    const double mm = ParseReal(Option, Text);
    if (!(mm >= MinPrintSizeMm && mm <= MaxPrintSizeMm))
        throw EUsageError(Option + ": the size must be between 0.1 and 100000 mm, not " +
                          PrintableExcerpt(Text));
    return mm;
}

// The formulas' names, as the command line takes them.
std::string FormulaNames()
{
    std::string names;
    for (const TFormula *f : FormulaTable())
        names += (names.empty() ? "" : ", ") + f->Name;
    return names;
}

// The parameter an option names: --NAME for a parameter of F, and the names the
// Mandelbulb's power has always had on the command line (--degree).
const TFormulaParam *FormulaOption(const TFormula &F, const std::string &Option)
{
    // A null result is no error by itself: it tells the caller that the word is no parameter of F,
    // and the caller goes on to other options or reports it. A result points into F.Params and
    // lasts as long as the formula does.
    if (Option.rfind("--", 0) != 0)
        return nullptr;
    std::string name = Option.substr(2);
    // Only the mandelbulb takes the second name: "--degree 8" and "--power 8" find the same
    // parameter.
    if (F.Name == "mandelbulb" && name == "degree")
        name = "power";
    for (const TFormulaParam &p : F.Params)
        if (p.Name == name)
            return &p;
    return nullptr;
}

// Whole numbers in full (1000000, not 1e+06).
std::string Number(double V)
{
    char s[32];
    // %g keeps six digits and would turn 1000000 into 1e+06, so whole numbers below 1e15 are
    // printed without an exponent; 0.5 still comes out as "0.5".
    std::snprintf(s, sizeof s, V == std::trunc(V) && std::fabs(V) < 1e15 ? "%.0f" : "%g", V);
    return s;
}

// A parameter's value from Text (a vector as X,Y,Z or one number for all three, or
// with Separator between its numbers), checked against the table's range.
T3DVector ParamValue(const TFormulaParam &P, const std::string &Option, const std::string &Text,
                     char Separator = ',')
{
    // A number or whole number is held in X alone; only a vector uses all three components.
    T3DVector v;
    if (P.Type == ptVector) {
        std::string text = Text;
        // With ':' as the separator "1:2:3" becomes "1,2,3" and goes through the same vector
        // parser. AddPart needs this because commas already divide its items.
        for (char &c : text)
            if (c == Separator)
                c = ',';
        v = ParseVector(Option, text);
    } else if (P.Type == ptInt)
        v.X = ParseInt(Option, Text);
    else
        v.X = ParseReal(Option, Text);
    // Both ends of the range are allowed, and each component of a vector must lie within it. For a
    // single number the loop stops after X.
    for (const double x : {v.X, v.Y, v.Z}) {
        if (!(x >= P.Min && x <= P.Max))
            throw EUsageError(Option + ": " + Quoted(Text, ValueExcerpt) + " is not within " + Number(P.Min) +
                              " to " + Number(P.Max));
        if (P.Type != ptVector)
            break;
    }
    return v;
}

void SetParam(std::vector<TNamedValue> &Values, const TFormula &, const TFormulaParam &P,
              const std::string &Option, const std::string &Text)
{
    // Values are added, not replaced. When an option is given twice both entries stay in the list,
    // and RequestValue takes the later one.
    Values.push_back({P.Name, ParamValue(P, Option, Text)});
}

// --part FORMULA[:STEPS][,NAME=VALUE...]: a formula of the hybrid's cycle, its steps in
// a row and the values that differ from its start values (a vector's as X:Y:Z).
void AddPart(TBuildRequest &R, const TFormula &Hybrid, const std::string &Option, const std::string &Text)
{
    // The first item is the formula with its optional steps and the others are NAME=VALUE pairs.
    // "F:2,scale=1.5" gives the formula F, 2 steps and one value for scale.
    std::vector<std::string> items;
    std::string cur;
    for (char c : Text) {
        if (c == ',') {
            items.push_back(cur);
            cur.clear();
        } else
            cur += c;
    }
    items.push_back(cur);
    TRequestPart part;
    const std::size_t colon = items[0].find(':');
    // Without a colon the position is npos and the whole item is the name.
    part.Formula = items[0].substr(0, colon);
    const TFormula *f = FindFormula(part.Formula);
    // Only a formula that has a Step can take a place in the cycle, so one that is in the table
    // without it is refused like an unknown name.
    if (!f || !f->Step)
        throw EUsageError(Option + ": " + Quoted(part.Formula, ValueExcerpt) + " is no formula a " +
                          Hybrid.Name + " takes");
    // Without a colon Steps keeps the value a new TRequestPart has.
    if (colon != std::string::npos) {
        part.Steps = ParseInt(Option, items[0].substr(colon + 1));
        if (part.Steps < 1 || part.Steps > MaxHybridSteps)
            throw EUsageError(Option + ": the steps must be between 1 and " + std::to_string(MaxHybridSteps) +
                              ", not " + std::to_string(part.Steps));
    }
    for (std::size_t k = 1; k < items.size(); ++k) {
        const std::size_t eq = items[k].find('=');
        const std::string name = items[k].substr(0, eq);
        // Going through FormulaOption gives a part the same names as the command line, the
        // mandelbulb's degree included. An item without '=' becomes null here and gets the same
        // message as an unknown name.
        const TFormulaParam *p = eq == std::string::npos ? nullptr : FormulaOption(*f, "--" + name);
        if (!p)
            throw EUsageError(Option + ": " + Quoted(items[k], ValueExcerpt) + " is no NAME=VALUE of " +
                              f->Name);
        part.Values.push_back(
            {p->Name, ParamValue(*p, Option + " " + f->Name + " " + name, items[k].substr(eq + 1), ':')});
    }
    // Counts the parts the request already holds before adding this one: with MaxParts 4 a fifth
    // is refused.
    if (int(R.Parts.size()) >= Hybrid.MaxParts)
        throw EUsageError(Option + ": a " + Hybrid.Name + " takes at most " +
                          std::to_string(Hybrid.MaxParts) + " parts");
    // Added only after every check has passed, and in the order given, which is the order of the
    // parts in the request.
    R.Parts.push_back(part);
}

// A parameter's start value as the command line writes it.
std::string StartText(const TFormulaParam &P)
{
    if (P.Type == ptVector)
        return Number(P.Start.X) + "," + Number(P.Start.Y) + "," + Number(P.Start.Z);
    return Number(P.Start.X);
}

const char *TypeText(TParamType T)
{
    return T == ptInt ? "whole number" : T == ptReal ? "number" : "vector X,Y,Z";
}
} // namespace

// One line for each formula, built from the table, so a formula or parameter added there shows up
// here without a change. A formula without parts gets no --part entry.
std::string FormulaList()
{
    std::string out;
    for (const TFormula *f : FormulaTable()) {
        out += f->Name;
        for (const TFormulaParam &p : f->Params)
            out += " --" + p.Name + " " + Number(p.Min) + ".." + Number(p.Max) + " [" + StartText(p) + "]";
        if (f->MaxParts > 0)
            out += " --part FORMULA[:STEPS][,NAME=VALUE...] (1.." + std::to_string(f->MaxParts) + ")";
        out += "\n";
    }
    return out;
}

std::string FormulaUsage(const TFormula &F)
{
    std::string out = "Usage: kestrune-mesh " + F.Name + " [options]\n" + F.Caption + ": " + F.Description +
                      ".\n\nOptions of " + F.Name + " (start values in brackets):\n";
    for (const TFormulaParam &p : F.Params) {
        std::string head = "  --" + p.Name + " " + (p.Type == ptVector ? "X,Y,Z" : "N");
        // Filled up to 22 characters, the column at which the help of the fixed lines below
        // begins: "  --min X,Y,Z" has 13 and is followed by 9 spaces.
        if (head.size() < 22)
            head.resize(22, ' ');
        out += head + p.Help + ", a " + TypeText(p.Type) + " within " + Number(p.Min) + ".." + Number(p.Max) +
               " [" + StartText(p) + "]\n";
    }
    if (F.MaxParts > 0) {
        out += "  --part FORMULA[:STEPS][,NAME=VALUE...]\n"
               "                      a formula of the cycle (up to " +
               std::to_string(F.MaxParts) +
               "), STEPS of it in a row [1], with\n"
               "                      the values that differ from its start values (a vector's\n"
               "                      as X:Y:Z) [";
        // The parts a hybrid starts with, written as FORMULA:STEPS with a space between them, in
        // the form --part reads.
        for (std::size_t k = 0; k < F.StartParts.size(); ++k)
            out += (k ? " " : "") + F.StartParts[k].Formula + ":" + std::to_string(F.StartParts[k].Steps);
        out += "]\n";
    }
    out += "  --min X,Y,Z         lower corner of the sampled box [" + Number(F.Min.X) + "," +
           Number(F.Min.Y) + "," + Number(F.Min.Z) + "]\n";
    out += "  --max X,Y,Z         upper corner [" + Number(F.Max.X) + "," + Number(F.Max.Y) + "," +
           Number(F.Max.Z) + "]\n";
    out += "  --grid N            cubes along each axis [" + std::to_string(F.Grid) + "]\n";
    out += "The surface and output options of kestrune-mesh --help apply to every formula.\n";
    return out;
}

// Looks in two layers: the formula's start value first, then the request's own values, the last of
// which wins. NaN in all components means that neither knows the name, so callers can test for it.
T3DVector RequestValue(const TBuildRequest &R, const std::string &Name)
{
    T3DVector v{NAN, NAN, NAN};
    if (const TFormula *f = FindFormula(R.Formula))
        for (const TFormulaParam &p : f->Params)
            if (p.Name == Name)
                v = p.Start;
    for (const TNamedValue &n : R.Values)
        if (n.Name == Name)
            v = n.Value;
    return v;
}

// The formulas' names, the thread limit, the CPU count and the load formats are filled in when the
// text is made. The other ranges and start values, such as the grid's 4..1000 and [26], are
// written out by hand and have to be kept in step with the constants and the formula table.
std::string MesherUsage()
{
    return "Usage: kestrune-mesh FORMULA [options]\n"
           "Builds a fractal surface exactly as the window's generate button does.\n"
           "FORMULA is one of " +
           FormulaNames() +
           ";\n"
           "  --list-formulas     lists them with their parameters, ranges and start values;\n"
           "  --help FORMULA      shows a formula's options (--NAME VALUE for each parameter,\n"
           "                      and a hybrid's --part FORMULA[:STEPS][,NAME=VALUE...]).\n"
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
           "                      evaluations instead of interpolating [off; 6 when\n"
           "                      given alone, or the --params file's steps]\n"
           "  --base [HEIGHT]     a flat base: cut the object at z = HEIGHT (the fractal's\n"
           "                      own units), everything below it taken as outside, and\n"
           "                      cap the cut flat, so that it stands on a printer's bed\n"
           "                      [off; at the lowest tenth of the object's height when\n"
           "                      given alone]\n"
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
           "  --size-mm MM        scale the --output mesh so that its longest side is MM\n"
           "                      millimetres (0.1..100000), centred on x = y = 0, its\n"
           "                      lowest point on z = 0: 3MF in millimetres, glTF in metres,\n"
           "                      .ply .stl .obj one unit a millimetre [as built]\n"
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
           ")\nand their triangles; kestrune-mesh --load FILE [--size-mm MM] [--triangles N]\n"
           "[--tolerance Xmm] [--threads N] --output FILE.EXT converts it (sized, reduced to at\n"
           "most N triangles, within X millimetres of the printed size).\n";
}

// The request goes in first and the two refine fields after it. Options.RefineSteps is the number
// of steps to use once refining is asked for; Request.RefineSteps is what this build uses.
TFractalSettings MesherFractalSettings(const TMesherOptions &Options)
{
    TFractalSettings s;
    SetFractalRequest(s, Options.Request);
    s.RefineSteps = Options.RefineSteps;
    s.SetBuildRefine(Options.Request.RefineSteps);
    return s;
}

TMeshTarget MesherOutput(const TMesherOptions &Options)
{
    return {Options.Output, Options.OutputFormat, Options.SizeMm};
}

// Gives the tolerance in the mesh's own units. MillimetresPerUnit matters only for a tolerance in
// millimetres and must then be above 0: 0.1 mm at 50 mm to the unit gives 0.002.
TMeshReduction MesherReduction(const TMesherOptions &Options, double MillimetresPerUnit)
{
    TMeshReduction r;
    r.MaxTriangles = Options.MaxTriangles;
    // Without a tolerance only the triangle limit is passed on.
    if (Options.Tolerance <= 0)
        return r;
    if (Options.ToleranceInMillimetres) {
        if (MillimetresPerUnit <= 0)
            throw EUsageError("--tolerance: a tolerance in millimetres needs a printed size to measure "
                              "them in; give it in grid steps");
        r.Tolerance = Options.Tolerance / MillimetresPerUnit;
        return r;
    }
    // A grid step is measured along the shortest side of the box. A box of 2.4 with grid 26 has
    // steps of about 0.092, so a tolerance of 0.5 becomes about 0.046. This needs a request with a
    // box; for a loaded mesh the parser insists on millimetres, which returns above.
    const T3DVector lo = Options.Request.Min, hi = Options.Request.Max;
    const int grid = Options.Request.Grid;
    const double step = std::min({hi.X - lo.X, hi.Y - lo.Y, hi.Z - lo.Z}) / std::max(1, grid);
    r.Tolerance = Options.Tolerance * step;
    return r;
}

// True when the mesh can be written while it is built. A reduced mesh can go to any format this
// way, an unreduced one only to a streamable format. Keeping parts, depth colours, a snapshot or a
// movie need the whole mesh and rule it out. The parser asks this too, so a new condition here
// also changes which options are refused.
bool MesherStreams(const TMesherOptions &O)
{
    const bool reduced = O.MaxTriangles > 0 || O.Tolerance > 0;
    return O.Load.empty() && !O.InMemory && !O.Output.empty() &&
           (reduced || StreamableMeshFormat(O.OutputFormat)) && O.Request.Keep.KeepsAll() &&
           !O.Snapshot.AutoColor && O.Snapshot.File.empty() && O.Movie.File.empty();
}

// Throws EUsageError for anything it cannot accept. Help, the formula list and --load return early
// with only their own fields filled, so the checks at the end apply to builds alone.
TMesherOptions ParseMesherOptions(const std::vector<std::string> &Args)
{
    TMesherOptions o;
    std::size_t i = 0;
    // A parameter file in place of the formula's name: its formula and values first.
    std::string fractal = Args.empty() ? std::string() : Args[0];
    // Counts only as the first argument, since it takes the place of the formula's name. The name
    // found in the file then stands in for that argument in later messages.
    if (fractal == "--params") {
        if (Args.size() < 2 || Args[1].empty())
            throw EUsageError("--params needs a parameter file");
        TFractalSettings s;
        try {
            s = ReadFractalSettingsFile(Args[1]);
        } catch (const EParamsError &e) {
            // A file that cannot be used is reported like any other bad option value.
            throw EUsageError(std::string("--params: ") + e.what());
        }
        o.Request = FractalRequest(s);
        o.RefineSteps = s.RefineSteps;
        fractal = o.Request.Formula;
        i = 1; // the options start after the file
    }
    // Searches all the arguments, so --help wins wherever it stands, and the options around it are
    // not checked. A formula's name right after it selects that formula's own help.
    for (std::size_t h = 0; h < Args.size(); ++h)
        if (Args[h] == "--help" || Args[h] == "-h") {
            o.Help = true;
            if (h + 1 < Args.size() && FindFormula(Args[h + 1]))
                o.HelpFormula = Args[h + 1];
            return o;
        }
    if (!Args.empty() && Args[0] == "--list-formulas") {
        if (Args.size() != 1)
            throw EUsageError("--list-formulas takes nothing else");
        o.ListFormulas = true;
        return o;
    }
    if (!Args.empty() && Args[0] == "--load") {
        // --load FILE, then only what a conversion takes, each option with its value.
        const std::string only =
            "--load takes one file name and nothing else but --output FILE, --size-mm MM, "
            "--triangles N, --tolerance Xmm and --threads N";
        // The option and its file make two arguments and each further option adds two more, so an
        // odd count means that a value is missing. The loop below relies on this when it reads
        // Args[k + 1].
        if (Args.size() < 2 || Args.size() % 2 != 0)
            throw EUsageError(only);
        for (std::size_t k = 2; k < Args.size(); k += 2) {
            const std::string &opt = Args[k], &value = Args[k + 1];
            if (opt == "--output")
                SetOutput(o, value);
            else if (opt == "--size-mm")
                o.SizeMm = ParseSizeMm(opt, value);
            else if (opt == "--triangles")
                o.MaxTriangles = ParseTriangles(opt, value);
            else if (opt == "--tolerance")
                ParseTolerance(opt, value, o);
            else if (opt == "--threads")
                o.Threads = ParseThreads(opt, value);
            else
                throw EUsageError(only);
        }
        o.Load = FileNameValue("--load", Args[1]);
        // These checks follow the loop so that --output may stand before or after the options that
        // depend on it.
        if ((o.MaxTriangles > 0 || o.Tolerance > 0 || o.SizeMm > 0) && o.Output.empty())
            throw EUsageError("--load: --size-mm, --triangles and --tolerance change the saved mesh: give an "
                              "--output file");
        if (o.SizeMm > 0 && o.OutputFormat == TMeshFormat::X)
            throw EUsageError("--size-mm: an X file keeps the scene's own units; use one of " +
                              MeshFormatExtensions(false));
        // Grid steps mean nothing for a loaded mesh, and millimetres only have a meaning once the
        // printed size is known, so both the unit and --size-mm are required.
        if (o.Tolerance > 0 && !(o.ToleranceInMillimetres && o.SizeMm > 0))
            throw EUsageError("--load: a loaded mesh has no grid: give --tolerance in millimetres of a "
                              "--size-mm (as 0.1mm)");
        return o;
    }
    if (Args.empty())
        throw EUsageError("no formula given: use one of " + FormulaNames() + " (see --list-formulas)");
    // i is still 0 only when the first argument is a formula's name; a parameter file has set it
    // to 1.
    if (i == 0) { // else the formula came from the parameter file
        const TFormula *f = FindFormula(Args[0]);
        if (!f)
            throw EUsageError("unknown formula " + Quoted(Args[0], ValueExcerpt) + ": use one of " +
                              FormulaNames());
        o.Request = StartRequest(*f);
    }
    const TFormula &formula = *FindFormula(o.Request.Formula);
    // A reference into the result, so the options below write straight into it and override what
    // the formula or the file gave.
    TBuildRequest &r = o.Request;
    // Starts after the formula's name (i = 0, first option at 1) or after the parameter file (i =
    // 1, first option at 2).
    for (i = i + 1; i < Args.size(); ++i) {
        const std::string &opt = Args[i];
        if (opt == "--reverse") {
            r.Reverse = true;
            continue;
        }
        if (opt == "--closed") {
            r.Closed = true;
            continue;
        }
        if (opt == "--refine") {
            // STEPS is optional: the next argument when it is no option. Without it, the
            // parameter file's steps or the start value.
            if (i + 1 < Args.size() && Args[i + 1].rfind("--", 0) != 0)
                o.RefineSteps = ParseRefineSteps(opt, Args[++i]);
            // This is what switches refining on for the build; reading a step count into
            // o.RefineSteps alone would not.
            r.RefineSteps = o.RefineSteps;
            continue;
        }
        if (opt == "--base") {
            // HEIGHT is optional: the next argument when it is no option ("-0.9" is one).
            r.Base = true;
            // Set first and cleared only when a height follows, so a later --base without one goes
            // back to the lowest tenth. The test looks for two dashes, which lets "--base -0.9"
            // through as a height.
            r.BaseAtLowestTenth = true;
            if (i + 1 < Args.size() && Args[i + 1].rfind("--", 0) != 0) {
                r.BaseHeight = ParseReal(opt, Args[++i]);
                r.BaseAtLowestTenth = false;
            }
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
        // Moves i on to the value, so it must be called once per option, and only in the branch
        // that wants a value. An unknown option at the end is therefore reported as unknown, not
        // as lacking a value. opt stays bound to the option's own text when i moves.
        const auto value = [&]() -> const std::string & {
            if (i + 1 >= Args.size())
                throw EUsageError(PrintableExcerpt(opt) + " needs a value");
            return Args[++i];
        };
        // The order decides between equal names: the fixed options come first, then the formula's
        // parameters, then the snapshot and movie options. --part is known only to formulas that
        // take parts.
        if (opt == "--min")
            r.Min = ParseVector(opt, value());
        else if (opt == "--max")
            r.Max = ParseVector(opt, value());
        else if (opt == "--grid")
            r.Grid = ParseGrid(opt, value());
        else if (opt == "--keep")
            r.Keep = ParseKeep(opt, value());
        else if (opt == "--output")
            SetOutput(o, value());
        else if (opt == "--size-mm")
            o.SizeMm = ParseSizeMm(opt, value());
        else if (opt == "--threads")
            o.Threads = ParseThreads(opt, value());
        else if (opt == "--triangles")
            o.MaxTriangles = ParseTriangles(opt, value());
        else if (opt == "--tolerance")
            ParseTolerance(opt, value(), o);
        else if (opt == "--save-params")
            o.SaveParams = FileNameValue(opt, value());
        else if (formula.MaxParts > 0 && opt == "--part")
            AddPart(r, formula, opt, value());
        else if (const TFormulaParam *param = FormulaOption(formula, opt))
            SetParam(r.Values, formula, *param, opt, value());
        else if (IsSnapshotOption(opt))
            ParseSnapshotOption(opt, value(), o.Snapshot);
        else if (IsMovieOption(opt))
            ParseMovieOption(opt, value(), o.Movie);
        else
            throw EUsageError("unknown option " + Quoted(opt, ValueExcerpt) + " for " + fractal +
                              " (see --help " + formula.Name + ")");
    }
    // A box that holds no cube builds nothing: said as the options' fault, not as an
    // empty mesh.
    const std::string range = RangeProblem(r.Min, r.Max);
    // Checked after the loop because --min and --max are read one at a time, and the box may be
    // wrong until both are in.
    if (!range.empty())
        throw EUsageError("--min/--max: " + range + "; nothing was built");
    // The height is compared with the final box, which may have been given after --base. At the
    // lowest tenth there is no height from the user to check.
    if (r.Base && !r.BaseAtLowestTenth) {
        const std::string problem = BaseHeightProblem(r.BaseHeight, r.Min, r.Max);
        if (!problem.empty())
            throw EUsageError("--base: " + problem);
    }
    try {
        // Called only for its checks, and the result is dropped: a set of values or parts that do
        // not go together throws here and is reported as a usage error before anything is built.
        RequestValues(r); // a hybrid's parts together
    } catch (const std::invalid_argument &e) {
        throw EUsageError(formula.Name + ": " + e.what());
    }
    // A size needs a file to apply to, and one whose format can carry it, so a missing --output
    // and an X file are both refused, each with its own message.
    if (o.SizeMm > 0 && (o.Output.empty() || o.OutputFormat == TMeshFormat::X))
        throw EUsageError(o.Output.empty() ? "--size-mm needs a mesh --output file to give the size to"
                                           : "--size-mm: an X file keeps the scene's own units; use one of " +
                                                 MeshFormatExtensions(false));
    if ((o.MaxTriangles > 0 || o.Tolerance > 0) && o.Output.empty())
        throw EUsageError(std::string(o.MaxTriangles > 0 ? "--triangles" : "--tolerance") +
                          " reduces the saved mesh: give an --output file");
    // In contrast to grid steps, millimetres cannot be worked out from the box and the grid, so
    // without --size-mm there is nothing to convert them with.
    if (o.ToleranceInMillimetres && o.SizeMm <= 0)
        throw EUsageError("--tolerance: a tolerance in millimetres needs a printed size (--size-mm) to "
                          "measure them in; give it in grid steps");
    // A streamed mesh is reduced while it is built, before its full extent and so its millimetres
    // per unit are known. Grid steps follow from the request alone and can be streamed.
    if (o.ToleranceInMillimetres && MesherStreams(o))
        throw EUsageError("--tolerance: a tolerance in millimetres needs the whole mesh's size before it is "
                          "reduced; add --in-memory (grids up to " +
                          std::to_string(MaxGridSize) + ") or give it in grid steps");
    const int grid = r.Grid;
    // Completes the check ParseGrid left open. With the formats the message names, --grid 2000
    // passes with a .ply output and fails with an .obj one unless the mesh is reduced as well.
    if (grid > MaxGridSize && !MesherStreams(o)) {
        std::string why =
            "above it the mesh is only streamed to a .ply or .stl --output (any --output with --triangles)";
        // Only the first reason that applies is added. When none does, the cause is the output
        // itself, missing or of a format that is not streamed, and the sentence above already says
        // so.
        if (!r.Keep.KeepsAll())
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
