/*
 * Converts the text of an integer spin to a 64-bit number and back, in decimal or hexadecimal, and
 * steps it. The text holds the current value: Value parses it and falls back on FLastValue when it
 * is not a number, and SetValue writes it anew. Both pass the number through the limits, and a
 * step is a read followed by a write.
 */
#include "intspin.h"

#include "NumberSettings.h"

std::optional<std::int64_t> ParseSpinInteger(const QString &Text, bool Hex)
{
    const QString s = Text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    if (Hex) {
        // Sixteen digits fill 64 bits; more would push the leading ones out of the shift below.
        if (s.size() > 16)
            return std::nullopt;
        std::uint64_t v = 0;
        for (QChar ch : s) {
            const int d = QStringLiteral("0123456789ABCDEF").indexOf(ch.toUpper());
            if (d < 0)
                return std::nullopt;
            v = v << 4 | std::uint64_t(d);
        }
        // The top bit becomes the sign, so sixteen F digits give -1.
        return std::int64_t(v);
    }
    bool ok = false;
    const qlonglong v = s.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return std::int64_t(v);
}

QString FormatSpinInteger(std::int64_t V, bool Hex, int Digits)
{
    if (!Hex)
        return QString::number(qlonglong(V));
    // Digits is a least width, never a cut: 255 with 4 digits gives 00FF, while -1 always takes
    // sixteen.
    return QString::number(quint64(V), 16).toUpper().rightJustified(Digits, QLatin1Char('0'));
}

TIntegerSpin::TIntegerSpin(QWidget *Parent) : TCustomSpin(Parent)
{
    FLastValue = ParseSpinInteger(text(), false).value_or(0);
}

std::int64_t TIntegerSpin::CheckValue(std::int64_t V)
{
    return CheckSpinValue(V, FMinValue, FMaxValue, Limits(), [this](TWrapMode M) { DoWrap(M); });
}

std::int64_t TIntegerSpin::Value()
{
    if (const auto parsed = ParseSpinInteger(text(), FHexMode)) {
        const std::int64_t v = CheckValue(*parsed);
        FLastValue = v;
        return v;
    }
    // Reached while the text is empty or half typed, such as a lone minus sign.
    return FLastValue;
}

void TIntegerSpin::SetValue(std::int64_t W)
{
    FLastValue = W;
    SetTextIfChanged(FormatSpinInteger(CheckValue(W), FHexMode, FHexDigits));
}

void TIntegerSpin::SetValueNoEvent(std::int64_t W)
{
    // The former state is put back, also after an exception, so a block set by the caller
    // survives.
    const bool old = BlockChangeEvent();
    SetBlockChangeEvent(true);
    try {
        SetValue(W);
    } catch (...) {
        SetBlockChangeEvent(old);
        throw;
    }
    SetBlockChangeEvent(old);
}

void TIntegerSpin::SetHexMode(bool V)
{
    if (V == FHexMode)
        return;
    // Read before the mode flips: the text 10 means ten in decimal but sixteen in hexadecimal.
    const std::int64_t v = Value();
    FHexMode = V;
    SetValue(v);
}

void TIntegerSpin::SetHexDigits(int V)
{
    if (V == FHexDigits)
        return;
    const std::int64_t v = Value();
    FHexDigits = V;
    SetValue(v);
}

void TIntegerSpin::DoIncrement(bool Inc)
{
    std::int64_t w = Value();
    if (OnIncrement)
        OnIncrement(this, Inc, w);
    SetValue(w);
}

void TIntegerSpin::Step(bool Up)
{
    if (isReadOnly()) {
        SpinBeep();
        return;
    }
    // Here OnIncrement decides the new value; FIncrement and the Ctrl factor play no part.
    if (FOwnerIncrement) {
        DoIncrement(Up);
        return;
    }
    const std::int64_t k = CtrlHeld() ? 10 : 1;
    // Wrapping arithmetic: a step past the 64-bit range is not undefined behaviour.
    const std::uint64_t step = std::uint64_t(FIncrement) * std::uint64_t(k);
    const std::uint64_t v = std::uint64_t(Value());
    SetValue(std::int64_t(Up ? v + step : v - step));
}

void TIntegerSpin::UpClick()
{
    Step(true);
}
void TIntegerSpin::DownClick()
{
    Step(false);
}

bool TIntegerSpin::IsValidChar(char32_t C) const
{
    if (C < 32)
        return C != 13;
    if (FHexMode)
        return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
    return C == '+' || C == '-' || (C >= '0' && C <= '9') || C == char32_t(IndeSystemData().DecimalSeparator);
}

void TIntegerSpin::NormaliseOnExit()
{
    if (text().isEmpty())
        SetValue(FLastValue);
    // Rewrites the text in its standard form, so 007 becomes 7 in decimal mode.
    SetValue(Value());
}
