#include "FractalSettings.h"

#include "ParamsJson.h"

#include <cstdint>

namespace {
const QString Bulb = QStringLiteral("mandelbulb"), Box = QStringLiteral("mandelbox"),
              Surface = QStringLiteral("surface");
constexpr std::int64_t AnyInt = INT32_MAX;
} // namespace

TKeepParts TFractalSettings::KeepParts() const
{
    TKeepParts k;
    k.Largest = Keep == kpLargest;
    if (Keep == kpAtLeast)
        k.MinTriangles = int(std::clamp<std::int64_t>(KeepTriangles, 0, INT32_MAX));
    return k;
}

void TFractalSettings::SetKeepParts(const TKeepParts &K)
{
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
    Refine = Steps > 0;
    if (Refine)
        RefineSteps = Steps;
}

TMandelbulbParams TFractalSettings::BulbParams() const
{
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

void WriteFractalSettings(const TFractalSettings &S, QJsonObject &Root)
{
    Root.insert(QStringLiteral("fractal"), S.Built == TFractalSettings::fkMandelbox ? Box : Bulb);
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
    static const char *const keep[] = {"all", "largest", "atLeast"};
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
    TFractalSettings r = S;
    int built = r.Built;
    ReadChoice(Root, {}, QStringLiteral("fractal"), {"mandelbulb", "mandelbox"}, built);
    r.Built = TFractalSettings::TKind(built);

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
    try {
        ReadFractalSettings(root, s);
    } catch (const EParamsError &E) {
        RefuseParamsFile(FileName, E);
    }
    return s;
}

void SaveFractalSettingsFile(const std::string &FileName, const TFractalSettings &S)
{
    QJsonObject root;
    WriteFractalSettings(S, root);
    SaveParamsDocument(FileName, root);
}
