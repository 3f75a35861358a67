#pragma once
// A spin edit for a double, shown in one of four number formats.
#include "SpinButtons.h"

#include <optional>

enum TNumberFormat { nfStandard, nfScientific, nfFixed, nfThousands };

// (Sender, Inc: True for a step up, the value to change in place).
using TRealIncEvent = std::function<void(QObject *Sender, bool Inc, double &Value)>;

// V as the spin shows it, with the separators of IndeSystemData():
//  nfStandard   the shortest general form with up to 15 significant digits (15, 0.5,
//               1E20, 1E-6);
//  nfScientific Digits significant digits and a signed exponent of 4 or more digits
//               (1.2346E+0004);
//  nfFixed      Digits decimals;
//  nfThousands  Digits decimals with thousands separators (1,234.50).
QString FormatSpinReal(double V, TNumberFormat Format, int Digits);
// The text with every thousands separator removed, read as a number with the decimal
// separator of IndeSystemData(); nothing when it does not parse.
std::optional<double> ParseSpinReal(const QString &Text);

class TRealSpin : public TCustomSpin {
  public:
    explicit TRealSpin(QWidget *Parent = nullptr);

    double Increment() const { return FIncrement; }
    void SetIncrement(double V) { FIncrement = V; }
    double MinValue() const { return FMinValue; }
    void SetMinValue(double V) { FMinValue = V; }
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double V) { FMaxValue = V; }
    int Digits() const { return FDigits; }
    void SetDigits(int V) { FDigits = V; }
    TNumberFormat NumFormat() const { return FNumFormat; }
    void SetNumFormat(TNumberFormat V) { FNumFormat = V; }
    // The stored value: always the text as parsed and checked.
    double Value() const { return FValue; }
    void SetValue(double W);
    // Writes Value without firing OnChange.
    void SetValueNoEvent(double W);
    bool OwnerIncrement() const { return FOwnerIncrement; }
    void SetOwnerIncrement(bool V) { FOwnerIncrement = V; }
    double LastValue() const { return FLastValue; }

    TRealIncEvent OnIncrement;

    double CheckValue(double V);
    void DisplayValue(double V);
    void UpClick() override;
    bool IsValidChar(char32_t C) const override;
    void DownClick() override;

  protected:
    void NormaliseOnExit() override;
    void TextChanged() override;
    void changeEvent(QEvent *Event) override;

  private:
    double TextToValue();
    void Step(bool Up);
    void DoIncrement(bool Inc);

    double FIncrement = 1.0;
    double FMinValue = 0;
    double FMaxValue = 0;
    int FDigits = 5;
    TNumberFormat FNumFormat = nfStandard;
    double FValue = 0;
    bool FOwnerIncrement = false;
    double FLastValue = 0;
};
