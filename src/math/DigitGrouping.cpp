#include "DigitGrouping.h"

std::string GroupThousands(std::string Number, std::string_view Separator)
{
    const std::size_t start = (!Number.empty() && (Number[0] == '-' || Number[0] == '+')) ? 1 : 0;
    std::size_t end = Number.find_first_not_of("0123456789", start);
    if (end == std::string::npos)
        end = Number.size();
    // Insert from the right so the positions still to come stay valid.
    for (std::size_t i = end; i >= start + 4; i -= 3)
        Number.insert(i - 3, Separator);
    return Number;
}

std::string WithThousands(long long N)
{
    return GroupThousands(std::to_string(N), ",");
}
