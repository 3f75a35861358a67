#pragma once
// Thousands grouping of numbers written as text, shared by the command-line tools
// (always ',') and the program's spin edits (the user's separator).
#include <string>
#include <string_view>

// Inserts Separator between groups of three digits of the leading whole part of
// Number: an optional sign, then the digits up to the first character that is not
// a digit (a decimal separator, an exponent or the end). "-1234567.25" with ","
// gives "-1,234,567.25"; text that does not start with a digit is returned as is.
std::string GroupThousands(std::string Number, std::string_view Separator);

// 1234567 -> "1,234,567", -1000 -> "-1,000": counts printed by the command-line tools.
std::string WithThousands(long long N);
