/*
 * Draws text as extruded solid letters from OpenGL display lists. The font builds one list for
 * each of the 256 byte values, holding the glyph's front, back and side walls and a step to the
 * next letter, and notes its metrics in em units. A string splits its text into lines, measures
 * them with those metrics in Layout and calls the lists line by line in Render. Building needs a
 * current context and a GUI application, so it waits until Layout finds the font not loaded.
 */
#include "GLFonts.h"

#include "GLU.h"
#include "OpenGL15.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <cmath>
#include <deque>

namespace {
// Glyphs are taken from the font at this pixel size and scaled down to em units.
constexpr double GlyphPixels = 256.0;

// Tessellator callbacks: they issue the filled glyph face into the list being built.
struct TTessState {
    // A deque because push_back leaves its elements where they are. The tessellator keeps pointers
    // to earlier points until the polygon ends, and a growing vector would invalidate them.
    std::deque<std::array<GLdouble, 3>> Extra; // points the tessellator makes at crossings
};
void APIENTRY TessBegin(GLenum Mode, void *)
{
    GL::glBegin(Mode);
}
void APIENTRY TessVertex(void *V, void *)
{
    GL::glVertex3dv(static_cast<const GLdouble *>(V));
}
void APIENTRY TessEnd(void *)
{
    GL::glEnd();
}
// The address put into Out comes back later as V in TessVertex, so the new point must outlive the
// call. The weights and neighbouring vertices are not needed, as a vertex carries nothing but its
// position.
void APIENTRY TessCombine(const GLdouble Coords[3], void *[4], const GLfloat[4], void **Out, void *Data)
{
    auto *s = static_cast<TTessState *>(Data);
    s->Extra.push_back({Coords[0], Coords[1], Coords[2]});
    *Out = s->Extra.back().data();
}
void APIENTRY TessError(GLenum, void *) {}
// Edge flags make the tessellator emit plain triangles only.
void APIENTRY TessEdgeFlag(GLboolean) {}

using TContour = std::vector<std::array<GLdouble, 3>>;

// Z is written into Contours itself, whose points are handed over by address; they must not move
// before gluTessEndPolygon. NormalZ of 1 or -1 also sets the winding, so the back face is
// counterclockwise when seen from behind.
void FillFace(GLU::GLUtesselator *Tess, std::vector<TContour> &Contours, double Z, double NormalZ)
{
    for (TContour &c : Contours)
        for (auto &p : c)
            p[2] = Z;
    TTessState state;
    GL::glNormal3d(0, 0, NormalZ);
    GLU::gluTessNormal(Tess, 0, 0, NormalZ);
    GLU::gluTessBeginPolygon(Tess, &state);
    for (TContour &c : Contours) {
        GLU::gluTessBeginContour(Tess);
        for (auto &p : c)
            GLU::gluTessVertex(Tess, p.data(), p.data());
        GLU::gluTessEndContour(Tess);
    }
    GLU::gluTessEndPolygon(Tess);
}

// Side walls of the extrusion, each facing away from the solid.
void Walls(const std::vector<TContour> &Contours, double Depth, double Outward)
{
    GL::glBegin(GL_QUADS);
    for (const TContour &c : Contours) {
        const std::size_t n = c.size();
        for (std::size_t i = 0; i < n; ++i) {
            const auto &a = c[i], &b = c[(i + 1) % n];
            const double dx = b[0] - a[0], dy = b[1] - a[1];
            const double len = std::hypot(dx, dy);
            // Two equal points have no direction, and the normal would divide by zero.
            if (len == 0)
                continue;
            // (dy, -dx) is the right-hand side of the edge; Outward says which side is out.
            const double nx = Outward * dy / len, ny = -Outward * dx / len;
            GL::glNormal3d(nx, ny, 0);
            // The two orders keep each quad counterclockwise seen from outside. For the edge (0,0)
            // to (1,0) with Outward 1 the normal is (0,-1,0), and the first order winds around it.
            if (Outward > 0) {
                GL::glVertex3d(a[0], a[1], 0);
                GL::glVertex3d(a[0], a[1], -Depth);
                GL::glVertex3d(b[0], b[1], -Depth);
                GL::glVertex3d(b[0], b[1], 0);
            } else {
                GL::glVertex3d(a[0], a[1], 0);
                GL::glVertex3d(b[0], b[1], 0);
                GL::glVertex3d(b[0], b[1], -Depth);
                GL::glVertex3d(a[0], a[1], -Depth);
            }
        }
    }
    GL::glEnd();
}

// Shoelace sum, positive for a counterclockwise contour with y upwards: the unit square from (0,0)
// over (1,0) and (1,1) gives 2 / 2 = 1.
double SignedArea(const TContour &C)
{
    double a = 0;
    for (std::size_t i = 0, n = C.size(); i < n; ++i) {
        const auto &p = C[i], &q = C[(i + 1) % n];
        a += p[0] * q[1] - q[0] * p[1];
    }
    return a / 2;
}
} // namespace

TGL3DFont::TGL3DFont() = default;

TGL3DFont::~TGL3DFont()
{
    if (FLoaded && FListBase)
        GL::glDeleteLists(FListBase, 256);
}

// Drops the names without deleting them, so that a later build or the destructor does not delete
// lists by numbers that no longer belong to this font. The next Layout builds new ones.
void TGL3DFont::ForgetGLNames()
{
    FLoaded = false;
    FListBase = 0;
}

void TGL3DFont::Assign(const TGL3DFont &Source)
{
    FFaceName = Source.FFaceName;
    FHeight = Source.FHeight;
    FBold = Source.FBold;
    FItalic = Source.FItalic;
    FColor = Source.FColor;
    FExtrusion = Source.FExtrusion;
    // The lists themselves are not shared. FListBase stays as it is, so that BuildLists can delete
    // the old lists before making new ones.
    FLoaded = false;
}

// An early return does not set FLoaded, so a font not yet loaded stays that way: Render draws no
// text and the next Layout tries again.
void TGL3DFont::BuildLists()
{
    // Glyph outlines need the GUI's font engine and the lists need a context.
    if (!GL::HasCurrentContext() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    GLU::GLUtesselator *tess = GLU::gluNewTess();
    if (!tess)
        return;
    if (FListBase)
        GL::glDeleteLists(FListBase, 256);
    FListBase = GL::glGenLists(256);
    if (FListBase == 0) {
        GLU::gluDeleteTess(tess);
        return;
    }
    GLU::gluTessCallback(tess, GLU::TESS_BEGIN_DATA, reinterpret_cast<GLU::TessCallback>(&TessBegin));
    GLU::gluTessCallback(tess, GLU::TESS_VERTEX_DATA, reinterpret_cast<GLU::TessCallback>(&TessVertex));
    GLU::gluTessCallback(tess, GLU::TESS_END_DATA, reinterpret_cast<GLU::TessCallback>(&TessEnd));
    GLU::gluTessCallback(tess, GLU::TESS_COMBINE_DATA, reinterpret_cast<GLU::TessCallback>(&TessCombine));
    GLU::gluTessCallback(tess, GLU::TESS_ERROR_DATA, reinterpret_cast<GLU::TessCallback>(&TessError));
    GLU::gluTessCallback(tess, GLU::TESS_EDGE_FLAG, reinterpret_cast<GLU::TessCallback>(&TessEdgeFlag));
    // Overlapping contours that turn the same way merge into one area, while an opposite one cuts
    // a hole, as in an "o".
    GLU::gluTessProperty(tess, GLU::TESS_WINDING_RULE, GLU::TESS_WINDING_NONZERO);

    QFont font(QString::fromStdString(FFaceName));
    font.setPixelSize(int(GlyphPixels));
    font.setBold(FBold);
    font.setItalic(FItalic);
    font.setStyleStrategy(QFont::ForceOutline);
    const QFontMetricsF metrics(font);
    const double k = 1.0 / GlyphPixels;
    for (int code = 0; code < 256; ++code) {
        const QString text{QChar(char16_t(code))};
        QPainterPath path;
        // Control codes get no outline and, below 32, no advance either. Their lists still exist,
        // so any byte of a text can be called.
        if (code >= 32 && code != 127)
            path.addText(0, 0, font, text);
        std::vector<TContour> contours;
        for (const QPolygonF &poly : path.toSubpathPolygons()) {
            TContour c;
            for (const QPointF &p : poly) {
                // Qt's y runs downwards, hence the sign: a point 128 pixels above the baseline has
                // y = -128 and becomes 0.5 em.
                const std::array<GLdouble, 3> v{p.x() * k, -p.y() * k, 0};
                if (c.empty() || c.back()[0] != v[0] || c.back()[1] != v[1])
                    c.push_back(v);
            }
            // A closed outline repeats its first point at the end; Walls and SignedArea close the
            // ring themselves.
            if (c.size() > 1 && c.front()[0] == c.back()[0] && c.front()[1] == c.back()[1])
                c.pop_back();
            if (c.size() >= 3)
                contours.push_back(std::move(c));
        }
        // The contour with the largest area is an outer one: its turning direction
        // says on which side of every edge the solid lies.
        double outward = 1, largest = 0;
        for (const TContour &c : contours) {
            const double a = SignedArea(c);
            if (std::fabs(a) > largest) {
                largest = std::fabs(a);
                outward = a > 0 ? 1 : -1;
            }
        }
        const QRectF box = path.boundingRect();
        const double advance = code >= 32 ? metrics.horizontalAdvance(text) * k : 0;
        TGlyphMetrics &m = FGlyphMetrics[std::size_t(code)];
        m.BlackBoxX = float(box.width() * k);
        m.BlackBoxY = float(box.height() * k);
        m.OriginX = float(box.left() * k);
        // The top of the box is negative above the baseline, so this is the height of the glyph's
        // top over it.
        m.OriginY = float(-box.top() * k);
        // The same advance as the list's translation below, so TextWidth agrees with what is
        // drawn.
        m.CellIncX = float(advance);
        m.CellIncY = 0;

        GL::glNewList(FListBase + GLuint(code), GL_COMPILE);
        if (!contours.empty()) {
            FillFace(tess, contours, 0, 1);
            FillFace(tess, contours, -FExtrusion, -1);
            for (TContour &c : contours)
                for (auto &p : c)
                    p[2] = 0;
            Walls(contours, FExtrusion, outward);
        }
        // Stays in the matrix after the list has run and so places the next letter; Render
        // restores the matrix after each line.
        GL::glTranslated(advance, 0, 0);
        GL::glEndList();
    }
    GLU::gluDeleteTess(tess);
    FLoaded = true;
    if (FOnChange)
        FOnChange(this);
}

// ---------------------------------------------------------------- TGL3DString

TGL3DString::TGL3DString() = default;

double TGL3DString::TextWidth(const std::string &S) const
{
    double w = 0;
    // Unsigned, because bytes above 127 would otherwise give a negative index.
    for (unsigned char c : S)
        w += FFont.FGlyphMetrics[c].CellIncX;
    return w;
}

void TGL3DString::SetText(const std::string &S)
{
    if (S != FText) {
        FText = S;
        Changed();
    }
}

void TGL3DString::SetMultiLine(bool B)
{
    if (B != FMultiLine) {
        FMultiLine = B;
        Changed();
    }
}

void TGL3DString::SetLineSpacing(double S)
{
    if (S != FLineSpacing) {
        FLineSpacing = S;
        Changed();
    }
}

// "\r\n" counts as one break, and a break at the end gives a last empty line, so there is at least
// one line even for an empty text. With FMultiLine off, breaks stay in the text, where their lists
// draw nothing and take no width.
std::vector<std::string> TGL3DString::Lines() const
{
    if (!FMultiLine)
        return {FText};
    std::vector<std::string> lines;
    std::string cur;
    for (std::size_t i = 0; i < FText.size(); ++i) {
        const char c = FText[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < FText.size() && FText[i + 1] == '\n')
                ++i;
        } else
            cur += c;
    }
    lines.push_back(cur);
    return lines;
}

void TGL3DString::Layout()
{
    FOrigin = {0, 0, 0};
    if (!FFont.FLoaded)
        FFont.BuildLists();
    // The height of a capital A stands for the line height, so letters reaching below the baseline
    // do not count. The metrics are only filled by BuildLists, which therefore runs first.
    FLineHeight = FFont.FGlyphMetrics['A'].BlackBoxY;
    const std::vector<std::string> lines = Lines();
    const int n = int(lines.size());
    double width = 0, height = FLineHeight;
    if (FMultiLine) {
        for (const std::string &l : lines)
            width = std::max(width, TextWidth(l));
        // Spacing lies between lines only: three lines of 0.7 with spacing 0.3 give 2.1 + 0.6 =
        // 2.7.
        height = FLineHeight * n + (n - 1) * FLineSpacing;
    } else
        width = TextWidth(FText);
    FExtent = {width, height, -FFont.FExtrusion};
    FBlockSize = VectorSubtract(FExtent, FOrigin);
}

// Relies on the sizes from the last Layout. The block is centred vertically on 0: for a height of
// 2.7 with lines of 0.7 and spacing 0.3, the baselines lie at 0.65, -0.35 and -1.35. Alignment 0
// starts a line at x = 0, 1 ends it there, and other values centre it.
T3DVector TGL3DString::LineOffset(int K) const
{
    const std::vector<std::string> lines = Lines();
    const double w = K < int(lines.size()) ? TextWidth(lines[std::size_t(K)]) : 0;
    const double y = FBlockSize.Y / 2 - FLineHeight - (FLineHeight + FLineSpacing) * K;
    const double x = FAlignment == 0 ? 0 : FAlignment == 1 ? -w : -w / 2;
    return {x, y, 0};
}

void TGL3DString::ForgetGLNames()
{
    TGLRenderer::ForgetGLNames();
    FFont.ForgetGLNames();
}

void TGL3DString::Render()
{
    TAttribGuard saved;
    TGLRenderer::Render();
    if (FText.empty())
        return;
    Layout();
    if (!FFont.FLoaded)
        return;
    // Saves the list base that the loop changes.
    GL::glPushAttrib(GL_LIST_BIT);
    float r, g, b;
    ColorToGL(FFont.FColor, r, g, b);
    GL::glColor4f(r, g, b, GLfloat(Alpha()));
    if (FShadeMode == smWire)
        GL::glPolygonMode(GL_FRONT, GL_LINE);
    const std::vector<std::string> lines = Lines();
    for (int k = 0; k < int(lines.size()); ++k) {
        const T3DVector at = LineOffset(k);
        GL::glPushMatrix();
        GL::glTranslated(at.X, at.Y, 0);
        GL::glListBase(FFont.FListBase);
        // Each byte is added to the list base and picks one glyph, so a character encoded in
        // several bytes draws several glyphs.
        GL::glCallLists(GLsizei(lines[std::size_t(k)].size()), GL_UNSIGNED_BYTE,
                        lines[std::size_t(k)].data());
        GL::glPopMatrix();
    }
    GL::glPopAttrib();
}

void TGL3DString::Assign(const TGLObject &Source)
{
    TGLRenderer::Assign(Source);
    // An object of another kind passes on only what the base class copies.
    if (const auto *s = dynamic_cast<const TGL3DString *>(&Source)) {
        FFont.Assign(s->FFont);
        FAlignment = s->FAlignment;
        SetMultiLine(s->FMultiLine);
        SetLineSpacing(s->FLineSpacing);
        SetText(s->FText);
    }
}

void TGL3DString::Clear()
{
    TGLRenderer::Clear();
    SetText("");
}

TGL3DString *TGLStringList3D::AddString()
{
    auto *s = new TGL3DString();
    // The callback holds the list's address, so the list must stay in place for as long as its
    // strings can report changes.
    s->FOnChange = [this](TGLObject *) { Changed(); };
    s->SetName("String3D-" + std::to_string(Count() + 1));
    Add(s);
    s->ResetTransform();
    s->ResetMaterial();
    return s;
}

void TGLStringList3D::Assign(const TGLObjectList &Source)
{
    if (!dynamic_cast<const TGLStringList3D *>(&Source)) {
        TGLObjectList::Assign(Source);
        return;
    }
    // Source must be another list, since this one is emptied before the copying starts. AddString
    // hooks up each new string first, so the changes made by its Assign reach this list.
    Clear();
    for (int i = 0; i < Source.Count(); ++i)
        AddString()->Assign(*Source.Item(i));
}
