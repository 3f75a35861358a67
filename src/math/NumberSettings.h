#pragma once
// The one object that holds the decimal and thousands separators used to format and
// parse numbers in the program's own controls.
struct TIndeSystemData {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    bool FromLocale = false;
};
TIndeSystemData &IndeSystemData();
// From the user locale (falling back to '.' and ','), or the plain '.' and ','.
void SetNumberSeparators(bool FromLocale);
