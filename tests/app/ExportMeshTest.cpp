// File > Export Mesh in the real window: the dialog's chosen filter decides a missing
// extension, every format is read back by assimp with the triangles the status line
// gives, and a failed export shows the error box and leaves the window as it was.
#include "KestruneMain.h"
#include "PrintSizeRow.h"
#include "ProcessKit.h"
#include "Realspin.h"
#include "StreamIO.h"
#include "ViewTestKit.h"
#include "WindowTestKit.h"
#include "intspin.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <cfenv>
#include <gtest/gtest.h>

namespace {
class ExportMeshTest : public TWindowTest {
  protected:
    void GenerateBox() { Generate(Window->GenBoxBtn); }
    // The triangles and the ones left out as the status line gives them, after the
    // file's name and format.
    std::pair<long long, long long> StatusCounts(const QString &Name = {}, const QString &Format = {}) const
    {
        const QString s = Window->StatusDis->text();
        const QRegularExpressionMatch m =
            QRegularExpression(
                QStringLiteral("^Exported ([0-9,]+) triangles to (.+) \\(([^)]+)\\)(, left out ([0-9,]+))?$"))
                .match(s);
        if (!m.hasMatch())
            return {-1, -1};
        if (!Name.isEmpty()) {
            EXPECT_EQ(m.captured(2), Name) << s.toStdString();
        }
        if (!Format.isEmpty()) {
            EXPECT_EQ(m.captured(3), Format) << s.toStdString();
        }
        const auto n = [](QString T) { return T.remove(',').toLongLong(); };
        return {n(m.captured(1)), m.captured(5).isEmpty() ? 0 : n(m.captured(5))};
    }
    static long long AssimpFaces(const QString &File)
    {
        const testkit::TRun r = testkit::RunProgram(QStringLiteral("assimp"),
                                                    {QStringLiteral("info"), File, QStringLiteral("-r")});
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\nFaces: +([0-9]+)")).match(r.Out);
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }
};

TEST_F(ExportMeshTest, TheMenuEntryExportsInTheChosenFiltersFormat)
{
    Window->AutoColorChk->setChecked(true);
    GenerateBox();
    const int built = Window->FractalMesh->TriangleCount();
    ASSERT_GT(built, 1000);
    QTemporaryDir dir;
    const struct {
        const char *Filter, *Typed, *Written;
    } cases[] = {{"glTF Binary Files (*.glb)", "box", "box.glb"},
                 {"STL Files (*.stl)", "plain", "plain.stl"},
                 {"All Files (*)", "unnamed", "unnamed.ply"}, // the default format
                 {"PLY Files (*.ply)", "named.obj", "named.obj"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Written);
        // The dialog is modal: it is answered once it shows.
        bool answered = false;
        std::function<void()> answer = [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(50, Window.get(), answer);
                return;
            }
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export Mesh"));
            EXPECT_TRUE(dialog->nameFilters().contains(QStringLiteral("Wavefront OBJ Files (*.obj)")));
            dialog->setDirectory(dir.path());
            dialog->selectNameFilter(QString::fromLatin1(c.Filter));
            emit dialog->filterSelected(QString::fromLatin1(c.Filter));
            // Typed in the name field, as a user would.
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->clear();
            QTest::keyClicks(edit, QString::fromLatin1(c.Typed));
            static_cast<QDialog *>(dialog)->accept(); // as the Save button does
            answered = true;
        };
        QTimer::singleShot(50, Window.get(), answer);
        Window->ExportMesh1->trigger();
        ASSERT_TRUE(answered);
        ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        const QString file = dir.filePath(QString::fromLatin1(c.Written));
        ASSERT_TRUE(QFile::exists(file)) << QDir(dir.path()).entryList().join(' ').toStdString() << " / "
                                         << Window->StatusDis->text().toStdString();
        const auto [written, leftOut] = StatusCounts();
        EXPECT_GT(leftOut, 0) << Window->StatusDis->text().toStdString();
        EXPECT_EQ(written + leftOut, built);
        EXPECT_EQ(AssimpFaces(file), written);
    }
    QTest::qWait(50); // the status panel's new height laid out
    Window->GLViewer1->Render(true);
    viewkit::KeepShot(Window->grab().toImage(), "window-after-export");
}

// The dialog's printed size: checked and set there, the STL written at it (longest
// side, centred, on z = 0, as admesh measures it), said on the status line, and
// remembered by the next dialog; unchecked, the next file is as built.
TEST_F(ExportMeshTest, TheDialogsPrintedSizeScalesTheFileAndIsRemembered)
{
    Generate(Window->GenMandelBtn);
    QTemporaryDir dir;
    const auto exportVia = [&](const QString &Name, const std::function<void(TPrintSizeRow *)> &Set) {
        bool answered = false;
        std::function<void()> answer = [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(50, Window.get(), answer);
                return;
            }
            auto *row = dialog->findChild<TPrintSizeRow *>(QStringLiteral("printSizeRow"));
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(row->isVisible());
            Set(row);
            QTest::qWait(50);
            viewkit::KeepShot(dialog->grab().toImage(), "export-mesh-dialog");
            dialog->setDirectory(dir.path());
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->clear();
            QTest::keyClicks(edit, Name);
            static_cast<QDialog *>(dialog)->accept();
            answered = true;
        };
        QTimer::singleShot(50, Window.get(), answer);
        Window->ExportMesh1->trigger();
        EXPECT_TRUE(answered);
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    };
    // Min and max of x, y and z as admesh measures them.
    const auto boxOf = [](const QString &File) {
        const testkit::TRun r = testkit::RunProgram(QStringLiteral("admesh"), {File});
        std::array<double, 6> b{};
        for (int a = 0; a < 3; ++a) {
            const QRegularExpressionMatch m =
                QRegularExpression(
                    QStringLiteral("Min %1 = *([-0-9.]+), Max %1 = *([-0-9.]+)").arg(QChar("XYZ"[a])))
                    .match(r.Out);
            EXPECT_TRUE(m.hasMatch()) << r.Out.toStdString();
            b[2 * a] = m.captured(1).toDouble();
            b[2 * a + 1] = m.captured(2).toDouble();
        }
        return b;
    };
    exportVia(QStringLiteral("sized.stl"), [](TPrintSizeRow *Row) {
        EXPECT_FALSE(Row->SizedChk->isChecked()); // off at the first start
        EXPECT_FALSE(Row->SizeSpin->isEnabled());
        Row->SizedChk->setChecked(true);
        Row->SizeSpin->SetValue(120);
    });
    EXPECT_TRUE(Window->StatusDis->text().contains(QStringLiteral("sized.stl (STL) at 120 mm")))
        << Window->StatusDis->text().toStdString();
    const std::array<double, 6> sized = boxOf(dir.filePath(QStringLiteral("sized.stl")));
    EXPECT_NEAR(std::max({sized[1] - sized[0], sized[3] - sized[2], sized[5] - sized[4]}), 120, 1e-4);
    EXPECT_NEAR(sized[0] + sized[1], 0, 1e-4);
    EXPECT_NEAR(sized[2] + sized[3], 0, 1e-4);
    EXPECT_EQ(sized[4], 0);
    exportVia(QStringLiteral("plain.stl"), [](TPrintSizeRow *Row) {
        EXPECT_TRUE(Row->SizedChk->isChecked()); // as the last dialog left it
        EXPECT_EQ(Row->SizeSpin->Value(), 120);
        Row->SizedChk->setChecked(false);
    });
    EXPECT_FALSE(Window->StatusDis->text().contains(QStringLiteral(" mm")))
        << Window->StatusDis->text().toStdString();
    const std::array<double, 6> plain = boxOf(dir.filePath(QStringLiteral("plain.stl")));
    EXPECT_LT(plain[1], 1.2); // the field's own units
    EXPECT_LT(plain[4], -0.5);
}

// "Reduce to at most N triangles" in the export dialog: off at first; once checked the
// file holds at most N triangles, the status line says from how many, and the choice is
// remembered for the next export (and shown again by the dialog) until unchecked.
TEST_F(ExportMeshTest, TheDialogsTriangleBudgetReducesTheExport)
{
    GenerateBox();
    const int built = Window->FractalMesh->TriangleCount();
    const int budget = built / 2;
    QTemporaryDir dir;
    const auto exportWith = [&](const QString &Name,
                                const std::function<void(QCheckBox *, QSpinBox *)> &Set) {
        bool answered = false;
        std::function<void()> answer = [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(50, Window.get(), answer);
                return;
            }
            auto *on = dialog->findChild<QCheckBox *>(QStringLiteral("ReduceCheck"));
            auto *count = dialog->findChild<QSpinBox *>(QStringLiteral("ReduceTriangles"));
            ASSERT_NE(on, nullptr);
            ASSERT_NE(count, nullptr);
            EXPECT_TRUE(on->isVisible());
            EXPECT_EQ(count->isEnabled(), on->isChecked());
            Set(on, count);
            viewkit::KeepShot(dialog->grab().toImage(), "export-dialog-budget");
            // a folder of its own: no file listed there is chosen in place of the typed name
            const QString folder = dir.filePath(Name + QStringLiteral(".d"));
            QDir().mkpath(folder);
            dialog->setDirectory(folder);
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->clear(); // typed, as a user would: the listed file selected before is no longer chosen
            QTest::keyClicks(edit, Name);
            static_cast<QDialog *>(dialog)->accept();
            answered = true;
        };
        QTimer::singleShot(50, Window.get(), answer);
        Window->ExportMesh1->trigger();
        EXPECT_TRUE(answered);
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    };
    const auto reducedTo = [&]() -> long long {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^Exported ([0-9,]+) triangles to .* reduced from ([0-9,]+)"))
                .match(Window->StatusDis->text());
        if (!m.hasMatch())
            return -1;
        EXPECT_EQ(m.captured(2).remove(',').toLongLong(), built);
        return m.captured(1).remove(',').toLongLong();
    };
    exportWith(QStringLiteral("full.ply"), [](QCheckBox *On, QSpinBox *) { EXPECT_FALSE(On->isChecked()); });
    EXPECT_EQ(reducedTo(), -1) << Window->StatusDis->text().toStdString();
    EXPECT_EQ(StatusCounts().first + StatusCounts().second, built);

    exportWith(QStringLiteral("half.ply"), [&](QCheckBox *On, QSpinBox *Count) {
        QTest::mouseClick(On, Qt::LeftButton, {}, QPoint(8, On->height() / 2));
        EXPECT_TRUE(Count->isEnabled());
        Count->setValue(budget);
    });
    const long long half = reducedTo();
    EXPECT_GT(half, 0) << Window->StatusDis->text().toStdString();
    EXPECT_LE(half, budget);
    EXPECT_EQ(AssimpFaces(dir.filePath(QStringLiteral("half.ply.d/half.ply"))), half);

    // remembered: the next export (without the dialog, and through it) is reduced too
    ASSERT_TRUE(Window->ExportMeshFile(dir.filePath(QStringLiteral("again.stl"))));
    EXPECT_EQ(reducedTo(), half);
    exportWith(QStringLiteral("shown.glb"), [&](QCheckBox *On, QSpinBox *Count) {
        EXPECT_TRUE(On->isChecked());
        EXPECT_EQ(Count->value(), budget);
        On->setChecked(false);
    });
    EXPECT_EQ(reducedTo(), -1);
    EXPECT_EQ(AssimpFaces(dir.filePath(QStringLiteral("shown.glb.d/shown.glb"))), StatusCounts().first);
}

TEST_F(ExportMeshTest, EveryFormatIsWrittenAndReadBack)
{
    GenerateBox();
    QTemporaryDir dir;
    const struct {
        const char *Name, *Format;
    } cases[] = {{"b.ply", "PLY"},   {"b.STL", "STL"}, {"b.obj", "OBJ"}, {"b.glb", "glTF binary"},
                 {"b.gltf", "glTF"}, {"b.x", "X"},     {"b.3MF", "3MF"}};
    for (const auto &[name, format] : cases) {
        SCOPED_TRACE(name);
        const QString file = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(Window->ExportMeshFile(file)) << Errors.join('\n').toStdString();
        const auto [written, leftOut] = StatusCounts(QString::fromLatin1(name), QString::fromLatin1(format));
        EXPECT_EQ(Window->StatusDis->toolTip(), QFileInfo(file).absoluteFilePath());
        EXPECT_EQ(written + leftOut, Window->FractalMesh->TriangleCount());
        EXPECT_EQ(AssimpFaces(file), written);
    }
}

// The files are named for the fractal built, and a 3MF carries the view, drawn off
// screen, as its thumbnail.
TEST_F(ExportMeshTest, FilesAreNamedForTheFractalAndA3mfShowsTheView)
{
    GenerateBox();
    QTemporaryDir dir;
    const QString obj = dir.filePath(QStringLiteral("b.obj")), model = dir.filePath(QStringLiteral("b.3mf"));
    ASSERT_TRUE(Window->ExportMeshFile(obj)) << Errors.join('\n').toStdString();
    ASSERT_TRUE(Window->ExportMeshFile(model)) << Errors.join('\n').toStdString();
    QFile text(obj);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(text.readAll().contains("\no Mandelbox\n"));
    const testkit::TRun xml = testkit::RunProgram(
        QStringLiteral("unzip"), {QStringLiteral("-p"), model, QStringLiteral("3D/3dmodel.model")});
    EXPECT_TRUE(xml.Out.contains(QStringLiteral("<metadata name=\"Title\">Mandelbox</metadata>")));
    EXPECT_TRUE(xml.Out.contains(QStringLiteral("type=\"model\" name=\"Mandelbox")));
    const testkit::TRun unzip =
        testkit::RunProgram(QStringLiteral("unzip"), {QStringLiteral("-o"), QStringLiteral("-d"), dir.path(),
                                                      model, QStringLiteral("Metadata/thumbnail.png")});
    ASSERT_EQ(unzip.Code, 0) << unzip.Err.toStdString();
    const QImage thumbnail(dir.filePath(QStringLiteral("Metadata/thumbnail.png")));
    ASSERT_EQ(thumbnail.size(), QSize(256, 256));
    int drawn = 0; // the fractal, not the background alone
    for (int y = 0; y < 256; y += 8)
        for (int x = 0; x < 256; x += 8)
            drawn += thumbnail.pixel(x, y) != thumbnail.pixel(0, 0);
    EXPECT_GT(drawn, 50);
}

TEST_F(ExportMeshTest, AFailedExportShowsTheErrorAndChangesNothing)
{
    GenerateBox();
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old.ply"));
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the old mesh");
    }
    QFile::setPermissions(old, QFileDevice::ReadOwner);
    const QString status = Window->StatusDis->text(), caption = Window->windowTitle();
    const struct {
        const char *Name;
        QString File;
        const char *Says;
    } cases[] = {
        {"no folder", dir.filePath(QStringLiteral("no/folder/m.glb")), "No such file or directory"},
        {"write-protected", old, "write-protected"},
        {"unknown format", dir.filePath(QStringLiteral("m.fbx")), ".ply, .stl, .obj, .glb, .gltf, .3mf"}};
    for (int round = 0; round < 2; ++round)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (round ? ", second time" : ""));
            Errors.clear();
            EXPECT_FALSE(Window->ExportMeshFile(c.File));
            ASSERT_EQ(Errors.size(), 1);
            EXPECT_TRUE(Errors[0].contains(QString::fromLatin1(c.Says))) << Errors[0].toStdString();
            EXPECT_EQ(Window->StatusDis->text(), status);
            EXPECT_EQ(Window->windowTitle(), caption);
            EXPECT_TRUE(Window->GenMandelBtn->isEnabled());
            EXPECT_TRUE(Window->ExportMesh1->isEnabled());
        }
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the old mesh"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("m.fbx"))));
    // The next export works.
    Errors.clear();
    EXPECT_TRUE(Window->ExportMeshFile(dir.filePath(QStringLiteral("after.stl"))));
    EXPECT_TRUE(Errors.isEmpty());
}
// The material of an OBJ export is the surface's, not the colour of whichever triangle
// comes first: a depth-coloured surface gets a white material at any grid, hue and
// fractal, and a surface in one colour that colour.
TEST_F(ExportMeshTest, TheMaterialColourDoesNotFollowTheFirstTriangle)
{
    QTemporaryDir dir;
    const auto kd = [&](const char *Name) {
        const QString obj = dir.filePath(QString::fromLatin1(Name));
        EXPECT_TRUE(Window->ExportMeshFile(obj)) << Errors.join('\n').toStdString();
        QFile mtl(dir.filePath(QFileInfo(obj).completeBaseName() + QStringLiteral(".mtl")));
        EXPECT_TRUE(mtl.open(QIODevice::ReadOnly)) << Name;
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\nKd ([^\n]*)\n")).match(QString::fromLatin1(mtl.readAll()));
        return m.hasMatch() ? m.captured(1).toStdString() : std::string("none");
    };
    Window->AutoColorChk->setChecked(true);
    const std::pair<const char *, std::function<void()>> steps[] = {
        {"start.obj", [] {}},
        {"grid60.obj", [this] { Window->BoxGridSpin->SetValue(60); }},
        {"hue30.obj", [this] { Window->HueSpin->SetValue(30); }},
        {"bulb.obj", [this] { Generate(Window->GenMandelBtn); }}};
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        if (std::string(name) != "bulb.obj") {
            step();
            GenerateBox();
        } else
            step();
        // The surface has several colours, its first triangle one band's.
        ASSERT_NE(Window->FractalMesh->GetColor(), clWhite);
        EXPECT_EQ(kd(name), "1 1 1");
    }
    // In one colour: the material is that colour.
    Window->AutoColorChk->setChecked(false);
    GenerateBox();
    Window->FractalMesh->SetColor(0x0040FF); // red 255, green 64, blue 0
    EXPECT_EQ(kd("one.obj"), "1 0.2509804 0");
}
} // namespace
