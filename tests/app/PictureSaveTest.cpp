// "Save Screen As Bitmap" in the real window: the file dialog driven as a user does
// (a file type chosen, a name typed), every format it offers written from the view
// and read back by a peer and by our own readers.
#include "ImageLib.h"
#include "KestruneMain.h"
#include "ViewTestKit.h"
#include "WindowTestKit.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <cfenv>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>

namespace {
// What a shell command printed on its standard output, and its exit status.
std::pair<int, std::string> Shell(const std::string &Command)
{
    std::FILE *p = popen((Command + " 2>&1").c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class PictureSaveTest : public TWindowTest {
  protected:
    void SetUp() override
    {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        CollectErrors();
        ShowWindow({900, 640});
    }

    // Opens the command's dialog; Answer gets the dialog once it shows (and must
    // close it).
    void WithSaveDialog(const std::function<void(QFileDialog *)> &Answer)
    {
        bool answered = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || answered || !dialog->isVisible())
                return;
            answered = true;
            Answer(dialog);
        });
        poll.start();
        Window->SaveScreenAsBitmap1Click();
        EXPECT_TRUE(answered) << "no file dialog";
    }

    // Chooses the file type Filter as a user does, types Name and presses Save.
    static void ChooseTypeAndName(QFileDialog *Dialog, const QString &Filter, const QString &Name)
    {
        auto *types = Dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        auto *name = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(types && name);
        const int at = types->findText(Filter);
        ASSERT_GE(at, 0) << Filter.toStdString();
        // With the keyboard, as the combo box answers a user.
        types->setFocus();
        while (types->currentIndex() < at)
            QTest::keyClick(types, Qt::Key_Down);
        while (types->currentIndex() > at)
            QTest::keyClick(types, Qt::Key_Up);
        ASSERT_EQ(Dialog->selectedNameFilter(), Filter);
        name->setText(Name);
        QTest::keyClick(name, Qt::Key_Return);
    }
};

TEST_F(PictureSaveTest, EveryOfferedTypeWritesItsFormatUnderItsExtension)
{
    QStringList filters;
    WithSaveDialog([&](QFileDialog *Dialog) {
        filters = Dialog->nameFilters();
        Dialog->reject();
    });
    // Each format once, each extension of the registry in one entry.
    RegisterPictureClasses();
    for (const TPictureClass &c : PictureClasses()) {
        const QString pattern = "*." + QString::fromStdString(c.Extension).toLower();
        int entries = 0;
        for (const QString &f : filters)
            entries += f.contains(pattern + ' ') || f.contains(pattern + ')');
        EXPECT_EQ(entries, 1) << pattern.toStdString() << " in " << filters.join(" | ").toStdString();
    }
    EXPECT_EQ(filters.count(QStringLiteral("All Files (*)")), 1);
    EXPECT_EQ(filters.removeDuplicates(), 0);

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    // A fractal in the view, so that every picture has colours to keep.
    QTest::mouseClick(Window->GenMandelBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Window->Building(); }, 120000));
    QCoreApplication::processEvents();
    const QImage view = Window->GLViewer1->GrabBitmap();
    std::set<QRgb> colours;
    for (int y = 0; y < view.height(); y += 3)
        for (int x = 0; x < view.width(); x += 3)
            colours.insert(view.pixel(x, y));
    ASSERT_GT(colours.size(), 20u);
    // What ImageMagick calls each format.
    const std::map<QString, std::string> peerName = {{"bmp", "BMP3"},  {"png", "PNG"}, {"tif", "TIFF"},
                                                     {"jpeg", "JPEG"}, {"gif", "GIF"}, {"tga", "TGA"},
                                                     {"pcx", "PCX"}};
    for (const QString &filter : filters) {
        if (filter.startsWith(QStringLiteral("All Files")))
            continue;
        SCOPED_TRACE(filter.toStdString());
        const QString ext = filter.mid(filter.indexOf("*.") + 2).section(QRegularExpression("[ )]"), 0, 0);
        const QString base = "view-" + ext;
        Errors.clear();
        // The name is typed without an extension: the chosen type gives it.
        WithSaveDialog([&](QFileDialog *Dialog) { ChooseTypeAndName(Dialog, filter, base); });
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        const std::string file = dir.filePath(base + '.' + ext).toStdString();
        ASSERT_TRUE(QFile::exists(QString::fromStdString(file)))
            << "missing " << file << "; the folder holds "
            << QDir(dir.path()).entryList().join(' ').toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(base).size(), 1);

        // A peer reads the format the type names, at the view's size (netpbm for
        // IFF, which ImageMagick does not read).
        const std::string size = std::to_string(view.width()) + " by " + std::to_string(view.height());
        if (ext == "lbm") {
            const auto [status, said] = Shell("ilbmtoppm '" + file + "' | pnmfile");
            EXPECT_EQ(status, 0) << said;
            EXPECT_NE(said.find(size), std::string::npos) << said;
        } else {
            const auto [status, said] = Shell("identify -format '%m %w by %h\\n' '" + file + "'");
            EXPECT_EQ(status, 0) << said;
            ASSERT_TRUE(peerName.count(ext)) << ext.toStdString();
            EXPECT_EQ(said, peerName.at(ext) + " " + size + "\n");
        }
        if (ext == "tif") {
            const auto [tstatus, tsaid] = Shell("tiffinfo '" + file + "'");
            EXPECT_EQ(tstatus, 0) << tsaid;
            EXPECT_NE(tsaid.find("Image Width: " + std::to_string(view.width())), std::string::npos) << tsaid;
            EXPECT_EQ(tsaid.find("Warning"), std::string::npos) << tsaid;
        }
        // Our own reader (Qt's for BMP, which the registry leaves to the window) gets
        // the view back: exactly from the lossless formats, close on average from
        // JPEG, and from the 256-colour formats within what dithering spreads.
        const QImage back = ext == "bmp" ? QImage(QString::fromStdString(file)) : LoadPicture(file);
        ASSERT_FALSE(back.isNull());
        ASSERT_EQ(back.size(), view.size());
        const bool lossless = ext != "jpeg" && ext != "gif" && ext != "lbm";
        long differing = 0, total = 0, samples = 0;
        for (int y = 0; y < view.height(); y += 3)
            for (int x = 0; x < view.width(); x += 3) {
                const QRgb a = back.pixel(x, y), b = view.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                differing += d > 0;
                total += d;
                ++samples;
            }
        if (lossless)
            EXPECT_EQ(differing, 0);
        else
            EXPECT_LT(double(total) / double(samples), ext == "jpeg" ? 4.0 : 16.0)
                << differing << " of " << samples << " differ";
    }

    // Both TIFF extensions, typed with the name, are kept, and saving again replaces
    // the file.
    for (const char *name : {"typed.tiff", "typed.TIF", "typed.tiff"}) {
        SCOPED_TRACE(name);
        Errors.clear();
        EXPECT_TRUE(Window->SaveScreenAs(dir.filePath(name)));
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        const auto [status, said] = Shell("identify -format '%m' '" + dir.filePath(name).toStdString() + "'");
        EXPECT_EQ(said, "TIFF");
    }
}
} // namespace
