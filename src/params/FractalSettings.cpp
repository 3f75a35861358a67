/*
 * Converts fractal settings between three forms: the TFractalSettings object, the build request
 * handed to a formula, and the sections of a JSON parameter document. FractalRequest and
 * SetFractalRequest are a pair going out to a request and back, as are WriteFractalSettings and
 * ReadFractalSettings for JSON, so a value added to one side needs its counterpart on the other.
 * Built decides which store holds the formula's own numbers: Bulb, Box or, for any other name,
 * FormulaRequest. The surface settings (closing, refining, kept parts, base) are shared by all
 * formulas. Reading works on copies and reports a bad key by throwing EParamsError.
 */
#include "FractalSettings.h"

#include "FormulaTable.h"
#include "ParamsJson.h"
#include "StreamIO.h"

#include <QJsonArray>

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {
// Section keys of the document. Inside the methods of TFractalSettings the plain names Bulb and
// Box mean the members instead, which hide these strings; the free functions below reach the
// members through S or r.
const QString Bulb = QStringLiteral("mandelbulb"), Box = QStringLiteral("mandelbox"),
              Surface = QStringLiteral("surface"), FormulaKey = QStringLiteral("formula");
// Used as -AnyInt to AnyInt, so the accepted range is symmetric, -2147483647 to 2147483647, and
// leaves out INT32_MIN.
constexpr std::int64_t AnyInt = INT32_MAX;
} // namespace

TKeepParts KeepPartsOf(TFractalSettings::TKeep Keep, std::int64_t KeepTriangles)
{
    // KeepTriangles counts in the kpAtLeast mode alone. It is clamped before the cast because it
    // is 64 bits wide and MinTriangles takes an int: 3000000000 becomes 2147483647 and -5 becomes
    // 0.
    TKeepParts k;
    k.Largest = Keep == TFractalSettings::kpLargest;
    if (Keep == TFractalSettings::kpAtLeast)
        k.MinTriangles = int(std::clamp<std::int64_t>(KeepTriangles, 0, INT32_MAX));
    return k;
}

TKeepParts TFractalSettings::KeepParts() const
{
    return KeepPartsOf(Keep, KeepTriangles);
}

void TFractalSettings::SetKeepParts(const TKeepParts &K)
{
    // Reverse of KeepPartsOf, with Largest taking precedence over a triangle count. KeepTriangles
    // is left alone in the other two modes, so the last number is still there when kpAtLeast is
    // chosen again. The trip is not exact for kpAtLeast with 0 triangles: MinTriangles is then 0,
    // which comes back as kpAll.
    if (K.Largest)
        Keep = kpLargest;
    else if (K.MinTriangles > 0) {
        Keep = kpAtLeast;
        KeepTriangles = K.MinTriangles;
    } else
        Keep = kpAll;
}

void TFractalSettings::SetBuildRefine(std::int32_t Steps)
{
    // Zero or fewer steps switch refining off but leave RefineSteps as it was: after 3 and then 0,
    // Refine is false and RefineSteps is still 3.
    Refine = Steps > 0;
    if (Refine)
        RefineSteps = Steps;
}

TMandelbulbParams TFractalSettings::BulbParams() const
{
    // The formula's own numbers come from the member; the surface settings shared with the other
    // formulas are then laid over the copy, replacing whatever the member held in those fields.
    // BoxParams must follow the same list.
    TMandelbulbParams p = Bulb;
    p.Closed = Closed;
    p.Refine = BuildRefine();
    p.Base = Base;
    p.BaseAtLowestTenth = BaseAtLowestTenth;
    p.BaseHeight = BaseHeight;
    return p;
}

TMandelboxParams TFractalSettings::BoxParams() const
{
    TMandelboxParams p = Box;
    p.Closed = Closed;
    p.Refine = BuildRefine();
    p.Base = Base;
    p.BaseAtLowestTenth = BaseAtLowestTenth;
    p.BaseHeight = BaseHeight;
    return p;
}

namespace {
QJsonObject ValuesJson(const TFormula &F, const std::vector<TNamedValue> &Values)
{
    // Values whose name is not a parameter of F are dropped, which keeps out names that ReadValues
    // would refuse. A vector becomes an array of three numbers, any other type the single number
    // in X. If a name occurs twice, the later value replaces the earlier one.
    QJsonObject o;
    for (const TNamedValue &v : Values)
        for (const TFormulaParam &p : F.Params)
            if (p.Name == v.Name)
                o.insert(QString::fromStdString(v.Name),
                         p.Type == ptVector ? QJsonValue(QJsonArray{v.Value.X, v.Value.Y, v.Value.Z})
                                            : QJsonValue(v.Value.X));
    return o;
}

QJsonObject FormulaJson(const TBuildRequest &R)
{
    // A name missing from the table gives an empty object, since without its parameter list the
    // values cannot be told apart as vectors or numbers.
    const TFormula *found = FindFormula(R.Formula);
    if (!found)
        return {};
    const TFormula &f = *found;
    QJsonObject o{{"name", QString::fromStdString(R.Formula)},
                  {"values", ValuesJson(f, R.Values)},
                  {"min", QJsonArray{R.Min.X, R.Min.Y, R.Min.Z}},
                  {"max", QJsonArray{R.Max.X, R.Max.Y, R.Max.Z}},
                  {"grid", R.Grid}};
    // The key is left out when there are no parts, as ReadFormula refuses a non-empty list for a
    // formula whose MaxParts is 0. A part with an unknown formula keeps its name and steps but
    // gets empty values.
    if (!R.Parts.empty()) {
        QJsonArray parts;
        for (const TRequestPart &p : R.Parts)
            parts.append(
                QJsonObject{{"formula", QString::fromStdString(p.Formula)},
                            {"steps", p.Steps},
                            {"values", FindFormula(p.Formula) ? ValuesJson(*FindFormula(p.Formula), p.Values)
                                                              : QJsonObject()}});
        o.insert("parts", parts);
    }
    return o;
}

std::string Number(double V)
{
    // Six significant digits without trailing zeros, for messages: 0.5 gives 0.5, where
    // std::to_string would give 0.500000. The longest such text fits in 32 characters.
    char s[32];
    std::snprintf(s, sizeof s, "%g", V);
    return s;
}

[[noreturn]] void RefuseKey(const QString &Path, const std::string &Why)
{
    // Path can contain a key copied straight from the document, as in ReadValues, so it passes
    // through PrintableExcerpt before it enters the message.
    throw EParamsError(PrintableExcerpt(Path.toStdString()) + ": " + Why);
}

// The named values of F in Object's key "values": every name one of F's parameters,
// every value a number (three for a vector) within its range.
std::vector<TNamedValue> ReadValues(const QJsonObject &Object, const QString &Where, const TFormula &F)
{
    std::vector<TNamedValue> values;
    const QString where = Where + ".values";
    const QJsonObject o = ReadSection(Object, Where, "values");
    // The loop runs over the document's keys, not over F's parameters, so that an unknown name is
    // noticed. The result therefore follows the key order of the JSON object, and a parameter the
    // document does not mention has no entry in it.
    for (auto it = o.begin(); it != o.end(); ++it) {
        const TFormulaParam *param = nullptr;
        for (const TFormulaParam &p : F.Params)
            if (QString::fromStdString(p.Name) == it.key())
                param = &p;
        if (!param)
            RefuseKey(where + '.' + it.key(), "no parameter of " + F.Name);
        TNamedValue v{param->Name, {}};
        if (param->Type == ptVector)
            ReadVector(o, where, it.key(), v.Value);
        else
            ReadReal(o, where, it.key(), -MaxParamsReal, MaxParamsReal, v.Value.X);
        const int numbers = param->Type == ptVector ? 3 : 1;
        const double read[3] = {v.Value.X, v.Value.Y, v.Value.Z};
        // Each number of a vector is held to the same Min and Max. The comparison is written as a
        // negation so that a NaN, which fails both tests, is refused too. For ptInt, 3.0 passes,
        // while 3.5 differs from its truncated 3 and is refused.
        for (int k = 0; k < numbers; ++k)
            if (!(read[k] >= param->Min && read[k] <= param->Max) ||
                (param->Type == ptInt && read[k] != std::trunc(read[k])))
                RefuseKey(where + '.' + it.key(),
                          "not a " + std::string(param->Type == ptInt ? "whole " : "") + "number within " +
                              Number(param->Min) + " to " + Number(param->Max));
        values.push_back(v);
    }
    return values;
}

// "fractal" names the formula built last: the Mandelbulb and the Mandelbox keep their
// sections; any other formula of the table has its "formula" section (format 2).
void ReadFormula(const QJsonObject &Root, TFractalSettings &R)
{
    const QJsonValue v = Root.value(QStringLiteral("fractal"));
    // Without the key, Built stays as the caller set it and a "formula" section is not looked at.
    if (v.isUndefined())
        return;
    if (!v.isString())
        RefuseKey("fractal", "not a formula's name");
    const std::string name = v.toString().toStdString();
    const TFormula *f = FindFormula(name);
    if (!f)
        RefuseKey("fractal", "not a formula of the table (kestrune-mesh --list-formulas)");
    // These two take their numbers from their own sections, which ReadFractalSettings reads after
    // this call, so a "formula" section is ignored here.
    if (name == "mandelbulb" || name == "mandelbox") {
        R.Built = name;
        return;
    }
    const QJsonObject o = ReadSection(Root, {}, FormulaKey);
    // The request begins with the formula's start values; its Values are then replaced as a whole
    // by those of the document, not merged one by one.
    TBuildRequest r = StartRequest(*f);
    const QJsonValue named = o.value("name");
    // A missing name is accepted. One that is not a string turns into an empty string, which does
    // not match, and is refused.
    if (!named.isUndefined() && named.toString().toStdString() != name)
        RefuseKey("formula.name", "not the formula that fractal names");
    r.Values = ReadValues(o, FormulaKey, *f);
    ReadVector(o, FormulaKey, "min", r.Min);
    ReadVector(o, FormulaKey, "max", r.Max);
    std::int64_t grid = r.Grid;
    ReadInt(o, FormulaKey, "grid", MinGridSize, MaxGridSize, grid);
    r.Grid = int(grid);
    const QJsonArray parts = ReadArray(o, FormulaKey, "parts");
    // Tested ahead of the limit below, which would otherwise answer with "more than 0 parts".
    if (!parts.isEmpty() && f->MaxParts == 0)
        RefuseKey("formula.parts", "only a hybrid has parts");
    if (parts.size() > f->MaxParts)
        RefuseKey("formula.parts", "more than " + std::to_string(f->MaxParts) + " parts");
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QString where = "formula.parts[" + QString::number(k) + "]";
        if (!parts[k].isObject())
            RefuseKey(where, "not an object");
        const QJsonObject p = parts[k].toObject();
        const QJsonValue pf = p.value("formula");
        const TFormula *pfo = pf.isString() ? FindFormula(pf.toString().toStdString()) : nullptr;
        // A missing, non-string or unknown name leaves pfo null and gets the same refusal as a
        // formula without a Step, which cannot serve as part of a hybrid.
        if (!pfo || !pfo->Step)
            RefuseKey(where + ".formula", "not a formula a hybrid takes");
        TRequestPart part;
        part.Formula = pfo->Name;
        std::int64_t steps = 1;
        // Read with the wide range first, so that a value such as 0 reaches the test below and
        // gets the message with the hybrid's own limits.
        ReadInt(p, where, "steps", -AnyInt, AnyInt, steps);
        if (steps < 1 || steps > MaxHybridSteps)
            RefuseKey(where + ".steps", "not within 1 to " + std::to_string(MaxHybridSteps));
        part.Steps = int(steps);
        part.Values = ReadValues(p, where, *pfo);
        r.Parts.push_back(part);
    }
    // R is changed only here, after the last check, so a refusal above leaves it as it was.
    R.Built = name;
    R.FormulaRequest = r;
}
} // namespace

TBuildRequest FractalRequest(const TFractalSettings &S)
{
    TBuildRequest r;
    // Built has the last word on the name, even if the stored request carries another one.
    if (!S.BuiltIsBulbOrBox()) {
        r = S.FormulaRequest;
        r.Formula = S.Built;
    } else if (S.Built == "mandelbox") {
        r = StartRequest(MandelboxFormula());
        const TMandelboxParams &b = S.Box;
        // The names are the link to SetFractalRequest, which looks them up by the same spelling; a
        // name changed on one side alone would silently keep the old number there. Plain numbers
        // travel in X, with Y and Z zero.
        r.Values = {{"iterations", {double(b.Iterations), 0, 0}},
                    {"escape", {double(b.Escape), 0, 0}},
                    {"min-radius", {b.MinRadius, 0, 0}},
                    {"max-radius", {b.MaxRadius, 0, 0}},
                    {"scale", {b.Scale, 0, 0}}};
        r.Min = b.Min;
        r.Max = b.Max;
        r.Grid = b.Grid;
    } else {
        r = StartRequest(MandelbulbFormula());
        const TMandelbulbParams &b = S.Bulb;
        r.Values = {{"power", {double(b.Degree), 0, 0}}, {"iterations", {double(b.Iterations), 0, 0}}};
        r.Min = b.Min;
        r.Max = b.Max;
        r.Grid = b.Grid;
    }
    // Set for all three branches, so the shared settings override those a stored FormulaRequest
    // still carries.
    r.Reverse = S.Reverse;
    r.Closed = S.Closed;
    r.RefineSteps = S.BuildRefine();
    r.Keep = S.KeepParts();
    r.Base = S.Base;
    r.BaseAtLowestTenth = S.BaseAtLowestTenth;
    r.BaseHeight = S.BaseHeight;
    return r;
}

void SetFractalRequest(TFractalSettings &S, const TBuildRequest &R)
{
    // Looks a value up by name. A name missing from the request returns Start, the present
    // setting, and of several entries with the same name the last one counts. The casts below cut
    // off fractions: 8.9 is stored as 8.
    const auto number = [&R](const char *Name, double Start) {
        double v = Start;
        for (const TNamedValue &n : R.Values)
            if (n.Name == Name)
                v = n.Value.X;
        return v;
    };
    S.Built = R.Formula;
    if (R.Formula == "mandelbulb") {
        S.Bulb.Degree = std::int32_t(number("power", S.Bulb.Degree));
        S.Bulb.Iterations = std::int32_t(number("iterations", S.Bulb.Iterations));
        S.Bulb.Min = R.Min;
        S.Bulb.Max = R.Max;
        S.Bulb.Grid = R.Grid;
    } else if (R.Formula == "mandelbox") {
        S.Box.Iterations = std::int32_t(number("iterations", S.Box.Iterations));
        S.Box.Escape = std::int32_t(number("escape", S.Box.Escape));
        S.Box.MinRadius = number("min-radius", S.Box.MinRadius);
        S.Box.MaxRadius = number("max-radius", S.Box.MaxRadius);
        S.Box.Scale = number("scale", S.Box.Scale);
        S.Box.Min = R.Min;
        S.Box.Max = R.Max;
        S.Box.Grid = R.Grid;
    } else {
        S.FormulaRequest = R;
        // The stored copy gives up its Sink, so the settings keep just the description of the
        // build; R itself is not changed.
        S.FormulaRequest.Sink = {};
    }
    S.Reverse = R.Reverse;
    S.Closed = R.Closed;
    // The setters, unlike plain assignments, preserve the remembered step and triangle counts when
    // the request has refining or the triangle limit turned off.
    S.SetBuildRefine(R.RefineSteps);
    S.SetKeepParts(R.Keep);
    S.Base = R.Base;
    S.BaseAtLowestTenth = R.BaseAtLowestTenth;
    S.BaseHeight = R.BaseHeight;
}

void WriteFractalSettings(const TFractalSettings &S, QJsonObject &Root)
{
    Root.insert(QStringLiteral("fractal"), QString::fromStdString(S.Built));
    if (!S.BuiltIsBulbOrBox()) {
        TBuildRequest r = S.FormulaRequest;
        r.Formula = S.Built;
        Root.insert(FormulaKey, FormulaJson(r));
    }
    // Both sections are written whichever formula was built, so the numbers of the one not in use
    // survive saving and loading.
    Root.insert(Bulb, QJsonObject{{"degree", S.Bulb.Degree},
                                  {"iterations", S.Bulb.Iterations},
                                  {"min", VectorJson(S.Bulb.Min)},
                                  {"max", VectorJson(S.Bulb.Max)},
                                  {"grid", S.Bulb.Grid}});
    Root.insert(Box, QJsonObject{{"iterations", S.Box.Iterations},
                                 {"escape", S.Box.Escape},
                                 {"maxRadius", S.Box.MaxRadius},
                                 {"minRadius", S.Box.MinRadius},
                                 {"scale", S.Box.Scale},
                                 {"min", VectorJson(S.Box.Min)},
                                 {"max", VectorJson(S.Box.Max)},
                                 {"grid", S.Box.Grid}});
    // Indexed by S.Keep, so the order must follow the values of TKeep and match the list given to
    // ReadChoice in ReadFractalSettings.
    static const char *const keep[] = {"all", "largest", "atLeast"};
    // The switches and their numbers are stored separately, so refineSteps and keepTriangles are
    // kept even while unused. The triangle count goes out as a double, which is exact for whole
    // numbers up to 2 to the power 53.
    Root.insert(Surface, QJsonObject{{"reverse", S.Reverse},
                                     {"closed", S.Closed},
                                     {"refine", S.Refine},
                                     {"refineSteps", S.RefineSteps},
                                     {"keep", keep[S.Keep]},
                                     {"keepTriangles", double(S.KeepTriangles)},
                                     {"base", S.Base},
                                     {"baseAtLowestTenth", S.BaseAtLowestTenth},
                                     {"baseHeight", S.BaseHeight}});
}

void ReadFractalSettings(const QJsonObject &Root, TFractalSettings &S)
{
    // All reading goes into a copy that replaces S in the last step, so an exception from any
    // section leaves S untouched rather than half updated.
    TFractalSettings r = S;
    ReadFormula(Root, r);

    const QJsonObject b = ReadSection(Root, {}, Bulb);
    ReadInt(b, Bulb, "degree", -AnyInt, AnyInt, r.Bulb.Degree);
    ReadInt(b, Bulb, "iterations", -AnyInt, AnyInt, r.Bulb.Iterations);
    ReadVector(b, Bulb, "min", r.Bulb.Min);
    ReadVector(b, Bulb, "max", r.Bulb.Max);
    ReadInt(b, Bulb, "grid", MinGridSize, MaxGridSize, r.Bulb.Grid);

    const QJsonObject x = ReadSection(Root, {}, Box);
    ReadInt(x, Box, "iterations", -AnyInt, AnyInt, r.Box.Iterations);
    ReadInt(x, Box, "escape", -AnyInt, AnyInt, r.Box.Escape);
    ReadReal(x, Box, "maxRadius", -MaxParamsReal, MaxParamsReal, r.Box.MaxRadius);
    ReadReal(x, Box, "minRadius", -MaxParamsReal, MaxParamsReal, r.Box.MinRadius);
    ReadReal(x, Box, "scale", -MaxParamsReal, MaxParamsReal, r.Box.Scale);
    ReadVector(x, Box, "min", r.Box.Min);
    ReadVector(x, Box, "max", r.Box.Max);
    ReadInt(x, Box, "grid", MinGridSize, MaxGridSize, r.Box.Grid);

    const QJsonObject s = ReadSection(Root, {}, Surface);
    ReadBool(s, Surface, "reverse", r.Reverse);
    ReadBool(s, Surface, "closed", r.Closed);
    ReadBool(s, Surface, "refine", r.Refine);
    ReadInt(s, Surface, "refineSteps", MinRefineSteps, MaxRefineSteps, r.RefineSteps);
    // ReadChoice works on an int index into its list, hence the detour through a local and the
    // cast back to TKeep.
    int keep = r.Keep;
    ReadChoice(s, Surface, "keep", {"all", "largest", "atLeast"}, keep);
    r.Keep = TFractalSettings::TKeep(keep);
    ReadInt(s, Surface, "keepTriangles", 0, MaxKeepTriangles, r.KeepTriangles);
    ReadBool(s, Surface, "base", r.Base);
    ReadBool(s, Surface, "baseAtLowestTenth", r.BaseAtLowestTenth);
    ReadReal(s, Surface, "baseHeight", -MaxParamsReal, MaxParamsReal, r.BaseHeight);
    S = r;
}

TFractalSettings ReadFractalSettingsFile(const std::string &FileName)
{
    const QJsonObject root = ReadParamsDocument(FileName);
    TFractalSettings s;
    // An EParamsError from the sections names the key but not the file, so it is handed on
    // together with FileName. Reading the document itself lies outside this try.
    try {
        ReadFractalSettings(root, s);
    } catch (const EParamsError &E) {
        RefuseParamsFile(FileName, E);
    }
    return s;
}

void SaveFractalSettingsFile(const std::string &FileName, const TFractalSettings &S)
{
    // Starting from an empty root, the document gets the fractal keys alone; WriteFractalSettings
    // can equally add them to a root that already has other sections.
    QJsonObject root;
    WriteFractalSettings(S, root);
    SaveParamsDocument(FileName, root);
}
