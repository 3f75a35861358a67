#include "NumberSettings.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

TIndeSystemData &IndeSystemData()
{
    static TIndeSystemData data;
    return data;
}

namespace {

// The one character S holds: UTF-8, or a single byte read as Latin-1. 0 when S is
// empty, holds more than one character or is not UTF-8.
char32_t OneCharacter(const char *S)
{
    if (!S || !S[0])
        return 0;
    const auto *b = reinterpret_cast<const unsigned char *>(S);
    const std::size_t n = std::strlen(S);
    if (n == 1)
        return b[0]; // ASCII, or a Latin-1 byte
    std::size_t len = 0;
    char32_t c = 0;
    if ((b[0] & 0xE0) == 0xC0) {
        len = 2;
        c = b[0] & 0x1F;
    } else if ((b[0] & 0xF0) == 0xE0) {
        len = 3;
        c = b[0] & 0x0F;
    } else if ((b[0] & 0xF8) == 0xF0) {
        len = 4;
        c = b[0] & 0x07;
    }
    if (len != n)
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((b[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b[i] & 0x3F);
    }
    return c;
}

// The ASCII character that C stands for in a number, or 0 when it cannot separate.
char AsciiSeparator(char32_t C)
{
    switch (C) {
    case 0x00A0: // no-break space
    case 0x2007: // figure space
    case 0x2008: // punctuation space
    case 0x2009: // thin space
    case 0x200A: // hair space
    case 0x202F: // narrow no-break space
    case 0x205F: // medium mathematical space
    case 0x3000: // ideographic space
        return ' ';
    case 0x2018:
    case 0x2019: // right single quotation mark
    case 0x02BC: // modifier letter apostrophe
    case 0x00B4:
    case 0x2032:
        return '\'';
    case 0x066B: // Arabic decimal separator
    case 0x00B7: // middle dot
        return '.';
    case 0x066C: // Arabic thousands separator
    case 0x060C: // Arabic comma
        return ',';
    }
    if (C < 0x20 || C >= 0x7F)
        return 0;
    const char c = char(C);
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E')
        return 0;
    return c;
}

} // namespace

TNumberSeparators SeparatorsFromLocale(const char *Decimal, const char *Thousands)
{
    TNumberSeparators s{AsciiSeparator(OneCharacter(Decimal)), AsciiSeparator(OneCharacter(Thousands))};
    if (s.Decimal == 0 || s.Decimal == ' ')
        s.Decimal = '.';
    if (s.Thousand == 0)
        s.Thousand = ',';
    if (s.Thousand == s.Decimal)
        s.Thousand = s.Decimal == ',' ? '.' : ',';
    return s;
}

void SetNumberSeparators(bool FromLocale)
{
    TIndeSystemData &d = IndeSystemData();
    d.FromLocale = FromLocale;
    d.DecimalSeparator = '.';
    d.ThousandSeparator = ',';
    if (!FromLocale)
        return;
    // Ask the user's locale without changing the process locale (strtod stays in "C").
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", (locale_t)0);
    if (!loc)
        return;
    const TNumberSeparators s =
        SeparatorsFromLocale(nl_langinfo_l(RADIXCHAR, loc), nl_langinfo_l(THOUSEP, loc));
    freelocale(loc);
    d.DecimalSeparator = s.Decimal;
    d.ThousandSeparator = s.Thousand;
}
