// The materials dialog on a real view: edits reach every checked renderer and the
// picture, the selected object fills the controls.
#include "CheckBoxExt.h"
#include "CheckedGroup.h"
#include "DialogTestKit.h"
#include "GLMaterialsDlg.h"
#include "Realspin.h"

#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace dialogkit;
using viewkit::Blue;
using viewkit::Green;
using viewkit::Red;

namespace {
// Dark grey: lit and with the default highlight it stays well below white.
constexpr TColor SquareGrey = 0x404040;

// Failures is declared before View, so it is destroyed after it and still catches what handlers
// report while the view is torn down. Dlg does not own the dialog: it stays alive after the test,
// and the next SetUp deletes it.
class MaterialsDialog : public ::testing::Test {
  protected:
    void SetUp() override
    {
        View = MakeSquareView(SquareGrey);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use Mesh and
        // Dlg without checking them.
        ASSERT_TRUE(View->HasUsableContext());
        // MakeSquareView has set the specular to black. The reset below brings back 0.5, and it
        // has to come before the dialog is shown, because the controls are filled at that moment.
        Mesh = View->FFrame->FMeshes->Items(0);
        // A fresh material, as a renderer has it after a reset.
        Mesh->ResetMaterial();
        // A dialog as the program has it at start, not as an earlier test left it.
        delete MaterialsDlg();
        Dlg = &ShowMaterialsDialog(*View);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Dlg));
    }
    // The scene's renderers other than the mesh: the 3D string and the line set.
    std::vector<TGLRenderer *> Others() const
    {
        return {View->FFrame->FStrings->Items(0), View->FFrame->FLines->Items(0)};
    }
    // A click toggles the mark, so rows that are already unchecked must be skipped or they would
    // be switched on.
    void UncheckAll()
    {
        for (int i = 0; i < Dlg->ObjectList->count(); ++i)
            if (Dlg->ObjectList->item(i)->checkState() == Qt::Checked)
                ClickCheck(Dlg->ObjectList, i);
    }

    FailureRecorder Failures;
    std::unique_ptr<TGLViewer> View;
    TGLMesh *Mesh = nullptr;
    TMaterialsDlg *Dlg = nullptr;
};

// Picks Colour in the colour dialog that "Change" opens, or cancels it.
void AnswerColourDialog(const QColor &Colour, bool Accept)
{
    // Call this before the click that opens the colour dialog. The click does not return until
    // that modal dialog closes, and the zero timer fires inside the dialog's own event loop. The
    // captures are copies because this function has returned by then.
    QTimer::singleShot(0, [=] {
        auto *dlg = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // The colour is set on the cancel path too, so a cancelled choice has something to
        // discard.
        dlg->setCurrentColor(Colour);
        if (Accept)
            dlg->accept();
        else
            dlg->reject();
    });
}
} // namespace

TEST_F(MaterialsDialog, ListsTheSceneAndFillsFromTheSelectedRenderer)
{
    KeepWidgetShot(Dlg, "materials_properties_page");
    ASSERT_EQ(Dlg->ObjectList->count(), View->SceneObjectCount());
    for (int i = 0; i < View->SceneObjectCount(); ++i) {
        EXPECT_EQ(Dlg->ObjectList->item(i)->text().toStdString(), View->SceneObjects(i)->Name()) << i;
        EXPECT_EQ(Dlg->ObjectList->item(i)->checkState(), Qt::Checked) << i;
    }
    EXPECT_EQ(Dlg->ObjectList->currentRow(), 0);
    EXPECT_EQ(Dlg->SelectedRenderer(), Mesh);
    // Specular 0.5 and shininess 10 on the bars and in their readouts.
    EXPECT_EQ(Dlg->SpecTrack->Position(), 8);
    // The expected numbers fit a scale of 128^(p/100) - 1, where 100 gives 127. Reading 10 back
    // gives log128(11) = 0.494, hence 49, and specular 0.5 gives log128(1.5) = 0.084, hence 8.
    EXPECT_EQ(Dlg->ShineTrack->Position(), 49);
    EXPECT_EQ(Dlg->SpecEdit->text(), "0.5");
    EXPECT_EQ(Dlg->ShineEdit->text(), "10.0");
    EXPECT_EQ(Dlg->DisplayedColor(), Mesh->GetColor());
    EXPECT_FALSE(Dlg->TransparentChk->Checked());
    EXPECT_FALSE(Dlg->TransparentTrack->isEnabled());
    // Filling wrote nothing back.
    EXPECT_FLOAT_EQ(Mesh->FSpecular.X, 0.5f);
    // Step 49 stands for about 9.78 on that scale, so an exact 10 shows that the rounded bar
    // position did not go back to the mesh.
    EXPECT_FLOAT_EQ(Mesh->FShininess, 10);
    EXPECT_FALSE(Dlg->isModal());
    EXPECT_TRUE(Dlg->windowFlags() & Qt::WindowStaysOnTopHint);

    // A check mark is the dialog's own: the object's FSelected stays.
    ClickCheck(Dlg->ObjectList, 1);
    EXPECT_EQ(Dlg->ObjectList->item(1)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(View->SceneObjects(1)->Selected());

    // Another object selected fills the bars and the readouts from it; back on the
    // first, they show the first's again.
    auto *other = dynamic_cast<TGLRenderer *>(View->SceneObjects(1));
    // Scene objects need not be renderers, so the cast can give null.
    ASSERT_NE(other, nullptr);
    other->FShininess = 127;
    other->FSpecular = {15, 15, 15, 15};
    // Row 1 was unchecked above and still fills the bars: the selection decides what is shown, the
    // check marks decide what is edited.
    ClickItem(Dlg->ObjectList, 1);
    EXPECT_EQ(Dlg->ShineTrack->Position(), 100);
    EXPECT_EQ(Dlg->ShineEdit->text(), "127.0");
    EXPECT_EQ(Dlg->SpecEdit->text(), "15.0");
    ClickItem(Dlg->ObjectList, 0);
    EXPECT_EQ(Dlg->ShineEdit->text(), "10.0");
    EXPECT_EQ(Dlg->SpecEdit->text(), "0.5");
    // Shown again for the view after a change outside the dialog: filled afresh.
    Mesh->FShininess = 40;
    Dlg->hide();
    ShowMaterialsDialog(*View);
    EXPECT_EQ(Dlg->ShineEdit->text(), "40.0");
}

TEST_F(MaterialsDialog, SpecularIsWrittenOnOneScaleAndReadOnAnother)
{
    Dlg->SpecTrack->setFocus();
    Dlg->SpecTrack->SetPosition(50);
    // All three rows start checked, so one move of the bar has to reach the mesh, the string and
    // the line set alike.
    for (TGLRenderer *r : std::vector<TGLRenderer *>{Mesh, Others()[0], Others()[1]}) {
        // Writing fits 256^(p/100) - 1: position 50 gives 16 - 1 = 15.
        EXPECT_FLOAT_EQ(r->FSpecular.X, 15);
        EXPECT_FLOAT_EQ(r->FSpecular.W, 15);
    }
    EXPECT_EQ(Dlg->SpecEdit->text(), "15.0");
    // Clicking the same item fills from the renderer again: 15 reads back as 57.
    ClickItem(Dlg->ObjectList, 0);
    // Reading fits base 128 instead: log128(15 + 1) = 4/7 = 0.571, hence 57.
    EXPECT_EQ(Dlg->SpecTrack->Position(), 57);
    // Had the refill written position 57 back, the specular would have become about 22.6.
    EXPECT_FLOAT_EQ(Mesh->FSpecular.X, 15);
    EXPECT_TRUE(Failures.Messages.empty());
}

TEST_F(MaterialsDialog, WithNothingCheckedEditsOnlyRepaint)
{
    // Done while the rows are still checked, so that the mesh and the readout hold a known value
    // from position 30 before the marks go.
    Dlg->SpecTrack->SetPosition(30);
    const QString specText = Dlg->SpecEdit->text();
    UncheckAll();
    PaintCounter paints(*View);
    Dlg->SpecTrack->SetPosition(90);
    Dlg->ShineTrack->SetPosition(90);
    TypeInto(Dlg->EmisXSpin, "1");
    Dlg->PageControl1->setCurrentIndex(1);
    Dlg->TransparentChk->SetChecked(true);
    Dlg->TransparentTrack->SetPosition(20);
    // The fraction 0.3 is position 30, about 4.28. The later move to 90 would have given about
    // 146.
    const float spec = float(TrackToLevel(256, 0.3));
    EXPECT_FLOAT_EQ(Mesh->FSpecular.X, spec);
    EXPECT_FLOAT_EQ(Mesh->FShininess, 10);
    EXPECT_FLOAT_EQ(Mesh->FEmission.X, 0);
    EXPECT_FALSE(Mesh->FTransparent);
    EXPECT_EQ(Mesh->FTransparency, 0);
    // The readout keeps its text although the bar now stands at 90.
    EXPECT_EQ(Dlg->SpecEdit->text(), specText);
    // The repaint comes through the event loop, so the test waits for it for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.Count > 0; }, 2000));
}

TEST_F(MaterialsDialog, AnObjectThatIsNoRendererIsListedButNeverChanged)
{
    TGLFrame *frame = nullptr;
    View->FFrame->FFrames->AddFrame(frame);
    // The list was built before the frame was added; showing the dialog again rebuilds it, with
    // the new object in the last row.
    ShowMaterialsDialog(*View);
    const int last = Dlg->ObjectList->count() - 1;
    ASSERT_EQ(Dlg->ObjectList->item(last)->text(), "Frame-1");
    // A marker that differs from the mesh's 8, so a refill by the click below would show.
    Dlg->SpecTrack->SetNoEventPosition(30);
    ClickItem(Dlg->ObjectList, last);
    EXPECT_EQ(Dlg->SelectedRenderer(), nullptr);
    EXPECT_EQ(Dlg->SpecTrack->Position(), 30);
    // Edits still reach the checked renderers.
    Dlg->ShineTrack->SetPosition(100);
    EXPECT_FLOAT_EQ(Mesh->FShininess, 127);
    // The readout follows the edit although no renderer is selected; it is enough that some are
    // checked.
    EXPECT_EQ(Dlg->ShineEdit->text(), "127.0");
}

TEST_F(MaterialsDialog, ObjectsRemovedWhileOpenAreNoLongerReached)
{
    ASSERT_EQ(Dlg->ObjectList->count(), 3);
    // Rows 0 and 1 still match scene objects, while row 2 now has an index past the end of the
    // scene.
    View->FFrame->FLines->Clear(); // the list still shows BaseLines
    ASSERT_EQ(View->SceneObjectCount(), 2);
    Dlg->SpecTrack->SetNoEventPosition(30);
    ClickItem(Dlg->ObjectList, 2);
    EXPECT_EQ(Dlg->SelectedRenderer(), nullptr);
    EXPECT_EQ(Dlg->SpecTrack->Position(), 30);
    // All three rows are still marked, but the stale one must drop out, or the next edit would go
    // to an object no longer in the scene.
    EXPECT_EQ(Dlg->CheckedRenderers().size(), 2u);
    Dlg->ShineTrack->SetPosition(100);
    EXPECT_FLOAT_EQ(Mesh->FShininess, 127);
    // The next opening lists the scene as it is.
    ShowMaterialsDialog(*View);
    EXPECT_EQ(Dlg->ObjectList->count(), 2);
}

TEST_F(MaterialsDialog, BlendChoicesGoToTheCheckedRenderers)
{
    Dlg->PageControl1->setCurrentIndex(1);
    // A check box reacts on its indicator and label, not across its whole width, so the click goes
    // near the left edge rather than to the centre.
    QTest::mouseClick(Dlg->TransparentChk->CheckBox(), Qt::LeftButton, {},
                      QPoint(8, Dlg->TransparentChk->CheckBox()->height() / 2));
    ASSERT_TRUE(Dlg->TransparentChk->Checked());
    ASSERT_TRUE(Dlg->SourceRadio->isEnabled());
    KeepWidgetShot(Dlg, "materials_transparency_page");
    QTest::mouseClick(Dlg->UserBlendChk, Qt::LeftButton, {}, QPoint(8, Dlg->UserBlendChk->height() / 2));
    EXPECT_TRUE(Mesh->FUserBlend);
    // Item numbers belong to their own group: 2 is GL_DST_COLOR among the sources but GL_SRC_COLOR
    // among the destinations. The member pointer tells the loop which field a row should change.
    const struct {
        const char *Name;
        QButtonGroup *Group;
        int Item;
        GLenum TGLRenderer::*Field;
        GLenum Expected;
    } cases[] = {
        {"source alpha saturate", Dlg->SourceButtons, 8, &TGLRenderer::FBlendSource, GL_SRC_ALPHA_SATURATE},
        {"source dest colour", Dlg->SourceButtons, 2, &TGLRenderer::FBlendSource, GL_DST_COLOR},
        {"source one minus alpha", Dlg->SourceButtons, 5, &TGLRenderer::FBlendSource, GL_ONE_MINUS_SRC_ALPHA},
        {"dest source colour", Dlg->DestButtons, 2, &TGLRenderer::FBlendDest, GL_SRC_COLOR},
        {"dest one minus dest alpha", Dlg->DestButtons, 7, &TGLRenderer::FBlendDest, GL_ONE_MINUS_DST_ALPHA},
        {"dest zero", Dlg->DestButtons, 0, &TGLRenderer::FBlendDest, GL_ZERO},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QTest::mouseClick(c.Group->button(c.Item), Qt::LeftButton, {}, QPoint(6, 6));
        EXPECT_EQ(Mesh->*c.Field, c.Expected);
        // The line set is checked but not selected, so this shows that the choice goes beyond the
        // selected mesh.
        EXPECT_EQ(Others()[1]->*c.Field, c.Expected);
    }
    EXPECT_TRUE(Failures.Messages.empty());
}

TEST_F(MaterialsDialog, ResetBringsBackLightsAmbientAndTheCheckedMaterials)
{
    // The reference is read again after the reset, so the reset has to change the light in place.
    TGLLightSource &l0 = View->FLights->Sources(0);
    l0.FDiffuseColor = MakeGLVector4(1, 0, 0, 1);
    l0.FLightPosition = MakeGLVector4(1, 2, 3, 1);
    // Light 3 is off by default. Its cut-off must return to 15 all the same, unlike with the
    // lighting dialog's reset button, which leaves disabled lights alone.
    View->FLights->Sources(3).FSpotCutoff = 60;
    View->FAmbient = {0.5f, 0.5f, 0.5f, 0.5f};
    Dlg->SpecTrack->SetPosition(70);
    Dlg->ShineTrack->SetPosition(100);
    TypeInto(Dlg->EmisYSpin, "0.5");
    // Makes sure the edits arrived; otherwise the checks after the reset could pass without any
    // reset.
    ASSERT_FLOAT_EQ(Mesh->FEmission.Y, 0.5f);
    ASSERT_EQ(Dlg->ShineEdit->text(), "127.0");

    QTest::mouseClick(Dlg->ResetBtn, Qt::LeftButton);
    EXPECT_FLOAT_EQ(l0.FDiffuseColor.Y, 1);
    EXPECT_FLOAT_EQ(l0.FLightPosition.Z, 16);
    EXPECT_TRUE(l0.FEnabled);
    EXPECT_FLOAT_EQ(View->FLights->Sources(3).FSpotCutoff, 15);
    EXPECT_FLOAT_EQ(View->FAmbient.X, 0.1f);
    EXPECT_FLOAT_EQ(Mesh->FSpecular.X, 0.5f);
    EXPECT_FLOAT_EQ(Mesh->FEmission.Y, 0);
    EXPECT_FLOAT_EQ(Mesh->FShininess, 10);
    // The same positions as on a fresh opening, so the controls were filled again after the
    // materials were reset.
    EXPECT_EQ(Dlg->SpecTrack->Position(), 8);
    EXPECT_EQ(Dlg->ShineTrack->Position(), 49);
    EXPECT_EQ(Dlg->EmisYSpin->text(), "0.00");
    // No stale readout: they show the reset levels.
    EXPECT_EQ(Dlg->SpecEdit->text(), "0.5");
    EXPECT_EQ(Dlg->ShineEdit->text(), "10.0");
    KeepWidgetShot(Dlg, "materials_after_reset");
}

// One edit through the dialog's controls; its effect on the mesh's fields and on the
// middle pixel (before, after), when the picture shows it.
struct MaterialEdit {
    const char *Name;
    std::function<void(TMaterialsDlg &)> Edit;
    std::function<void(const TGLMesh &)> Fields;
    // A plain function pointer, so the lambdas given here cannot capture. Null skips the
    // comparison of pixels, as the shininess case does.
    bool (*Picture)(unsigned Before, unsigned After);
};

// Takes over the fixture's SetUp, so each edit starts with a new view, a reset material and a new
// dialog.
class MaterialEdits : public MaterialsDialog, public ::testing::WithParamInterface<MaterialEdit> {};

TEST_P(MaterialEdits, ReachTheRendererAndThePicture)
{
    // Has to be taken before the edit, as the picture checks compare the two pixels.
    const unsigned before = CentrePixel(*View);
    GetParam().Edit(*Dlg);
    GetParam().Fields(*Mesh);
    const unsigned after = CentrePixel(*View);
    if (GetParam().Picture) {
        EXPECT_TRUE(GetParam().Picture(before, after)) << std::hex << before << " -> " << after;
    }
    viewkit::KeepShot(View->GrabBitmap(), std::string("materials_") + GetParam().Name);
    EXPECT_TRUE(Failures.Messages.empty());
}

// Name ends up in the gtest name and in the picture's name, so it must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Dialog, MaterialEdits,
    ::testing::Values(MaterialEdit{"emission", [](TMaterialsDlg &D) { TypeInto(D.EmisXSpin, "1"); },
                                   [](const TGLMesh &M) {
                                       EXPECT_FLOAT_EQ(M.FEmission.X, 1);
                                       EXPECT_FLOAT_EQ(M.FEmission.Y, 0);
                                       // Typing into the X spin leaves the alpha at 1.
                                       EXPECT_FLOAT_EQ(M.FEmission.W, 1);
                                   },
                                   [](unsigned B, unsigned A) {
                                       // Red emission adds to the red channel alone, so green may
                                       // move by less than 10.
                                       return Red(A) > Red(B) + 60 && std::abs(Green(A) - Green(B)) < 10;
                                   }},
                      MaterialEdit{"colour",
                                   [](TMaterialsDlg &D) {
                                       // The answer is queued before the click and serves one
                                       // opening, so the second click needs its own.
                                       AnswerColourDialog(QColor(0, 0, 255),
                                                          false); // cancelled: nothing changes
                                       QTest::mouseClick(D.ColorBtn, Qt::LeftButton);
                                       EXPECT_EQ(D.DisplayedColor(), SquareGrey);
                                       AnswerColourDialog(QColor(0, 0, 255), true);
                                       QTest::mouseClick(D.ColorBtn, Qt::LeftButton);
                                       // Pure blue would also reveal swapped red and blue
                                       // channels, which the grey of the square cannot.
                                       EXPECT_EQ(D.DisplayedColor(), clBlue);
                                   },
                                   [](const TGLMesh &M) { EXPECT_EQ(M.GetColor(), clBlue); },
                                   [](unsigned, unsigned A) { return viewkit::IsBlue(A); }},
                      MaterialEdit{
                          "transparency",
                          [](TMaterialsDlg &D) {
                              // The check box sits on the second page, which must be showing
                              // before it can be clicked.
                              D.PageControl1->setCurrentIndex(1);
                              QTest::mouseClick(D.TransparentChk->CheckBox(), Qt::LeftButton, {},
                                                QPoint(8, D.TransparentChk->CheckBox()->height() / 2));
                              // The bar shows the mesh's transparency, 0, until it is moved.
                              EXPECT_EQ(D.TransparentTrack->Position(), 0);
                              D.TransparentTrack->SetPosition(50);
                          },
                          [](const TGLMesh &M) {
                              EXPECT_TRUE(M.FTransparent);
                              EXPECT_EQ(M.FTransparency, 50);
                              EXPECT_FALSE(M.FBlendBackground);
                          },
                          // Half the light of the square added to the black behind it.
                          [](unsigned B, unsigned A) { return Red(A) < Red(B) - 20 && Red(A) > 10; }},
                      MaterialEdit{"specular",
                                   [](TMaterialsDlg &D) {
                                       D.SpecTrack->setFocus();
                                       QTest::keyClick(D.SpecTrack, Qt::Key_End);
                                   },
                                   [](const TGLMesh &M) {
                                       // The top of the bar on the writing scale: 256^1 - 1 = 255.
                                       EXPECT_FLOAT_EQ(M.FSpecular.X, 255);
                                       EXPECT_FLOAT_EQ(M.FSpecular.Z, 255);
                                   },
                                   [](unsigned B, unsigned A) { return Red(A) > Red(B) + 40; }},
                      MaterialEdit{"shininess",
                                   [](TMaterialsDlg &D) {
                                       D.ShineTrack->setFocus();
                                       QTest::keyClick(D.ShineTrack, Qt::Key_End);
                                       EXPECT_EQ(D.ShineEdit->text(), "127.0");
                                   },
                                   [](const TGLMesh &M) { EXPECT_FLOAT_EQ(M.FShininess, 127); }, nullptr}),
    [](const ::testing::TestParamInfo<MaterialEdit> &I) { return std::string(I.param.Name); });
