/*
 * Carries the window's state between three forms: the controls and scene, a TWindowParams, and
 * JSON. WindowParams collects the window into the struct and WindowParamsJson writes that out;
 * ReadWindowParams checks a JSON object and lays it over a struct, which ApplyWindowParams then
 * puts into the window. Lights and material go both ways through one list of field pairs, while
 * the JSON keys and their words are spelled out once in the writer and once in the reader and have
 * to agree. Range checks sit almost wholly in the reader, so a struct filled another way must
 * already hold valid values before it is applied or written.
 */
#include "WindowParams.h"

#include "CheckedGroup.h"
#include "Colorbar.h"
#include "FormulaPage.h"
#include "GLMaterialsDlg.h"
#include "GLViewer.h"
#include "KestruneMain.h"
#include "ParamsJson.h"
#include "Realspin.h"
#include "VectorSpin.h"
#include "intspin.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <algorithm>

namespace {
// These four tables are indexed by enum value in WindowParamsJson. ReadWindowParams lists the same
// words in the same order and casts the position found back to the enum, so a word added or moved
// here has to be added or moved there too.
const char *const ColorCountNames[] = {"12", "20", "24", "30", "32"};
const char *const ShadeNames[] = {"wire", "flat", "smooth"};
const char *const MirrorNames[] = {"dark", "medium", "light"};
const char *const LightTypeNames[] = {"point", "spot", "directional"};

QJsonArray Vec4(const TGLVector4 &V)
{
    return FloatsJson(V.data(), 4);
}

void ReadVec4(const QJsonObject &O, const QString &Where, const char *Key, double Min, double Max,
              TGLVector4 &V)
{
    ReadFloats(O, Where, Key, Min, Max, V.data(), 4);
}

// A blend factor kept by its OpenGL number, one of the choices the dialog offers.
template <std::size_t N>
void ReadBlend(const QJsonObject &O, const QString &Where, const char *Key,
               const std::array<TBlendChoice, N> &Choices, std::uint32_t &Value)
{
    // Read into a wider copy, so Value still has its old number if the check below throws. The
    // list test covers whatever v ends up as, including the number it started with.
    std::int64_t v = Value;
    ReadInt(O, Where, Key, 0, INT32_MAX, v);
    if (std::none_of(Choices.begin(), Choices.end(), [v](const TBlendChoice &C) { return C.Factor == v; }))
        throw EParamsError(ParamsPath(Where, Key).toStdString() + ": not a blend factor the materials offer");
    // The range 0 to INT32_MAX given to ReadInt makes this cast exact.
    Value = std::uint32_t(v);
}

// A lock as the parameters keep it: pressed, X, Y and Z are edited one by one.
void SetLock(TVectorSpin *Spin, QToolButton *Lock, bool Locked)
{
    Lock->setChecked(Locked);
    Spin->SetSyncValues(!Locked);
}

// The settings a light of the view and a light of the parameters share, as pairs (the
// view's first) handed to Pair: one list for reading the window and for setting it.
template <class TSource, class TLight, class TPair> void LightFields(TSource &S, TLight &L, const TPair &Pair)
{
    // With Take the light of the view is only read, with Give it is the one assigned. A setting
    // added here is collected and applied at once, but reaches the file only when WindowParamsJson
    // and ReadWindowParams get a line for it as well.
    Pair(S.FEnabled, L.Enabled);
    Pair(S.FLightType, L.Type);
    Pair(S.FAmbientColor, L.Ambient);
    Pair(S.FDiffuseColor, L.Diffuse);
    Pair(S.FSpecularColor, L.Specular);
    Pair(S.FLightPosition, L.Position);
    Pair(S.FDirection, L.Direction);
    Pair(S.FSpotDirection, L.SpotDirection);
    Pair(S.FSpotCutoff, L.SpotCutoff);
    Pair(S.FConstantAttenuation, L.Attenuation[0]);
    Pair(S.FLinearAttenuation, L.Attenuation[1]);
    Pair(S.FQuadraticAttenuation, L.Attenuation[2]);
}

// Likewise the fractal mesh's material and the parameters'.
template <class TMesh, class TParams, class TPair>
void MaterialFields(TMesh &M, TParams &P, const TPair &Pair)
{
    // M may be a const mesh when Pair is Take, which assigns to its second argument alone;
    // WindowParams relies on that.
    Pair(M.FEmission, P.Emission);
    Pair(M.FSpecular, P.Specular);
    Pair(M.FShininess, P.Shininess);
    Pair(M.FTransparent, P.Transparent);
    Pair(M.FUserBlend, P.UserBlend);
    Pair(M.FDepthCheck, P.DepthCheck);
    Pair(M.FBlendBackground, P.BlendBackground);
    Pair(M.FTransparency, P.Transparency);
    Pair(M.FBlendSource, P.BlendSource);
    Pair(M.FBlendDest, P.BlendDest);
}

// The window's value into the parameters, and back.
constexpr auto Take = [](const auto &Window, auto &Params) { Params = Window; };
constexpr auto Give = [](auto &Window, const auto &Params) { Window = Params; };
} // namespace

// Gathers the state from where each part lives: the fractal from the model, locks and display
// switches from the controls, lights and view from the scene. It changes nothing in the window.
TWindowParams WindowParams(TForm1 &W)
{
    TWindowParams p;
    // What the window builds, as its model holds it.
    p.Fractal = W.Model.Settings();
    p.MandelMinLock = W.MinLockBtn->isChecked();
    p.MandelMaxLock = W.MaxLockBtn->isChecked();
    p.BoxMinLock = W.BoxMinLockBtn->isChecked();
    p.BoxMaxLock = W.BoxMaxLockBtn->isChecked();

    p.ColorCount = W.ColorBar->ColorCount();
    p.BandCount = W.ColorBar->Count();
    for (int i = 0; i < p.BandCount; ++i) {
        // The base colours are kept, not the ones on the bar, because the hue offset is stored
        // separately and ApplyWindowParams puts it on again; colours already shifted would be
        // shifted twice. The bar's colour stands in for a band that BaseColors has no entry for.
        p.BandColors[std::size_t(i)] =
            std::size_t(i) < W.BaseColors.size() ? W.BaseColors[std::size_t(i)] : W.ColorBar->BandColor(i);
        p.BandBottoms[std::size_t(i)] = W.ColorBar->Bands().Band(i).Bottom;
    }
    p.HueOffset = W.HueSpin->Value();
    p.AutoColor = W.AutoColorChk->isChecked();

    p.Look = W.Look();
    p.FrontBack = W.FrontBackChk->isChecked();
    TGLViewer &view = *W.GLViewer1;
    // Only the low 24 bits, the three colour bytes, are kept.
    p.Background = ColorToRGB(view.ScreenColor()) & 0xFFFFFF;
    for (int i = 0; i < 8; ++i)
        LightFields(view.FLights->Sources(i), p.Lights[std::size_t(i)], Take);
    p.Ambient = view.FAmbient;

    // Without a mesh the material fields keep the values a new TWindowParams starts with.
    if (const TGLMesh *m = W.FractalMesh)
        MaterialFields(*m, p, Take);
    const TGLBaseFrame &frame = *view.FFrame;
    p.ViewPosition = frame.FPosition;
    p.ViewOrientation = frame.FOrientation;
    p.ViewScale = frame.UniformScale();
    return p;
}

// Does nothing without a mesh, so ApplyWindowParams can call it before the first build.
// RestoreLastSession also runs it alone after its rebuild, to put the material on the new mesh.
void ApplyFractalMaterial(TForm1 &W, const TWindowParams &P)
{
    TGLMesh *m = W.FractalMesh;
    if (!m)
        return;
    MaterialFields(*m, P, Give);
    // The fields are assigned directly on the mesh, so the viewer has to be told of the change
    // here.
    W.GLViewer1->ObjectChanged();
}

// Expects values ReadWindowParams has checked or WindowParams has collected; of the numbers, only
// the band boundaries are corrected here. The order matters within the colour bar and for the
// mirror, as noted there. A caller that wants the fractal on screen asks for the build afterwards,
// as RestoreLastSession does.
void ApplyWindowParams(TForm1 &W, const TWindowParams &P)
{
    // The model first; every control that edits it then shows it.
    W.Model.SetSettings(P.Fractal);
    W.ShowModel();
    SetLock(W.MandelMinSpin, W.MinLockBtn, P.MandelMinLock);
    SetLock(W.MandelMaxSpin, W.MaxLockBtn, P.MandelMaxLock);
    SetLock(W.BoxMinSpin, W.BoxMinLockBtn, P.BoxMinLock);
    SetLock(W.BoxMaxSpin, W.BoxMaxLockBtn, P.BoxMaxLock);

    // The colour count loads its table; the file's colours and boundaries go over it.
    if (QAbstractButton *b = W.ColorCountButtons->button(int(P.ColorCount)))
        b->setChecked(true);
    // Set on the bar directly too, so the count is right even when no button has this id or the
    // button was checked before.
    W.ColorBar->SetColorCount(P.ColorCount);
    TColorBands &bands = W.ColorBar->Bands();
    // Never more bands than the bar now has. If P holds fewer, the remaining ones stay as the
    // table just loaded set them.
    const int n = std::min(P.BandCount, bands.Count());
    std::int32_t previous = 0;
    for (int i = 0; i < n; ++i) {
        bands.Band(i).Color = P.BandColors[std::size_t(i)];
        // Boundaries may not fall from one band to the next: 10, 5, 20 become 10, 10, 20 (with
        // BarPositions at 20 or more). As previous itself never passes BarPositions, the lower
        // limit of the clamp stays at or below the upper one.
        previous = std::clamp(P.BandBottoms[std::size_t(i)], previous, BarPositions);
        bands.Band(i).Bottom = previous;
    }
    // The loop writes the bands' fields directly, so this follows once all boundaries are final.
    bands.UpdateDepths();
    // Must come before the hue offset is applied: the colours just set are the unshifted ones.
    // Saved afterwards, the shifted colours would become the base, and every save and restore
    // would move them further.
    W.SaveBaseColors();
    // Set without its event and followed by the handler called by hand, which therefore runs even
    // if the spin already showed this offset.
    W.HueSpin->SetValueNoEvent(P.HueOffset);
    W.HueSpinChange();
    W.ColorBar->update();
    W.UpdateBandDisplay();
    W.AutoColorChk->setChecked(P.AutoColor);

    if (QAbstractButton *b = W.ShadingButtons->button(int(P.Look.Shade)))
        b->setChecked(true);
    W.TwoSidedChk->setChecked(P.Look.TwoSided);
    W.FrontBackChk->setChecked(P.FrontBack);
    W.BackCullChk->setChecked(P.Look.CullBackFaces);
    // No event yet: the handler is called further down, when the mirror look is chosen and the
    // mesh has its sides and shading.
    W.ReflectiveChk->SetNoEventChecked(P.Look.Mirror);
    if (QAbstractButton *b = W.MirrorButtons->button(int(P.Look.MirrorLook)))
        b->setChecked(true);
    W.HighlightChk->setChecked(P.Look.Highlight);

    TGLViewer &view = *W.GLViewer1;
    view.SetScreenColor(P.Background);
    for (int i = 0; i < 8; ++i)
        LightFields(view.FLights->Sources(i), P.Lights[std::size_t(i)], Give);
    view.FAmbient = P.Ambient;
    ApplyFractalMaterial(W, P);
    {
        TGLBaseFrame &frame = *view.FFrame;
        frame.FPosition = P.ViewPosition;
        frame.FOrientation = P.ViewOrientation;
        frame.SetUniformScale(P.ViewScale);
    }
    // The sides, culling, shading and mirror as the controls now show them.
    if (W.FractalMesh) {
        // Set on the mesh outright because a check box that already had the wanted state emits no
        // toggled signal, and the mesh may differ from it.
        W.FractalMesh->SetTwoSided(P.Look.TwoSided);
        W.FractalMesh->SetFrontBackColors(P.FrontBack);
        W.ApplyShading();
        W.ReflectiveChkCheckClick();
    }
    // Culling belongs to the view, so it is set with or without a mesh.
    view.SetCullBackFaces(P.Look.CullBackFaces);
    view.Invalidate();
}

// Converts the struct alone and never looks at the window. The enum values index the name tables
// unchecked and BandCount bounds the band arrays, so all of them must be in range.
QJsonObject WindowParamsJson(const TWindowParams &P)
{
    QJsonObject root;
    WriteFractalSettings(P.Fractal, root);
    root.insert(QStringLiteral("locks"), QJsonObject{{"mandelbulbMin", P.MandelMinLock},
                                                     {"mandelbulbMax", P.MandelMaxLock},
                                                     {"mandelboxMin", P.BoxMinLock},
                                                     {"mandelboxMax", P.BoxMaxLock}});
    QJsonArray bands;
    for (int i = 0; i < P.BandCount; ++i)
        bands.append(QJsonObject{{"color", ColorJson(P.BandColors[std::size_t(i)])},
                                 {"bottom", P.BandBottoms[std::size_t(i)]}});
    root.insert(QStringLiteral("colorBar"), QJsonObject{{"count", ColorCountNames[P.ColorCount]},
                                                        {"bands", bands},
                                                        {"hueOffset", double(P.HueOffset)},
                                                        {"autoColor", P.AutoColor}});
    root.insert(QStringLiteral("display"), QJsonObject{{"shading", ShadeNames[P.Look.Shade]},
                                                       {"twoSided", P.Look.TwoSided},
                                                       {"frontBackColors", P.FrontBack},
                                                       {"cullBackFaces", P.Look.CullBackFaces},
                                                       {"mirror", P.Look.Mirror},
                                                       {"mirrorLook", MirrorNames[P.Look.MirrorLook]},
                                                       {"highlight", P.Look.Highlight},
                                                       {"background", ColorJson(P.Background)}});
    QJsonArray lights;
    for (const TWindowParams::TLight &l : P.Lights)
        lights.append(QJsonObject{{"enabled", l.Enabled},
                                  {"type", LightTypeNames[l.Type]},
                                  {"ambient", Vec4(l.Ambient)},
                                  {"diffuse", Vec4(l.Diffuse)},
                                  {"specular", Vec4(l.Specular)},
                                  {"position", Vec4(l.Position)},
                                  {"direction", Vec4(l.Direction)},
                                  {"spotDirection", FloatsJson(&l.SpotDirection.X, 3)},
                                  {"spotCutoff", double(l.SpotCutoff)},
                                  {"attenuation", FloatsJson(l.Attenuation, 3)}});
    root.insert(QStringLiteral("lighting"), QJsonObject{{"ambient", Vec4(P.Ambient)}, {"lights", lights}});
    // QJsonValue has no constructor for unsigned integers, so the blend factors go in as doubles,
    // which hold any 32-bit number exactly; ReadBlend takes them back as integers.
    root.insert(QStringLiteral("material"), QJsonObject{{"emission", Vec4(P.Emission)},
                                                        {"specular", Vec4(P.Specular)},
                                                        {"shininess", double(P.Shininess)},
                                                        {"transparent", P.Transparent},
                                                        {"transparency", P.Transparency},
                                                        {"userBlend", P.UserBlend},
                                                        {"depthCheck", P.DepthCheck},
                                                        {"blendBackground", P.BlendBackground},
                                                        {"blendSource", double(P.BlendSource)},
                                                        {"blendDest", double(P.BlendDest)}});
    const TQuaternion &q = P.ViewOrientation;
    // The quaternion is written as X, Y, Z, W, the order in which ReadWindowParams takes it apart.
    root.insert(QStringLiteral("view"), QJsonObject{{"position", VectorJson(P.ViewPosition)},
                                                    {"orientation", QJsonArray{q.X, q.Y, q.Z, q.W}},
                                                    {"scale", P.ViewScale}});
    return root;
}

// Reads into a copy and assigns P on the last line, so an exception from any section leaves P
// exactly as it was. The copy starts from P, which therefore supplies the defaults:
// RestoreLastSession passes the parameters of the program's start.
void ReadWindowParams(const QJsonObject &Root, TWindowParams &P)
{
    TWindowParams r = P;
    ReadFractalSettings(Root, r.Fractal);
    const QString locks = QStringLiteral("locks");
    const QJsonObject lk = ReadSection(Root, {}, locks);
    ReadBool(lk, locks, "mandelbulbMin", r.MandelMinLock);
    ReadBool(lk, locks, "mandelbulbMax", r.MandelMaxLock);
    ReadBool(lk, locks, "mandelboxMin", r.BoxMinLock);
    ReadBool(lk, locks, "mandelboxMax", r.BoxMaxLock);

    const QString bar = QStringLiteral("colorBar");
    const QJsonObject cb = ReadSection(Root, {}, bar);
    int count = r.ColorCount;
    ReadChoice(cb, bar, "count", {"12", "20", "24", "30", "32"}, count);
    // Has to be settled before the bands are read, because BandCount limits that loop. With the
    // count unchanged, the bands P came with are the ones the file's entries go over.
    if (count != r.ColorCount) {
        // Another count: its own table, spread evenly, unless the file gives bands.
        TColorBands table;
        table.SetColorCount(TColorCount(count));
        r.BandCount = table.Count();
        for (int i = 0; i < r.BandCount; ++i) {
            r.BandColors[std::size_t(i)] = table.Band(i).Color;
            r.BandBottoms[std::size_t(i)] = table.Band(i).Bottom;
        }
    }
    r.ColorCount = TColorCount(count);
    const QJsonArray bands = ReadArray(cb, bar, "bands");
    if (bands.size() > MaxColorBands)
        throw EParamsError("colorBar.bands: more than " + std::to_string(MaxColorBands) + " bands");
    // Entries from index BandCount on are passed over without being read or checked. A shorter
    // list changes only the first bands: two entries replace bands 0 and 1 and leave the rest.
    for (qsizetype i = 0; i < bands.size() && i < r.BandCount; ++i) {
        const QString where = bar + QStringLiteral(".bands[%1]").arg(i);
        if (!bands.at(i).isObject())
            throw EParamsError(where.toStdString() + ": not an object");
        const QJsonObject b = bands.at(i).toObject();
        ReadColor(b, where, "color", r.BandColors[std::size_t(i)]);
        // Only the range of each boundary is checked; ApplyWindowParams sees to their rising
        // order.
        ReadInt(b, where, "bottom", 0, BarPositions, r.BandBottoms[std::size_t(i)]);
    }
    ReadInt(cb, bar, "hueOffset", INT32_MIN, INT32_MAX, r.HueOffset);
    ReadBool(cb, bar, "autoColor", r.AutoColor);

    const QString display = QStringLiteral("display");
    const QJsonObject d = ReadSection(Root, {}, display);
    // ReadChoice works on an int, so the enums go through locals and are cast back. The order of
    // the words below decides which enum value results.
    int shade = r.Look.Shade, mirror = r.Look.MirrorLook;
    ReadChoice(d, display, "shading", {"wire", "flat", "smooth"}, shade);
    ReadChoice(d, display, "mirrorLook", {"dark", "medium", "light"}, mirror);
    r.Look.Shade = TShadeMode(shade);
    r.Look.MirrorLook = TMirrorLook(mirror);
    ReadBool(d, display, "twoSided", r.Look.TwoSided);
    ReadBool(d, display, "frontBackColors", r.FrontBack);
    ReadBool(d, display, "cullBackFaces", r.Look.CullBackFaces);
    ReadBool(d, display, "mirror", r.Look.Mirror);
    ReadBool(d, display, "highlight", r.Look.Highlight);
    ReadColor(d, display, "background", r.Background);

    const QString lighting = QStringLiteral("lighting");
    const QJsonObject lg = ReadSection(Root, {}, lighting);
    ReadVec4(lg, lighting, "ambient", 0, 1, r.Ambient);
    const QJsonArray lights = ReadArray(lg, lighting, "lights");
    // Checked before the loop, as i indexes the eight lights directly. A shorter list leaves the
    // others alone: with two lights in the file, lights 2 to 7 keep the settings from P.
    if (lights.size() > 8)
        throw EParamsError("lighting.lights: more than 8 lights");
    for (qsizetype i = 0; i < lights.size(); ++i) {
        const QString where = lighting + QStringLiteral(".lights[%1]").arg(i);
        if (!lights.at(i).isObject())
            throw EParamsError(where.toStdString() + ": not an object");
        const QJsonObject o = lights.at(i).toObject();
        TWindowParams::TLight &l = r.Lights[std::size_t(i)];
        ReadBool(o, where, "enabled", l.Enabled);
        int type = l.Type;
        ReadChoice(o, where, "type", {"point", "spot", "directional"}, type);
        l.Type = TLightType(type);
        ReadVec4(o, where, "ambient", 0, 1, l.Ambient);
        ReadVec4(o, where, "diffuse", 0, 1, l.Diffuse);
        ReadVec4(o, where, "specular", 0, 1, l.Specular);
        ReadVec4(o, where, "position", -MaxParamsReal, MaxParamsReal, l.Position);
        ReadVec4(o, where, "direction", -MaxParamsReal, MaxParamsReal, l.Direction);
        // Filled through the address of X with a length of 3, so the type must keep its three
        // components next to each other; WindowParamsJson relies on the same layout.
        ReadFloats(o, where, "spotDirection", -MaxParamsReal, MaxParamsReal, &l.SpotDirection.X, 3);
        // Goes through a double for ReadReal. Widening a float is exact, so a cutoff that is not
        // changed comes back as the same float.
        double cutoff = l.SpotCutoff;
        ReadReal(o, where, "spotCutoff", 0, 180, cutoff);
        l.SpotCutoff = float(cutoff);
        ReadFloats(o, where, "attenuation", 0, MaxParamsReal, l.Attenuation, 3);
    }

    const QString material = QStringLiteral("material");
    const QJsonObject m = ReadSection(Root, {}, material);
    ReadVec4(m, material, "emission", 0, 1, r.Emission);
    ReadVec4(m, material, "specular", 0, 1, r.Specular);
    double shininess = r.Shininess;
    // 0 to 128 is the range OpenGL accepts for GL_SHININESS.
    ReadReal(m, material, "shininess", 0, 128, shininess);
    r.Shininess = float(shininess);
    ReadBool(m, material, "transparent", r.Transparent);
    ReadReal(m, material, "transparency", 0, 100, r.Transparency);
    ReadBool(m, material, "userBlend", r.UserBlend);
    ReadBool(m, material, "depthCheck", r.DepthCheck);
    ReadBool(m, material, "blendBackground", r.BlendBackground);
    // Both factors are checked even when userBlend is off, so one that is not offered refuses the
    // whole document either way.
    ReadBlend(m, material, "blendSource", SourceBlendChoices, r.BlendSource);
    ReadBlend(m, material, "blendDest", DestBlendChoices, r.BlendDest);

    const QString viewKey = QStringLiteral("view");
    const QJsonObject v = ReadSection(Root, {}, viewKey);
    ReadVector(v, viewKey, "position", r.ViewPosition);
    double q[4] = {r.ViewOrientation.X, r.ViewOrientation.Y, r.ViewOrientation.Z, r.ViewOrientation.W};
    ReadDoubles(v, viewKey, "orientation", -1, 1, q, 4);
    // The four numbers need not have length 1, as after rounding or editing by hand: 0.5, 0.5, 0,
    // 0 has length 0.7071 and becomes 0.7071, 0.7071, 0, 0.
    const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // A length near 0 gives no direction to scale up, and exactly 0 would divide by zero.
    if (len < 1e-6)
        throw EParamsError("view.orientation: not a rotation (a quaternion of length 0)");
    r.ViewOrientation = {q[0] / len, q[1] / len, q[2] / len, q[3] / len};
    // The lower limit keeps the scale above 0, where the whole scene would shrink to a point.
    ReadReal(v, viewKey, "scale", 1e-9, 1e9, r.ViewScale);
    P = r;
}
