// One parameter followed from a control of the window to the field: the control writes
// the window's model, the model's request holds the value, and the window's mesh is the
// mesh that request builds without the window, and the mesh kestrune-mesh writes for
// the same values. The pages that show one formula show one state of it.
#include "FormulaPage.h"
#include "FormulaTable.h"
#include "KestruneMain.h"
#include "ProcessKit.h"
#include "Realspin.h"
#include "RequestBuild.h"
#include "TestKit.h"
#include "WindowTestKit.h"
#include "intspin.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>

namespace {
class ModelWalkTest : public TWindowTest {
  protected:
    // Replaces the text of Edit with Text, typed key by key.
    static void Type(QLineEdit *Edit, const QString &Text)
    {
        Edit->setFocus();
        Edit->selectAll();
        QTest::keyClicks(Edit, Text);
    }
    void Choose(const std::string &Name)
    {
        const auto &table = FormulaTable();
        const auto at = std::find(table.begin(), table.end(), FindFormula(Name));
        ASSERT_NE(at, table.end());
        Window->FormulaPage1->List->setCurrentRow(int(at - table.begin()));
        ASSERT_EQ(Window->FormulaPage1->Chosen().Name, Name);
    }
};

std::unique_ptr<TGLMesh> Built(const TBuildRequest &R)
{
    auto mesh = std::make_unique<TGLMesh>();
    BuildRequested(R, *mesh);
    return mesh;
}

// A's triangles are B's, every vertex bit for bit.
::testing::AssertionResult SameMesh(const TGLMesh &A, const TGLMesh &B)
{
    if (A.TriangleCount() != B.TriangleCount() || A.FVertices->Count() != B.FVertices->Count())
        return ::testing::AssertionFailure()
               << A.TriangleCount() << " triangles against " << B.TriangleCount();
    if (std::memcmp(A.FVertices->Data(), B.FVertices->Data(),
                    sizeof(T3DVector) * std::size_t(A.FVertices->Count())) != 0)
        return ::testing::AssertionFailure() << "the vertices differ";
    return ::testing::AssertionSuccess();
}

// kestrune-mesh run with Args and its binary STL read back, its triangles as written
// (the corners as the file's 32-bit numbers); null when it failed.
std::unique_ptr<TGLMesh> MesherStl(QStringList Args)
{
    const std::string file = testkit::TempDir() + "/walk.stl";
    Args << QStringLiteral("--output") << QString::fromStdString(file);
    const testkit::TRun run = testkit::RunProgram(QStringLiteral(KESTRUNE_MESH), Args);
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint32_t n = 0;
    if (run.Code != 0 || bytes.size() < 84)
        return nullptr;
    std::memcpy(&n, bytes.data() + 80, 4);
    if (bytes.size() != 84 + 50 * std::size_t(n))
        return nullptr;
    std::vector<T3DVector> corners;
    for (std::size_t t = 0; t < n; ++t)
        for (std::size_t c = 0; c < 3; ++c) {
            float v[3];
            std::memcpy(v, bytes.data() + 84 + 50 * t + 12 + 12 * c, sizeof v);
            corners.push_back({v[0], v[1], v[2]});
        }
    auto mesh = std::make_unique<TGLMesh>();
    mesh->AppendTriangles(corners.data(), int(n), 255, false);
    return mesh;
}

// The triangles of File are those of Mesh, in order, each corner as the 32-bit number
// nearest to Mesh's.
::testing::AssertionResult SameAsWritten(const TGLMesh *File, const TGLMesh &Mesh)
{
    if (!File)
        return ::testing::AssertionFailure() << "no file";
    if (File->TriangleCount() != Mesh.TriangleCount())
        return ::testing::AssertionFailure()
               << File->TriangleCount() << " triangles against " << Mesh.TriangleCount();
    for (int t = 0; t < Mesh.TriangleCount(); ++t) {
        T3DTriangle a, b;
        File->GetTriangle(t, a);
        Mesh.GetTriangle(t, b);
        for (int c = 0; c < 3; ++c)
            if (a[c].X != double(float(b[c].X)) || a[c].Y != double(float(b[c].Y)) ||
                a[c].Z != double(float(b[c].Z)))
                return ::testing::AssertionFailure() << "triangle " << t << " differs";
    }
    return ::testing::AssertionSuccess();
}

// Number Index of R's formula as the field gets it.
double FieldNumber(const TBuildRequest &R, const char *Param, int Component = 0)
{
    const int at = ParamOffset(RequestFormula(R), Param);
    EXPECT_GE(at, 0) << Param;
    return RequestValues(R).Numbers[std::size_t(at + Component)];
}

QString Exact(double V)
{
    return QString::number(V, 'g', 17);
}
} // namespace

TEST_F(ModelWalkTest, TheMandelbulbsPowerGoesFromItsSpinThroughTheRequestAlone)
{
    Type(Window->DegreeSpin, QStringLiteral("5"));
    const TBuildRequest r = Window->Model.Request("mandelbulb");
    EXPECT_EQ(FieldNumber(r, "power"), 5);
    // The rest as the page shows it: the start values.
    EXPECT_EQ(FieldNumber(r, "iterations"), 2);
    EXPECT_EQ(r.Grid, 26);
    EXPECT_EQ(r.Max, (T3DVector{1.2, 1.2, 1.2}));

    Generate(Window->GenMandelBtn);
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    const auto fromRequest = Built(r);
    ASSERT_GT(fromRequest->TriangleCount(), 100);
    EXPECT_TRUE(SameMesh(*Window->FractalMesh, *fromRequest));
    EXPECT_TRUE(SameAsWritten(MesherStl({"mandelbulb", "--power", "5"}).get(), *fromRequest));
    EXPECT_FALSE(SameAsWritten(MesherStl({"mandelbulb"}).get(), *fromRequest))
        << "the power did not reach the field";
}

TEST_F(ModelWalkTest, AFormulaPageValueGoesFromItsSpinThroughTheRequestAlone)
{
    TFormulaPage &page = *Window->FormulaPage1;
    Window->PageControl1->setCurrentWidget(&page);
    Choose("juliabulb");
    const TFormula &f = JuliabulbFormula();
    const int c = ParamOffset(f, "julia-c");
    ASSERT_GE(c, 0);
    Type(page.ValueSpins[std::size_t(c) + 1], QStringLiteral("0.25"));
    Type(page.GridSpin, QStringLiteral("30"));
    const TBuildRequest r = Window->Model.Request("juliabulb");
    const T3DVector juliaC{FieldNumber(r, "julia-c"), FieldNumber(r, "julia-c", 1),
                           FieldNumber(r, "julia-c", 2)};
    const std::vector<double> start = StartValues(f).Numbers;
    EXPECT_EQ(juliaC, (T3DVector{start[std::size_t(c)], 0.25, start[std::size_t(c) + 2]}));
    EXPECT_EQ(r.Grid, 30);

    Generate(page.GenerateBtn);
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->Model.Built, "juliabulb");
    EXPECT_EQ(Window->SuggestedName(QStringLiteral("ply")), QStringLiteral("juliabulb.ply"));
    const auto fromRequest = Built(r);
    ASSERT_GT(fromRequest->TriangleCount(), 100);
    EXPECT_TRUE(SameMesh(*Window->FractalMesh, *fromRequest));
    const QString cli = Exact(juliaC.X) + "," + Exact(juliaC.Y) + "," + Exact(juliaC.Z);
    EXPECT_TRUE(
        SameAsWritten(MesherStl({"juliabulb", "--julia-c", cli, "--grid", "30"}).get(), *fromRequest));
    EXPECT_FALSE(SameAsWritten(MesherStl({"juliabulb", "--grid", "30"}).get(), *fromRequest))
        << "the constant did not reach the field";

    // F5 on another page builds the formula built last, not the one the list turned to.
    Choose("menger");
    Window->PageControl1->setCurrentIndex(2);
    Window->Generate1->trigger();
    WaitIdle();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->Model.Built, "juliabulb");
    EXPECT_TRUE(SameMesh(*Window->FractalMesh, *fromRequest));
}

// The Mandelbulb's page and the Formulas page edit one Mandelbulb; a formula chosen
// again comes back as it was left.
TEST_F(ModelWalkTest, ThePagesOfOneFormulaShowOneState)
{
    TFormulaPage &page = *Window->FormulaPage1;
    ASSERT_EQ(page.Chosen().Name, "mandelbulb");
    const auto power = [&] { return dynamic_cast<TIntegerSpin *>(page.ValueSpins[0])->Value(); };
    Type(Window->DegreeSpin, QStringLiteral("7"));
    EXPECT_EQ(power(), 7);
    Window->PageControl1->setCurrentWidget(&page);
    Type(page.ValueSpins[0], QStringLiteral("3"));
    EXPECT_EQ(Window->DegreeSpin->Value(), 3);
    EXPECT_EQ(FieldNumber(Window->Model.Request("mandelbulb"), "power"), 3);

    Choose("menger");
    Type(page.GridSpin, QStringLiteral("33"));
    Choose("mandelbulb");
    EXPECT_EQ(power(), 3);
    Choose("menger");
    EXPECT_EQ(page.GridSpin->Value(), 33);
    // The Mandelbulb's page kept its value while the Formulas page showed another.
    EXPECT_EQ(Window->DegreeSpin->Value(), 3);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// The Mandelbrot page's Degree spin takes any number; Generate refuses one outside the
// table's range as the command line does, names it, and the surface shown stays.
TEST_F(ModelWalkTest, AValueOutsideTheTablesRangeIsRefusedAtGenerate)
{
    Generate(Window->GenMandelBtn);
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    const TShown before = Shown();
    Type(Window->DegreeSpin, QStringLiteral("100"));
    QTest::mouseClick(Window->GenMandelBtn, Qt::LeftButton);
    EXPECT_FALSE(Window->Building());
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains(QStringLiteral("power")) && Errors[0].contains(QStringLiteral("64")) &&
                Errors[0].contains(QStringLiteral("nothing was built")))
        << Errors[0].toStdString();
    EXPECT_TRUE(Shown() == before);
    // A degree within the range builds again.
    Errors.clear();
    Type(Window->DegreeSpin, QStringLiteral("5"));
    Generate(Window->GenMandelBtn);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->FractalMesh->TriangleCount(),
              Built(Window->Model.Request("mandelbulb"))->TriangleCount());
}
