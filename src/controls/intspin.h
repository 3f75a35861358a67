#pragma once
// A spin edit for a 64-bit integer, shown in decimal or in upper-case hexadecimal.
#include "SpinButtons.h"

#include <cstdint>
#include <optional>

// (Sender, Inc: True for a step up, the value to change in place).
using TIntegerIncEvent = std::function<void(QObject *Sender, bool Inc, std::int64_t &Value)>;

// The text as a 64-bit integer: an optional sign and decimal digits, or, in hex mode, up
// to 16 hexadecimal digits (the bit pattern). Nothing for any other text.
std::optional<std::int64_t> ParseSpinInteger(const QString &Text, bool Hex);
// Decimal, or upper-case hexadecimal with at least Digits digits and no prefix.
QString FormatSpinInteger(std::int64_t V, bool Hex, int Digits);

class TIntegerSpin : public TCustomSpin {
  public:
    explicit TIntegerSpin(QWidget *Parent = nullptr);

    std::int64_t Increment() const { return FIncrement; }
    void SetIncrement(std::int64_t V) { FIncrement = V; }
    std::int64_t MinValue() const { return FMinValue; }
    void SetMinValue(std::int64_t V) { FMinValue = V; }
    std::int64_t MaxValue() const { return FMaxValue; }
    void SetMaxValue(std::int64_t V) { FMaxValue = V; }
    // The parsed and checked text, or the last good value when the text does not
    // parse. Reading can fire OnWrap.
    std::int64_t Value();
    void SetValue(std::int64_t W);
    // Writes Value without firing OnChange.
    void SetValueNoEvent(std::int64_t W);
    bool OwnerIncrement() const { return FOwnerIncrement; }
    void SetOwnerIncrement(bool V) { FOwnerIncrement = V; }
    bool HexMode() const { return FHexMode; }
    void SetHexMode(bool V);
    int HexDigits() const { return FHexDigits; }
    void SetHexDigits(int V);
    std::int64_t LastValue() const { return FLastValue; }

    // Steps done by the owner when OwnerIncrement is on.
    TIntegerIncEvent OnIncrement;

    std::int64_t CheckValue(std::int64_t V);
    void UpClick() override;
    bool IsValidChar(char32_t C) const override;
    void DownClick() override;

  protected:
    void NormaliseOnExit() override;

  private:
    void Step(bool Up);
    void DoIncrement(bool Inc);

    std::int64_t FIncrement = 1;
    std::int64_t FMinValue = 0;
    std::int64_t FMaxValue = 0;
    bool FOwnerIncrement = false;
    bool FHexMode = false;
    int FHexDigits = 4;
    std::int64_t FLastValue = 0;
};
