/*
 * Edits a double as text and keeps the number and the text in step. A value set by code or by an
 * arrow step is checked against the limits, stored and formatted; when that changes the text, the
 * edit's change signal parses it back into the stored value, which thus becomes as precise as the
 * display. Typed text takes only the second half of that path. Formatting and parsing both read
 * their separators from IndeSystemData(), and the last good value stands in for text that does not
 * parse.
 */
#include "Realspin.h"

#include "DigitGrouping.h"
#include "NumberSettings.h"
#include "Vectors.h"

#include <QEvent>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::string WithSeparators(std::string S, bool Thousands)
{
    const TIndeSystemData &sep = IndeSystemData();
    // The point is replaced before grouping, while the only '.' in S is the decimal one. With ','
    // for decimals and '.' for thousands, 1234.50 first becomes 1234,50 and then 1.234,50.
    std::size_t dot = S.find('.');
    if (dot != std::string::npos)
        S[dot] = sep.DecimalSeparator;
    if (Thousands)
        S = GroupThousands(std::move(S), std::string_view(&sep.ThousandSeparator, 1));
    return S;
}

// Rounds through %.14e, strips trailing zeros and places the point by hand. For 1234.5 the digits
// are 12345 and the exponent is 3, so four digits go before the point.
std::string StandardForm(double V)
{
    // Negative zero also compares equal to 0 and so loses its sign.
    if (V == 0)
        return "0";
    if (std::isnan(V))
        return "NAN";
    if (std::isinf(V))
        return V > 0 ? "INF" : "-INF";
    // 15 significant digits and the decimal exponent.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", V);
    std::string s = buf;
    const bool negative = s[0] == '-';
    if (negative)
        s.erase(0, 1);
    const std::size_t e = s.find('e');
    const int exponent = std::stoi(s.substr(e + 1));
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out;
    // Exponents from -5 to 14 are written out in full, so 0.00001 stays plain while 1E-6 and 1E15
    // take the E form.
    if (exponent >= 15 || exponent < -5) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += "E" + std::to_string(exponent);
    } else if (exponent >= 0) {
        std::string ip = digits.substr(0, std::min<std::size_t>(digits.size(), exponent + 1));
        // Puts back the zeros stripped from a whole number: 100 has the single digit 1 and
        // exponent 2, so two zeros are added.
        ip.append(std::size_t(exponent + 1) - ip.size(), '0');
        out = ip;
        if (digits.size() > std::size_t(exponent + 1))
            out += "." + digits.substr(exponent + 1);
    } else
        out = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    return negative ? "-" + out : out;
}

// Digits counts significant digits and is held to 1..18; printf wants the decimals, hence Digits -
// 1. Its exponent is padded to four digits: 12345.6 with 5 digits goes from 1.2346E+04 to
// 1.2346E+0004.
std::string ScientificForm(double V, int Digits)
{
    if (!std::isfinite(V))
        return StandardForm(V);
    if (Digits < 1)
        Digits = 1;
    if (Digits > 18)
        Digits = 18;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", Digits - 1, V);
    std::string s = buf;
    const std::size_t e = s.find('E');
    const int exponent = std::stoi(s.substr(e + 1));
    std::string exp = std::to_string(std::abs(exponent));
    exp.insert(0, exp.size() < 4 ? 4 - exp.size() : 0, '0');
    return s.substr(0, e) + "E" + (exponent < 0 ? "-" : "+") + exp;
}

std::string FixedForm(double V, int Digits)
{
    if (!std::isfinite(V))
        return StandardForm(V);
    return FormatFixed(V, Digits, '.');
}

} // namespace

QString FormatSpinReal(double V, TNumberFormat Format, int Digits)
{
    std::string s;
    switch (Format) {
    case nfStandard:
        s = WithSeparators(StandardForm(V), false);
        break;
    case nfScientific:
        s = WithSeparators(ScientificForm(V, Digits), false);
        break;
    case nfFixed:
        s = WithSeparators(FixedForm(V, Digits), false);
        break;
    case nfThousands:
        // INF and NAN have no digits to group.
        s = WithSeparators(FixedForm(V, Digits), std::isfinite(V));
        break;
    }
    return QString::fromStdString(s);
}

std::optional<double> ParseSpinReal(const QString &Text)
{
    const TIndeSystemData &sep = IndeSystemData();
    std::string s;
    for (QChar ch : Text.trimmed()) {
        if (ch.unicode() > 127)
            return std::nullopt;
        const char c = char(ch.unicode());
        // Thousands separators are dropped wherever they stand, so with ',' the text 1,2,3 reads
        // as 123.
        if (c == sep.ThousandSeparator)
            continue;
        if (c == sep.DecimalSeparator)
            s += '.';
        else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E')
            s += c;
        else
            return std::nullopt;
    }
    std::size_t start = 0;
    bool negative = false;
    // std::from_chars does not take a leading '+', so the sign is read here. A second sign is
    // refused below, since from_chars would accept the '-' in +-5.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        start = 1;
    }
    if (start >= s.size() || s[start] == '+' || s[start] == '-')
        return std::nullopt;
    double v = 0;
    const char *first = s.data() + start, *last = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // The whole text must be used up: 1E fails because the E is left unread.
    if (ptr != last || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return std::nullopt;
    if (ec == std::errc::result_out_of_range)
        return std::nullopt;
    return negative ? -v : v;
}

TRealSpin::TRealSpin(QWidget *Parent) : TCustomSpin(Parent)
{
    // The base constructor wrote its text before connecting the change signal, so the value has to
    // be read from it here.
    FValue = ParseSpinReal(text()).value_or(0);
    FLastValue = FValue;
}

double TRealSpin::CheckValue(double V)
{
    return CheckSpinValue(V, FMinValue, FMaxValue, Limits(), [this](TWrapMode M) { DoWrap(M); });
}

void TRealSpin::SetValue(double W)
{
    const double v = CheckValue(W);
    // Stored before the display, because text that does not parse back, such as INF, makes
    // TextToValue return FLastValue.
    FLastValue = v;
    FValue = v;
    DisplayValue(v);
}

void TRealSpin::SetValueNoEvent(double W)
{
    // The earlier state is put back, not simply false, so a call made while events are already
    // blocked leaves them blocked.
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

void TRealSpin::DisplayValue(double V)
{
    SetTextIfChanged(FormatSpinReal(CheckValue(V), FNumFormat, FDigits));
}

double TRealSpin::TextToValue()
{
    if (const auto parsed = ParseSpinReal(text())) {
        // Only the value is limited here; the typed text stays as it is until the field is left.
        const double v = CheckValue(*parsed);
        FLastValue = v;
        return v;
    }
    return FLastValue;
}

void TRealSpin::TextChanged()
{
    // The value is stored before the base fires OnChange, so a handler reads the new one.
    FValue = TextToValue();
    TCustomSpin::TextChanged();
}

void TRealSpin::DoIncrement(bool Inc)
{
    // The handler changes w in place; without a handler the current value is just set again.
    double w = FValue;
    if (OnIncrement)
        OnIncrement(this, Inc, w);
    SetValue(w);
}

void TRealSpin::Step(bool Up)
{
    if (isReadOnly()) {
        SpinBeep();
        return;
    }
    if (FOwnerIncrement) {
        DoIncrement(Up);
        return;
    }
    const double step = FIncrement * (CtrlHeld() ? 10 : 1);
    SetValue(Up ? FValue + step : FValue - step);
}

void TRealSpin::UpClick()
{
    Step(true);
}
void TRealSpin::DownClick()
{
    Step(false);
}

bool TRealSpin::IsValidChar(char32_t C) const
{
    // Control characters pass, so that keys such as Backspace reach the edit; Enter (13) does not.
    if (C < 32)
        return C != 13;
    const TIndeSystemData &sep = IndeSystemData();
    return C == '+' || C == '-' || (C >= '0' && C <= '9') || C == 'E' || C == 'e' ||
           C == char32_t(sep.DecimalSeparator) || C == char32_t(sep.ThousandSeparator);
}

void TRealSpin::NormaliseOnExit()
{
    // Rewrites whatever was typed in the spin's own format: with a maximum of 100 and no wrapping,
    // a typed 500 is already stored as 100, and the text now follows.
    if (text().isEmpty())
        SetValue(FLastValue);
    SetValue(FValue);
}

void TRealSpin::changeEvent(QEvent *Event)
{
    TCustomSpin::changeEvent(Event);
    if (Event->type() == QEvent::LocaleChange) {
        // Show the value as the user's locale writes numbers, then put the program's
        // separator mode back.
        const bool fromLocale = IndeSystemData().FromLocale;
        SetNumberSeparators(true);
        // Must run while the locale's separators are in force, because changing the text parses it
        // at once.
        DisplayValue(FValue);
        SetNumberSeparators(fromLocale);
    }
}
