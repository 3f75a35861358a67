// The window's start and end as the program makes them: the last session comes back at
// the next start (a file named at start wins, a damaged session is passed over without
// a word), and closing after a long build whose mesh is in no file asks first.
#include "CheckedGroup.h"
#include "FormulaPage.h"
#include "FormulaTable.h"
#include "GLViewer.h"
#include "KestruneMain.h"
#include "ParamsJson.h"
#include "Realspin.h"
#include "TestKit.h"
#include "ViewTestKit.h"
#include "WindowParams.h"
#include "WindowTestKit.h"
#include "intspin.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// Answers the modal windows that show while it lives, in order, each with its answer
// (which must close it); a modal window beyond the answers is counted and closed, so
// that no test waits on it.
class ModalAnswers {
  public:
    using TAnswer = std::function<void(QWidget *Modal)>;
    explicit ModalAnswers(std::vector<TAnswer> Answers = {}) : FAnswers(std::move(Answers))
    {
        FPoll.setInterval(20);
        QObject::connect(&FPoll, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (Given < FAnswers.size()) {
                FAnswers[Given++](modal);
                return;
            }
            ++Unexpected;
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                box->escapeButton()->click();
            else if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        });
        FPoll.start();
    }
    std::size_t Given = 0;
    int Unexpected = 0;

  private:
    std::vector<TAnswer> FAnswers;
    QTimer FPoll;
};

// The question at close, answered with Button.
ModalAnswers::TAnswer Answer(QMessageBox::StandardButton Button)
{
    return [Button](QWidget *Modal) {
        auto *box = qobject_cast<QMessageBox *>(Modal);
        if (!box) {
            ADD_FAILURE() << "not the question: " << Modal->metaObject()->className();
            qobject_cast<QDialog *>(Modal)->reject();
            return;
        }
        EXPECT_EQ(box->objectName(), QStringLiteral("UnsavedBuildQuestion"));
        EXPECT_TRUE(box->text().contains(QStringLiteral("in no file yet"))) << box->text().toStdString();
        viewkit::KeepShot(box->grab().toImage(), "unsaved-build-question");
        QTest::mouseClick(box->button(Button), Qt::LeftButton);
    };
}

// The export dialog, given Name as a user types it, or cancelled when Name is empty.
ModalAnswers::TAnswer ExportAs(const QString &Name)
{
    return [Name](QWidget *Modal) {
        auto *dialog = qobject_cast<QFileDialog *>(Modal);
        if (!dialog) {
            ADD_FAILURE() << "not the export dialog: " << Modal->metaObject()->className();
            qobject_cast<QDialog *>(Modal)->reject();
            return;
        }
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export Mesh"));
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (Name.isEmpty() || !edit) {
            EXPECT_TRUE(Name.isEmpty()) << "no name field";
            dialog->reject();
            return;
        }
        edit->setText(Name);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

class SessionTest : public TWindowTest {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(FSettings.isValid());
        // A settings folder of the test's own: its session file is the test's alone.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettings.path());
        CollectErrors();
    }
    // A window as the program starts it: made, shown, then started with File (the
    // command line's file, or none); waits for what the start began.
    void Start(const QString &File = {}, int LongBuildMs = -1)
    {
        ShowWindow({1000, 680}, [&](TForm1 &W) {
            W.LongBuildMs = LongBuildMs;
            W.StartSession(File);
        });
        QTest::qWait(50);
        WaitIdle();
    }
    // Closes the window as the user does; true when it closed.
    bool Close()
    {
        const bool closed = Window->close();
        if (closed)
            Window.reset();
        return closed;
    }
    static QJsonObject Json(TForm1 &W) { return WindowParamsJson(WindowParams(W)); }
    QString Session() const { return TForm1::LastSessionFile(); }

    QTemporaryDir FSettings;
};

// The Mandelbox at its own values, mirrored and turned: closed, started again, it is
// back as it was, built again; twice. Restoring turned off is remembered, and the
// start after it is the first start again.
TEST_F(SessionTest, TheLastSessionComesBackAtTheNextStart)
{
    Start();
    const QJsonObject first = Json(*Window);
    EXPECT_EQ(Window->FractalMesh->TriangleCount(), 0);
    EXPECT_TRUE(Window->RestoreSession1->isChecked());
    EXPECT_EQ(QFileInfo(Session()).absolutePath(), QFileInfo(TForm1::Settings()->fileName()).absolutePath());
    EXPECT_FALSE(QFileInfo::exists(Session()));
    Window->BoxGridSpin->SetValue(18);
    Window->ScaleSpin->SetValue(2.2);
    Window->ReflectiveChk->SetChecked(true);
    Window->PageControl1->setCurrentIndex(1);
    Generate(Window->GenBoxBtn);
    Window->RotateBy(20, 35, 5);
    Window->FractalMesh->FShininess = 60;
    const QJsonObject closed = Json(*Window);
    const int triangles = Window->FractalMesh->TriangleCount();
    ASSERT_GT(triangles, 100);
    ASSERT_TRUE(Close());
    EXPECT_NO_THROW(ReadParamsDocument(Session().toStdString()));

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Start();
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        EXPECT_EQ(Window->FractalMesh->TriangleCount(), triangles);
        EXPECT_EQ(Json(*Window), closed);
        EXPECT_EQ(Window->PageControl1->currentIndex(), 1);
        EXPECT_EQ(Window->Model.Built, "mandelbox");
        // Not a file the user opened: the title and the recent files say nothing of it.
        EXPECT_EQ(Window->windowTitle(), QStringLiteral("3D Mandelbrot"));
        EXPECT_TRUE(Window->RecentFiles().isEmpty());
        viewkit::KeepShot(Window->grab().toImage(), "session-restored");
        if (start == 0) {
            ASSERT_TRUE(Close());
        }
    }

    Window->RestoreSession1->trigger();
    EXPECT_FALSE(Window->RestoresSession());
    ASSERT_TRUE(Close());
    Start();
    EXPECT_FALSE(Window->RestoreSession1->isChecked());
    EXPECT_EQ(Json(*Window), first);
    EXPECT_EQ(Window->FractalMesh->TriangleCount(), 0);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// A formula of the Formulas page built last comes back on that page with its values,
// built again.
TEST_F(SessionTest, AFormulaBuiltLastComesBackOnItsPage)
{
    Start();
    TFormulaPage &page = *Window->FormulaPage1;
    Window->PageControl1->setCurrentWidget(&page);
    page.ShowRequest(StartRequest(*FindFormula("sierpinski-tetrahedron")));
    page.GridSpin->SetValue(24);
    Generate(page.GenerateBtn);
    const TBuildRequest built = Window->Model.Request(Window->Model.PageFormula);
    const int triangles = Window->FractalMesh->TriangleCount();
    ASSERT_GT(triangles, 0);
    ASSERT_TRUE(Close());

    Start();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->PageControl1->currentWidget(), Window->FormulaPage1);
    EXPECT_EQ(Window->Model.Built, "sierpinski-tetrahedron");
    const TBuildRequest back = Window->Model.Request(Window->Model.PageFormula);
    EXPECT_EQ(RequestValues(back).Numbers, RequestValues(built).Numbers);
    EXPECT_EQ(back.Grid, 24);
    EXPECT_EQ(Window->FractalMesh->TriangleCount(), triangles);
}

// Closed with nothing built, the session keeps the values and builds nothing at the
// next start; a parameter file named at start wins over the session.
TEST_F(SessionTest, NothingBuiltIsBuiltNothingAndAFileNamedAtStartWins)
{
    Start();
    Window->DegreeSpin->SetValue(5);
    ASSERT_TRUE(Close());
    Start();
    EXPECT_EQ(Window->DegreeSpin->Value(), 5);
    EXPECT_EQ(Window->FractalMesh->TriangleCount(), 0);
    Window->DegreeSpin->SetValue(7);
    Window->MandelGridSpin->SetValue(14);
    const QString file = QString::fromStdString(testkit::TempDir() + "/named.kestrune");
    ASSERT_TRUE(Window->SaveParamsFile(file));
    Window->DegreeSpin->SetValue(3);
    Generate(Window->GenMandelBtn);
    ASSERT_TRUE(Close());

    Start(file);
    EXPECT_EQ(Window->DegreeSpin->Value(), 7);
    EXPECT_EQ(Window->MandelGridSpin->Value(), 14);
    EXPECT_GT(Window->FractalMesh->TriangleCount(), 0);
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("named.kestrune - Kestrune"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// Whatever lies where the session should be, the window starts as it always has,
// without a box, and works; the next close writes a sound session over it (or says
// why it could not, leaving what is there).
TEST_F(SessionTest, ADamagedLastSessionIsPassedOver)
{
    const std::string head =
        R"({"format": "kestrune-parameters", "version": 1, "mandelbulb": {"degree": 5}, )";
    const auto text = [](std::string Text) {
        return [Text](const std::string &P) { std::ofstream(P, std::ios::binary) << Text; };
    };
    const struct {
        const char *Name;
        std::function<void(const std::string &Path)> Make;
        std::filesystem::file_type Left; // what the close leaves there
    } cases[] = {
        {"not JSON", text("solid mandel\n"), std::filesystem::file_type::regular},
        {"empty", text(""), std::filesystem::file_type::regular},
        {"cut short", text(head.substr(0, head.size() - 9)), std::filesystem::file_type::regular},
        {"a wrong type", text(head + R"("session": 3})"), std::filesystem::file_type::regular},
        {"a newer version", text(R"({"format": "kestrune-parameters", "version": 9})"),
         std::filesystem::file_type::regular},
        {"a pipe nobody writes", [](const std::string &P) { ASSERT_EQ(mkfifo(P.c_str(), 0600), 0); },
         std::filesystem::file_type::fifo},
        {"a link to an endless device",
         [](const std::string &P) { std::filesystem::create_symlink("/dev/zero", P); },
         std::filesystem::file_type::symlink},
        {"a folder", [](const std::string &P) { std::filesystem::create_directory(P); },
         std::filesystem::file_type::directory},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Errors.clear();
        const std::string path = Session().toStdString();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::remove_all(path);
        c.Make(path);
        Start();
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        EXPECT_EQ(Window->DegreeSpin->Value(), 8);
        EXPECT_EQ(Window->FractalMesh->TriangleCount(), 0);
        Window->MandelGridSpin->SetValue(12);
        Generate(Window->GenMandelBtn);
        EXPECT_GT(Window->FractalMesh->TriangleCount(), 0);
        ASSERT_TRUE(Close());
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), c.Left);
        if (c.Left == std::filesystem::file_type::regular) {
            EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
            EXPECT_NO_THROW(ReadParamsDocument(path));
        } else {
            // Neither replaced nor written through: the close says so.
            ASSERT_EQ(Errors.size(), 1);
            EXPECT_TRUE(Errors[0].contains(QStringLiteral("LastSession.kestrune")))
                << Errors[0].toStdString();
        }
    }
}

// A long build shown and in no file: closing asks. Cancel keeps the window, and so
// does an export given up; Export Mesh... writes the mesh and closes.
TEST_F(SessionTest, ClosingAfterALongUnsavedBuildAsksFirst)
{
    Start({}, 0); // every build counts as long
    Window->MandelGridSpin->SetValue(12);
    Generate(Window->GenMandelBtn);
    ASSERT_TRUE(Window->UnsavedLongBuild());
    const QString mesh = QString::fromStdString(testkit::TempDir() + "/asked.ply");
    QFile::remove(mesh);
    {
        ModalAnswers answers({Answer(QMessageBox::Cancel)});
        EXPECT_FALSE(Close());
        EXPECT_EQ(answers.Given, 1u);
    }
    EXPECT_TRUE(Window->isVisible());
    {
        ModalAnswers answers({Answer(QMessageBox::Save), ExportAs({})});
        EXPECT_FALSE(Close());
        EXPECT_EQ(answers.Given, 2u);
        EXPECT_EQ(answers.Unexpected, 0);
    }
    EXPECT_TRUE(Window->isVisible());
    EXPECT_FALSE(QFile::exists(mesh));
    {
        ModalAnswers answers({Answer(QMessageBox::Save), ExportAs(mesh)});
        EXPECT_TRUE(Close());
        EXPECT_EQ(answers.Given, 2u);
        EXPECT_EQ(answers.Unexpected, 0);
    }
    EXPECT_TRUE(QFileInfo(mesh).size() > 0);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();

    // The session brings the fractal back, built again and in no file; Discard closes
    // at once.
    Start({}, 0);
    ASSERT_TRUE(Window->UnsavedLongBuild());
    ModalAnswers answers({Answer(QMessageBox::Discard)});
    EXPECT_TRUE(Close());
    EXPECT_EQ(answers.Given, 1u);
}

// No question where nothing would be lost: a quick build, a mesh exported or saved as
// an X file, a cancelled build after the long one, a mesh file opened over it.
TEST_F(SessionTest, ClosingAsksNothingWhenNoLongBuildIsLost)
{
    const std::string dir = testkit::TempDir();
    const struct {
        const char *Name;
        int LongBuildMs;
        std::function<void(TForm1 &W)> After;
    } cases[] = {
        {"a quick build", 600000, [](TForm1 &) {}},
        {"exported", 0,
         [&](TForm1 &W) { EXPECT_TRUE(W.ExportMeshFile(QString::fromStdString(dir + "/e.stl"))); }},
        {"saved as an X file", 0,
         [&](TForm1 &W) { EXPECT_TRUE(W.SaveXFile(QString::fromStdString(dir + "/s.x"))); }},
        {"a build cancelled after it", 0,
         [](TForm1 &W) {
             W.MandelGridSpin->SetValue(400);
             QTest::mouseClick(W.GenMandelBtn, Qt::LeftButton);
             ASSERT_TRUE(W.Building());
             W.CancelBuild();
             EXPECT_TRUE(QTest::qWaitFor([&W] { return !W.Building(); }, 10000));
         }},
        {"a mesh opened over it", 0,
         [&](TForm1 &W) {
             ASSERT_TRUE(W.ExportMeshFile(QString::fromStdString(dir + "/o.ply")));
             W.MandelGridSpin->SetValue(13);
             QTest::mouseClick(W.GenMandelBtn, Qt::LeftButton);
             ASSERT_TRUE(QTest::qWaitFor([&W] { return !W.Building(); }, 60000));
             ASSERT_TRUE(W.UnsavedLongBuild());
             ASSERT_TRUE(W.OpenMeshFile(QString::fromStdString(dir + "/o.ply")));
             ASSERT_TRUE(QTest::qWaitFor([&W] { return !W.Building(); }, 60000));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Errors.clear();
        Start({}, c.LongBuildMs);
        Window->MandelGridSpin->SetValue(12);
        Generate(Window->GenMandelBtn);
        c.After(*Window);
        EXPECT_FALSE(Window->UnsavedLongBuild());
        ModalAnswers answers;
        EXPECT_TRUE(Close());
        EXPECT_EQ(answers.Unexpected, 0);
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        QFile::remove(TForm1::LastSessionFile()); // each case from a first start
    }
}
} // namespace
