#include "NumberSettings.h"

#include <clocale>
#include <langinfo.h>
#include <locale.h>

TIndeSystemData &IndeSystemData()
{
    static TIndeSystemData data;
    return data;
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
    const char *dec = nl_langinfo_l(RADIXCHAR, loc);
    const char *tho = nl_langinfo_l(THOUSEP, loc);
    if (dec && dec[0] && !dec[1])
        d.DecimalSeparator = dec[0];
    if (tho && tho[0] && !tho[1])
        d.ThousandSeparator = tho[0];
    freelocale(loc);
}
