/*
 * Tests the number rules behind the spin edits, first as plain functions and then through real
 * widgets driven by synthetic keys, clicks, drops and input-method events. The first half feeds
 * tables of cases to the limit check, the formatting and parsing functions and the choice of
 * separators. The second half builds controls in a fresh window for each test and compares their
 * text, values, events and beeps. The separators are shared state, so a test that changes them
 * must put them back before it ends, or later tests would parse and format differently.
 */
#include "NumberSettings.h"
#include "QtTestApp.h"
#include "Realspin.h"
#include "TestKit.h"
#include "VectorSpin.h"
#include "WidgetTestKit.h"
#include "intspin.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using testkit::BeepCounter;
using testkit::TestWindow;

// ---------------------------------------------------------------- pure rules

TEST(SpinLimits, CheckValueTable)
{
    // The span is hi - lo, and wrapping moves a value by whole spans: 25 in 0..10 becomes 25 - 2 *
    // 10 = 5, yet wmOverMax is reported once, not once per span. The maximum counts as the same
    // place as the minimum, so 10 itself becomes 0. In the last row the span is 2^63, one more
    // than std::int64_t can hold, and INT64_MAX less that span must still come out as -1.
    struct Case {
        const char *name;
        std::int64_t v, lo, hi;
        bool useLimit, wrap;
        std::int64_t expected;
        std::vector<TWrapMode> wraps;
    } cases[] = {
        {"no limit passes anything", 500, 0, 10, false, false, 500, {}},
        {"inside", 5, 0, 10, true, false, 5, {}},
        {"at max clamps", 10, 0, 10, true, false, 10, {}},
        {"over max clamps", 12, 0, 10, true, false, 10, {}},
        {"under min clamps", -3, 0, 10, true, false, 0, {}},
        {"wrap: max itself shows min", 10, 0, 10, true, true, 0, {wmOverMax}},
        {"wrap: one over max", 11, 0, 10, true, true, 1, {wmOverMax}},
        {"wrap: one under min", -1, 0, 10, true, true, 9, {wmUnderMin}},
        {"wrap: two spans over lands inside", 25, 0, 10, true, true, 5, {wmOverMax}},
        {"wrap: two spans under lands inside", -25, 0, 10, true, true, 5, {wmUnderMin}},
        {"wrap: exactly one span under is min", -10, 0, 10, true, true, 0, {wmUnderMin}},
        {"wrap with equal limits clamps", 7, 3, 3, true, true, 3, {}},
        {"default limits hold 0", 42, 0, 0, true, false, 0, {}},
        {"crossed limits end at min", 5, 10, 0, true, false, 10, {}},
        {"extreme values do not overflow", INT64_MAX, INT64_MIN, 0, true, true, -1, {wmOverMax}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New for each row, so a wrap reported where none is due shows up against the row's empty
        // list.
        std::vector<TWrapMode> wraps;
        const std::int64_t r =
            CheckSpinValue(c.v, c.lo, c.hi, {c.useLimit, c.wrap}, [&](TWrapMode m) { wraps.push_back(m); });
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(wraps, c.wraps);
    }
    // The floating form follows the same rules.
    std::vector<TWrapMode> wraps;
    // The three calls below share one list. The first has wrapping off and must add nothing, so
    // the final comparison expects just the two wraps of 1.25 and -0.25, in that order.
    const auto note = [&](TWrapMode m) { wraps.push_back(m); };
    EXPECT_DOUBLE_EQ(CheckSpinValue(1.05, 0.0, 1.0, {true, false}, note), 1.0);
    EXPECT_NEAR(CheckSpinValue(1.25, 0.0, 1.0, {true, true}, note), 0.25, 1e-12);
    EXPECT_NEAR(CheckSpinValue(-0.25, 0.0, 1.0, {true, true}, note), 0.75, 1e-12);
    EXPECT_EQ(wraps, (std::vector<TWrapMode>{wmOverMax, wmUnderMin}));
}

TEST(SpinText, RealFormats)
{
    // The digits column counts different things per format. nfStandard shows up to 15 significant
    // digits although the column says 5, nfScientific counts all significant digits (12345.678
    // with 5 gives 1.2346 and the exponent), and nfFixed and nfThousands count decimals. A value
    // that rounds to zero loses its sign: -0.001 with two decimals is 0.00.
    struct Case {
        const char *name;
        double v;
        TNumberFormat format;
        int digits;
        const char *expected;
    } cases[] = {
        {"whole", 15, nfStandard, 5, "15"},
        {"half", 0.5, nfStandard, 5, "0.5"},
        {"negative", -2.25, nfStandard, 5, "-2.25"},
        {"15 digits", 1.0 / 3, nfStandard, 5, "0.333333333333333"},
        {"small fixed", 0.00001, nfStandard, 5, "0.00001"},
        {"tiny", 1e-6, nfStandard, 5, "1E-6"},
        {"large", 1e20, nfStandard, 5, "1E20"},
        {"zero", 0, nfStandard, 5, "0"},
        {"scientific", 12345.678, nfScientific, 5, "1.2346E+0004"},
        {"scientific small", -0.00125, nfScientific, 3, "-1.25E-0003"},
        {"fixed", 1, nfFixed, 2, "1.00"},
        {"fixed rounds", 0.955, nfFixed, 1, "1.0"},
        {"fixed negative zero", -0.001, nfFixed, 2, "0.00"},
        {"thousands", 1234567.5, nfThousands, 2, "1,234,567.50"},
        {"thousands negative", -1234.5, nfThousands, 1, "-1,234.5"},
        {"thousands small", 999, nfThousands, 0, "999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatSpinReal(c.v, c.format, c.digits).toStdString(), c.expected);
    }
}

TEST(SpinText, ParsingWithSeparators)
{
    EXPECT_EQ(ParseSpinReal("1,5"), 15.0); // thousands separators dropped anywhere
    EXPECT_EQ(ParseSpinReal("-1,234.5"), -1234.5);
    EXPECT_EQ(ParseSpinReal("2.5E3"), 2500.0);
    EXPECT_EQ(ParseSpinReal("+.5"), 0.5);
    // Text that is only partly a number must give no value instead of the part that could be read.
    // 1e lacks its exponent digits, 1e999 is beyond the range of double, and inf and 0x10 are
    // spellings that strtod would accept.
    for (const char *bad : {"", "-", "1e", "1.2.3", "abc", "1e999", "--1", "inf", "0x10"})
        EXPECT_FALSE(ParseSpinReal(bad).has_value()) << bad;

    // Another decimal separator is honoured and the point is then refused.
    TIndeSystemData &sep = IndeSystemData();
    // A copy to restore from, since sep refers to the settings that parsing and formatting read.
    // The checks in between are EXPECTs, which do not leave the test on failure, so the restoring
    // line is still reached.
    const TIndeSystemData saved = sep;
    sep.DecimalSeparator = ',';
    sep.ThousandSeparator = '.';
    // With the roles swapped the point is dropped as grouping and the comma starts the fraction,
    // so this is 1234.5 and formatting gives the same text back.
    EXPECT_EQ(ParseSpinReal("1.234,5"), 1234.5);
    EXPECT_EQ(FormatSpinReal(1234.5, nfThousands, 1).toStdString(), "1.234,5");
    sep = saved;

    EXPECT_EQ(ParseSpinInteger("-42", false), -42);
    EXPECT_EQ(ParseSpinInteger("ff", true), 255);
    // Sixteen hex digits fill all 64 bits, and the pattern with every bit set is -1 in two's
    // complement. A minus sign is therefore not part of hex text, as the refused -1 below shows.
    EXPECT_EQ(ParseSpinInteger("FFFFFFFFFFFFFFFF", true), -1);
    for (const char *bad : {"", "1.5", "12a", "99999999999999999999"})
        EXPECT_FALSE(ParseSpinInteger(bad, false).has_value()) << bad;
    EXPECT_FALSE(ParseSpinInteger("10000000000000000", true).has_value()); // 17 digits
    EXPECT_FALSE(ParseSpinInteger("-1", true).has_value());
    // The digit count is a minimum width: 255 is padded to four places, while -1 keeps all sixteen
    // and is not cut to four.
    EXPECT_EQ(FormatSpinInteger(255, true, 4), "00FF");
    EXPECT_EQ(FormatSpinInteger(-1, true, 4), "FFFFFFFFFFFFFFFF");
}

// The separators a locale gives (as the C library spells them) and what the spins use.
TEST(SpinText, LocaleSeparatorsStayUsableAndDistinct)
{
    // Each result must be a single char, and the two must differ. A separator that cannot be used
    // falls back: the decimal to a point, the grouping to whichever of comma and point the decimal
    // leaves free. So a comma for both gives a comma decimal and a point for grouping. No-break
    // spaces become a plain space and the typographic apostrophe a plain one.
    struct Case {
        const char *name, *decimal, *thousands;
        char expectedDecimal, expectedThousand;
    } cases[] = {
        {"C", ".", "", '.', ','},
        {"en_US", ".", ",", '.', ','},
        {"de_DE", ",", ".", ',', '.'},
        {"fr_FR.UTF-8: narrow no-break space", ",", "\u202F", ',', ' '},
        {"fr_FR.ISO-8859-1: no-break space", ",", "\xA0", ',', ' '},
        {"de_CH: typographic apostrophe", ".", "\u2019", '.', '\''},
        {"ar: Arabic separators", "\u066B", "\u066C", '.', ','},
        {"comma decimal, no grouping", ",", "", ',', '.'},
        {"both the comma", ",", ",", ',', '.'},
        {"both the point", ".", ".", '.', ','},
        {"two characters", ".", "''", '.', ','},
        {"a digit", ".", "0", '.', ','},
        {"cut-short UTF-8", ",", "\xE2\x80", ',', '.'},
        {"a space as decimal", " ", ",", '.', ','},
        {"missing", nullptr, nullptr, '.', ','},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The decimal is settled first and the grouping gives way to it, which is why the rows
        // with equal separators keep the decimal they were given.
        const TNumberSeparators s = SeparatorsFromLocale(c.decimal, c.thousands);
        EXPECT_EQ(s.Decimal, c.expectedDecimal);
        EXPECT_EQ(s.Thousand, c.expectedThousand);
    }
    // A French user's spin groups with spaces and reads its own text back.
    TIndeSystemData &sep = IndeSystemData();
    // Saved for the same reason as in the parsing test: the widget tests below count on the comma
    // as the grouping character.
    const TIndeSystemData saved = sep;
    const TNumberSeparators fr = SeparatorsFromLocale(",", "\u202F");
    sep.DecimalSeparator = fr.Decimal;
    sep.ThousandSeparator = fr.Thousand;
    EXPECT_EQ(FormatSpinReal(1234567.5, nfThousands, 1).toStdString(), "1 234 567,5");
    EXPECT_EQ(ParseSpinReal("1 234 567,5"), 1234567.5);
    sep = saved;
}

// ---------------------------------------------------------------- widgets

struct SpinFixture : ::testing::Test {
    // googletest builds a new fixture for each test, so each one has its own window. The controls
    // are children of that window and are deleted with it, so the raw pointers in the tests own
    // nothing.
    TestWindow window;
    QLineEdit *other = nullptr;
    void SetUp() override
    {
        // A second place for the focus to go. It sits below the spins so that it does not cover
        // them.
        other = new QLineEdit(window.Window());
        other->move(0, 200);
    }
    // Returns a spin owned by the window. Each call uses the same position, so a test that makes
    // two spins moves the second one away.
    template <class T> T *Make()
    {
        auto *spin = new T(window.Window());
        spin->setGeometry(10, 10, 120, 26);
        return spin;
    }
    // Takes the focus from the spin, which is when the spin rewrites its text from its value. It
    // needs the window to be active, so call it after window.Show().
    void Leave() { other->setFocus(Qt::TabFocusReason); }
};

TEST_F(SpinFixture, TypingRefusesBadCharactersAndEnterBeeps)
{
    auto *spin = Make<TRealSpin>();
    window.Show();
    spin->setFocus(Qt::TabFocusReason);
    // Empties the field so that the typed keys alone make up the text.
    spin->clear();
    BeepCounter beeps;
    QTest::keyClicks(spin, "1x2e3");
    EXPECT_EQ(spin->text(), "12e3"); // x refused
    EXPECT_EQ(beeps.Count, 1);
    QTest::keyClick(spin, Qt::Key_Return);
    // The count runs on from the refused x, so this second beep belongs to Enter. Enter also takes
    // the value, 12e3 = 12000, which is what the spin falls back to when the next key leaves 12e.
    EXPECT_EQ(beeps.Count, 2);
    EXPECT_DOUBLE_EQ(spin->Value(), 12000);
    QTest::keyClick(spin, Qt::Key_Backspace);
    EXPECT_EQ(spin->text(), "12e");
    EXPECT_DOUBLE_EQ(spin->Value(), 12000); // no parse: last good value
    Leave();
    EXPECT_EQ(spin->text(), "12000");
}

TEST_F(SpinFixture, ThousandsSeparatorIsDroppedWhenTyped)
{
    auto *spin = Make<TRealSpin>();
    window.Show();
    spin->setFocus(Qt::TabFocusReason);
    spin->clear();
    // The comma is accepted as a character but means nothing to the parser, so 1,5 reads as 15 and
    // not as 1.5. The text is tidied to match only on leaving.
    QTest::keyClicks(spin, "1,5");
    EXPECT_DOUBLE_EQ(spin->Value(), 15);
    Leave();
    EXPECT_EQ(spin->text(), "15");
}

TEST_F(SpinFixture, EmptyFieldRestoresLastValueOnLeaving)
{
    auto *real = Make<TRealSpin>();
    auto *integer = Make<TIntegerSpin>();
    integer->move(10, 50);
    real->SetValue(2.5);
    integer->SetValue(7);
    window.Show();
    // The casts give both spins one element type, so the same steps run on the real and the
    // integer control.
    for (QLineEdit *edit : {static_cast<QLineEdit *>(real), static_cast<QLineEdit *>(integer)}) {
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        // With everything selected, one Delete empties the field. Empty text is not a number, so
        // leaving must bring back 2.5 and 7 and not zero.
        QTest::keyClick(edit, Qt::Key_Delete);
        EXPECT_EQ(edit->text(), "");
        Leave();
    }
    EXPECT_EQ(real->text(), "2.5");
    EXPECT_EQ(integer->text(), "7");
}

TEST_F(SpinFixture, IntegerSpinKeepsLastGoodValueForDecimalText)
{
    auto *spin = Make<TIntegerSpin>();
    spin->SetValue(4);
    window.Show();
    spin->setFocus(Qt::TabFocusReason);
    spin->clear();
    BeepCounter beeps;
    QTest::keyClicks(spin, "1.5");
    EXPECT_EQ(beeps.Count, 0); // every key accepted
    // On its way to 1.5 the text was 1, which is a whole number, yet the value is still the 4 set
    // before typing. The spin must not take such a passing text as the value to fall back to.
    EXPECT_EQ(spin->Value(), 4);
    Leave();
    EXPECT_EQ(spin->text(), "4");
}

TEST_F(SpinFixture, EditorDisabledRefusesTypingButArrowsStep)
{
    auto *spin = Make<TRealSpin>();
    spin->SetEditorEnabled(false);
    spin->SetValue(3);
    window.Show();
    spin->setFocus(Qt::TabFocusReason);
    // Drops the selection that keyboard focus made and puts the cursor behind the 3, so Backspace
    // would have a character to remove.
    spin->end(false);
    BeepCounter beeps;
    QTest::keyClick(spin, Qt::Key_5);
    QTest::keyClick(spin, Qt::Key_Backspace);
    QTest::keyClick(spin, Qt::Key_Delete);
    EXPECT_EQ(spin->text(), "3");
    // Three keys but two beeps. With the cursor at the end there is nothing for Delete to remove;
    // the table in the next test likewise expects a beep for Ctrl+Backspace and none for
    // Ctrl+Delete.
    EXPECT_EQ(beeps.Count, 2);
    // Turning the editor off blocks typing, not stepping: the arrow button takes 3 to 4 and two
    // Down keys bring it to 2.
    QTest::mouseClick(spin->Button()->UpButton(), Qt::LeftButton);
    EXPECT_EQ(spin->text(), "4");
    QTest::keyClick(spin, Qt::Key_Down);
    QTest::keyClick(spin, Qt::Key_Down);
    EXPECT_EQ(spin->text(), "2");
}

// Every way of putting text into the field passes the character filter, and with the
// editor off none of them changes the text.
TEST_F(SpinFixture, TextFromEveryPathPassesTheFilter)
{
    // Text committed by an input method arrives without key presses, so a filter that looked at
    // keys alone would miss it.
    const auto commit = [](QWidget *w, const QString &s) {
        QInputMethodEvent e;
        e.setCommitString(s);
        QCoreApplication::sendEvent(w, &e);
    };
    // A drop at the text's end; returns whether the drag was shown as accepted.
    const auto drop = [](QWidget *w, const QString &s) {
        QMimeData mime;
        mime.setText(s);
        // The middle of the field lies to the right of the short text 3.25, so the dropped text
        // lands behind it.
        const QPointF at(w->width() / 2, w->height() / 2);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The drop below is sent whatever the answer to this event, so the field must refuse bad
        // text at the drop itself as well. sendEvent delivers at once, which lets the mime data
        // live on the stack.
        QCoreApplication::sendEvent(w, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &dropped);
    };
    // Builds an action for the table. The inner lambda copies k and m because it is called after
    // this one has returned.
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::ControlModifier) {
        return [k, m](TRealSpin *spin) { QTest::keyClick(spin, k, m); };
    };
    // Each row starts from 3.25 with the cursor at the end, so committing 12 gives 3.2512. Text is
    // taken whole or not at all: 1x adds not even its 1. The beeps column also fixes which
    // refusals are silent: a bad input-method commit or paste beeps once, a refused drop does not.
    struct Case {
        const char *name;
        bool editor;
        std::function<void(TRealSpin *)> act;
        const char *text;
        int beeps;
    } cases[] = {
        {"input method: digits", true, [&](TRealSpin *s) { commit(s, "12"); }, "3.2512", 0},
        {"input method: letters", true, [&](TRealSpin *s) { commit(s, "1x"); }, "3.25", 1},
        {"input method: full-width digits", true, [&](TRealSpin *s) { commit(s, u8"\uFF11"); }, "3.25", 1},
        {"input method: editor off", false, [&](TRealSpin *s) { commit(s, "5"); }, "3.25", 1},
        {"drop: digits", true, [&](TRealSpin *s) { drop(s, "7"); }, "3.257", 0},
        {"drop: letters", true, [&](TRealSpin *s) { drop(s, "abc"); }, "3.25", 0},
        {"drop: a line break", true, [&](TRealSpin *s) { drop(s, "7\n"); }, "3.25", 0},
        {"drop: editor off", false, [&](TRealSpin *s) { drop(s, "7"); }, "3.25", 0},
        {"paste: letters", true,
         [](TRealSpin *s) {
             QGuiApplication::clipboard()->setText("x1");
             QTest::keyClick(s, Qt::Key_V, Qt::ControlModifier);
         },
         "3.25", 1},
        {"middle-button paste: editor off", false,
         [](TRealSpin *s) {
             // The Selection clipboard is X11's separate buffer for middle-button paste, so this
             // path does not go through Ctrl+V.
             QGuiApplication::clipboard()->setText("9", QClipboard::Selection);
             QTest::mouseClick(s, Qt::MiddleButton, {}, QPoint(10, s->height() / 2));
         },
         "3.25", 0},
        {"Ctrl+Backspace: editor off", false, key(Qt::Key_Backspace), "3.25", 1},
        {"Ctrl+Delete: editor off", false,
         [&](TRealSpin *s) {
             // At the end of the text Delete would have nothing to remove and the row would pass
             // without testing anything, so the cursor goes to the start first.
             s->home(false);
             key(Qt::Key_Delete)(s);
         },
         "3.25", 0},
        {"Ctrl+K: editor off", false,
         [&](TRealSpin *s) {
             // Ctrl+K deletes from the cursor to the end, so it too needs the cursor at the start
             // to have something to delete.
             s->home(false);
             key(Qt::Key_K)(s);
         },
         "3.25", 0},
        {"Ctrl+Z after typing: editor off", false,
         [&](TRealSpin *s) {
             // Types a character while typing is allowed, so that there is something to undo. Once
             // the editor is off, undo must leave 3.251 alone.
             s->SetEditorEnabled(true);
             QTest::keyClick(s, Qt::Key_1);
             s->SetEditorEnabled(false);
             key(Qt::Key_Z)(s);
         },
         "3.251", 0},
        {"Ctrl+Backspace: editor on", true, key(Qt::Key_Backspace), "3.", 0},
    };
    auto *spin = Make<TRealSpin>();
    window.Show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All rows use the same spin, so each one first undoes what the row before left behind,
        // including a disabled editor.
        spin->SetEditorEnabled(true);
        spin->SetValue(3.25);
        spin->setFocus(Qt::TabFocusReason);
        // Keyboard focus selects the whole text, and anything entered would then replace 3.25.
        // Going to the end clears the selection.
        spin->end(false);
        spin->SetEditorEnabled(c.editor);
        // Made after the preparation, so only beeps from the action count. It is destroyed at the
        // end of the row, and the next row starts again from zero.
        BeepCounter beeps;
        c.act(spin);
        EXPECT_EQ(spin->text().toStdString(), c.text);
        EXPECT_EQ(beeps.Count, c.beeps);
    }
}

TEST_F(SpinFixture, KeyboardFocusSelectsAllAndPasteNeedsTheEditor)
{
    auto *spin = Make<TIntegerSpin>();
    spin->SetValue(123);
    window.Show();
    spin->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(spin->selectedText(), "123");
    QGuiApplication::clipboard()->setText("77");
    spin->SetEditorEnabled(false);
    // The refused paste must leave the selection as it was. The next paste then replaces all of
    // 123, giving 77 and not a longer number.
    QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(spin->text(), "123");
    spin->SetEditorEnabled(true);
    QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(spin->text(), "77");
    EXPECT_EQ(spin->Value(), 77);
}

TEST_F(SpinFixture, ArrowButtonsKeysAndCtrlSteps)
{
    auto *spin = Make<TRealSpin>();
    spin->SetUseLimit(true);
    spin->SetMinValue(0);
    spin->SetMaxValue(1);
    spin->SetIncrement(0.1);
    spin->SetNumFormat(nfFixed);
    spin->SetDigits(2);
    spin->SetValue(0.95);
    window.Show();
    int changes = 0;
    // Set after the starting value, so the count covers the clicks alone.
    spin->OnChange = [&](QObject *sender) {
        EXPECT_EQ(sender, spin);
        ++changes;
    };
    // 0.95 + 0.1 would be 1.05; the limit holds it at 1, and the fixed format shows 1.00.
    QTest::mouseClick(spin->Button()->UpButton(), Qt::LeftButton);
    EXPECT_EQ(spin->text(), "1.00");
    EXPECT_DOUBLE_EQ(spin->Value(), 1.0);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(spin->hasFocus()); // pressing an arrow focuses the edit
    // Ctrl makes a step ten times as large: 1.0 - 10 * 0.1 is 0.
    QTest::mouseClick(spin->Button()->DownButton(), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(spin->text(), "0.00");

    auto *integer = Make<TIntegerSpin>();
    integer->move(10, 60);
    integer->setFocus(Qt::TabFocusReason);
    QTest::keyClick(integer, Qt::Key_Up);
    QTest::keyClick(integer, Qt::Key_Up, Qt::ControlModifier);
    // One plain step and one Ctrl step from 0: 1 + 10 = 11.
    EXPECT_EQ(integer->Value(), 11);
    QTest::keyClick(integer, Qt::Key_Down);
    EXPECT_EQ(integer->text(), "10");

    // A read-only spin beeps and keeps its value.
    integer->setReadOnly(true);
    BeepCounter beeps;
    QTest::keyClick(integer, Qt::Key_Up);
    EXPECT_EQ(integer->text(), "10");
    EXPECT_EQ(beeps.Count, 1);
}

TEST_F(SpinFixture, WrapFiresOnWrap)
{
    auto *spin = Make<TIntegerSpin>();
    spin->SetUseLimit(true);
    spin->SetWrap(true);
    // The minimum is not set here; the results below rely on it being 0.
    spin->SetMaxValue(10);
    spin->SetValue(9);
    std::vector<TWrapMode> wraps;
    spin->OnWrap = [&](QObject *, TWrapMode m) { wraps.push_back(m); };
    window.Show();
    // 9 + 1 reaches the maximum, which counts as the minimum, so the text is 0 and 10 is not
    // shown. Stepping down gives -1, and -1 + 10 = 9.
    spin->UpClick();
    EXPECT_EQ(spin->text(), "0");
    spin->DownClick();
    EXPECT_EQ(spin->text(), "9");
    EXPECT_EQ(wraps, (std::vector<TWrapMode>{wmOverMax, wmUnderMin}));
}

TEST_F(SpinFixture, OwnerIncrementLetsTheOwnerStep)
{
    auto *spin = Make<TIntegerSpin>();
    spin->SetOwnerIncrement(true);
    spin->SetValue(3);
    // The handler gets the value by reference and changes it in place, with inc giving the
    // direction. Starting at 3 the value runs 6, 3, 1, the last because 3 / 2 is a whole-number
    // division.
    spin->OnIncrement = [](QObject *, bool inc, std::int64_t &v) { v = inc ? v * 2 : v / 2; };
    spin->UpClick();
    EXPECT_EQ(spin->Value(), 6);
    spin->DownClick();
    spin->DownClick();
    EXPECT_EQ(spin->Value(), 1);
}

TEST_F(SpinFixture, HexMode)
{
    auto *spin = Make<TIntegerSpin>();
    spin->SetValue(255);
    spin->SetHexMode(true);
    EXPECT_EQ(spin->text(), "00FF");
    window.Show();
    spin->setFocus(Qt::TabFocusReason);
    spin->clear();
    BeepCounter beeps;
    // g is not a hex digit and the minus sign is refused in hex mode, hence two beeps and the text
    // 1A, which is 1 * 16 + 10 = 26.
    QTest::keyClicks(spin, "1g-A");
    EXPECT_EQ(spin->text(), "1A");
    EXPECT_EQ(beeps.Count, 2);
    EXPECT_EQ(spin->Value(), 26);
    // Changing the width or the mode rewrites the text from the value at once, without waiting for
    // the focus to leave.
    spin->SetHexDigits(6);
    EXPECT_EQ(spin->text(), "00001A");
    spin->SetHexMode(false);
    EXPECT_EQ(spin->text(), "26");
}

TEST_F(SpinFixture, NoEventSettersFireNothing)
{
    auto *spin = Make<TRealSpin>();
    auto *integer = Make<TIntegerSpin>();
    int changes = 0;
    spin->OnChange = [&](QObject *) { ++changes; };
    integer->OnChange = [&](QObject *) { ++changes; };
    spin->SetValueNoEvent(4.5);
    integer->SetValueNoEvent(12);
    EXPECT_EQ(spin->text(), "4.5");
    EXPECT_EQ(integer->text(), "12");
    EXPECT_EQ(changes, 0);
    // The block is lifted again after the call; if it stayed on, the SetValue(5) below would go
    // unreported.
    EXPECT_FALSE(spin->BlockChangeEvent());
    spin->SetValue(4.5); // same text: no change
    EXPECT_EQ(changes, 0);
    spin->SetValue(5);
    EXPECT_EQ(changes, 1);
}

TEST_F(SpinFixture, UnitsPanelNarrowsTheText)
{
    auto *spin = Make<TRealSpin>();
    window.Show();
    // The right margin without units, kept as the base to compare with, so the test does not
    // depend on how much room the arrows take.
    const int plain = spin->textMargins().right();
    spin->SetUnitsString("deg");
    EXPECT_TRUE(spin->UnitsPanel()->isVisible());
    const int auto_ = spin->UnitsPanel()->width();
    EXPECT_EQ(auto_, spin->UnitsPanel()->fontMetrics().horizontalAdvance("deg") + 6);
    EXPECT_EQ(spin->textMargins().right(), plain + auto_);
    // right() is the last pixel inside the panel, x + width - 1, so adding 1 gives the first pixel
    // after it, where the arrows begin.
    EXPECT_EQ(spin->UnitsPanel()->geometry().right() + 1, spin->Button()->x());
    spin->SetPanelWidth(40);
    EXPECT_EQ(spin->UnitsPanel()->width(), 40);
    // Empty units hide the panel and give its room back to the text, even though a width of 40 is
    // still set.
    spin->SetUnitsString("");
    EXPECT_FALSE(spin->UnitsPanel()->isVisible());
    EXPECT_EQ(spin->textMargins().right(), plain);
    // The arrows fill the edit's height inside its frame, on the right.
    EXPECT_LE(spin->Button()->geometry().right(), spin->width() - 1);
    EXPECT_EQ(spin->Button()->width(), 15);
}

TEST_F(SpinFixture, VectorSpinSyncsValuesWithOneChange)
{
    auto *vector = new TVectorSpin(window.Window());
    vector->setGeometry(0, 0, 300, 50);
    vector->SetSyncValues(true);
    int changes = 0;
    vector->OnChange = [&](QObject *sender) {
        EXPECT_EQ(sender, vector);
        ++changes;
    };
    window.Show();
    TRealSpin *y = vector->Spin(1);
    y->setFocus(Qt::TabFocusReason);
    y->selectAll();
    // With the text selected, the key replaces it, so Y becomes 2 and is copied to X and Z. The
    // owner must hear of this once, from the vector control, and not once per axis.
    QTest::keyClick(y, Qt::Key_2);
    EXPECT_EQ(changes, 1);
    EXPECT_VEC_NEAR(vector->GetVector(), MakeVector(2, 2, 2), 0);
    EXPECT_EQ(vector->Spin(0)->text(), "2");

    // An equal value fires nothing; a new one fires once.
    vector->SetSyncValues(false);
    changes = 0;
    vector->SetXValue(2);
    EXPECT_EQ(changes, 0);
    vector->SetVector(MakeVector(1, 2, 3));
    // With syncing off the axes go from (2, 2, 2) to (1, 2, 3). X and Z each report a change.
    EXPECT_EQ(changes, 2); // Y kept its value
    EXPECT_VEC_NEAR(vector->GetVector(), MakeVector(1, 2, 3), 0);
}

TEST_F(SpinFixture, VectorSpinLayout)
{
    auto *vector = new TVectorSpin(window.Window());
    vector->setGeometry(0, 0, 300, 50);
    window.Show();
    // Spins 30 % of the width (90), gaps a quarter of the rest (7).
    EXPECT_EQ(vector->Spin(0)->width(), 90);
    EXPECT_EQ(vector->Spin(0)->x(), 7 + 1);
    EXPECT_EQ(vector->Spin(1)->x(), 90 + 2 * 7 + 1);
    EXPECT_EQ(vector->Spin(2)->x(), 2 * 90 + 3 * 7 + 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vector->Label(i)->x(), vector->Spin(i)->x());
        // bottom() is the label's last row of pixels, so each label ends directly above its spin.
        EXPECT_EQ(vector->Label(i)->geometry().bottom() + 1, vector->Spin(i)->y());
    }
    EXPECT_EQ(vector->XCaption(), "X");
    // Disabling the parent has to reach the spins and labels inside it.
    vector->setEnabled(false);
    EXPECT_FALSE(vector->Spin(2)->isEnabled());
    EXPECT_FALSE(vector->Label(2)->isEnabled());
}

} // namespace
