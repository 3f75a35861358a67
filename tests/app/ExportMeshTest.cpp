// File > Export Mesh in the real window: the dialog's chosen filter decides a missing
// extension, every format is read back by assimp with the triangles the status line
// gives, and a failed export shows the error box and leaves the window as it was.
#include "KestruneMain.h"
#include "ProcessKit.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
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
