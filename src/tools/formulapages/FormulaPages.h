#pragma once
// The formulas of the table as the man page and the help page list them: each formula's
// name, caption and description, and its parameters with their kinds, ranges, start
// values and help lines.
#include <string>

// The man page's section (roff), and the help page's (HTML, each formula with its
// picture NAME.png beside the page).
std::string FormulaManSection();
std::string FormulaHtmlSection();

// Text with the part between the line holding Begin and the line holding End (both
// kept) replaced by Section; false when the markers are missing.
bool ReplaceBetween(std::string &Text, const std::string &Begin, const std::string &End,
                    const std::string &Section);

// The marker lines of each page.
extern const char *const ManBegin, *const ManEnd, *const HtmlBegin, *const HtmlEnd;
