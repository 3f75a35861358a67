#pragma once
// The one object that holds the decimal and thousands separators used to format and
// parse numbers in the program's own controls.
struct TIndeSystemData {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    bool FromLocale = false;
};
TIndeSystemData &IndeSystemData();
// From the user locale (see SeparatorsFromLocale), or the plain '.' and ','.
void SetNumberSeparators(bool FromLocale);

struct TNumberSeparators {
    char Decimal;
    char Thousand;
};
// The separators for a locale whose decimal point and thousands separator the C library
// gives as these strings (UTF-8, or one byte of a Latin-1 code set). Each is one ASCII
// character, kept as the locale gives it when it is one, else the ASCII character it
// stands for: a space for the no-break and thin spaces (U+00A0, U+202F, ...), an
// apostrophe for the typographic ones (U+2019, ...), the point and comma for the Arabic
// separators. A separator that is missing or cannot be used (several characters, a
// digit, a sign, 'E', a control character) becomes '.' or ','. The two are never equal:
// a thousands separator equal to the decimal one becomes ',', or '.' when the decimal
// separator is the comma.
TNumberSeparators SeparatorsFromLocale(const char *Decimal, const char *Thousands);
