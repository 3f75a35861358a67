/*
 * Builds the formula sections of the man page and the help page as text, and puts such a section
 * between the marker lines of a page already in memory. Both builders walk FormulaTable() in its
 * order and take numbers, kinds, ranges and start values from the same helpers, so the two pages
 * agree and differ mainly in markup and escaping. Nothing here reads or writes files. Any change
 * to the wording makes existing pages differ from the text made here until they are written again.
 */
#include "FormulaPages.h"

#include "FormulaTable.h"

#include <cmath>
#include <cstdio>

// ReplaceBetween looks for these as exact text, so a marker changed here is no longer found in
// pages that hold the old one. Each is a comment in its page's own language and does not show.
const char *const ManBegin = ".\\\" The formulas, made from the formula table by kestrune-formula-pages:";
const char *const ManEnd = ".\\\" End of the formulas.";
const char *const HtmlBegin = "<!-- The formulas, made from the formula table by kestrune-formula-pages: -->";
const char *const HtmlEnd = "<!-- End of the formulas. -->";

namespace {
// Whole numbers in full (1000000, not 1e+06).
std::string Number(double V)
{
    char s[32];
    // The 1e15 limit keeps the full form to 15 digits and a sign, well inside the buffer. Other
    // values get six significant digits: 2.5 stays 2.5, and 0.1234567 becomes 0.123457.
    std::snprintf(s, sizeof s, V == std::trunc(V) && std::fabs(V) < 1e15 ? "%.0f" : "%g", V);
    return s;
}

// A parameter that is no vector keeps its start value in X alone.
std::string StartText(const TFormulaParam &P)
{
    if (P.Type == ptVector)
        return Number(P.Start.X) + "," + Number(P.Start.Y) + "," + Number(P.Start.Z);
    return Number(P.Start.X);
}

const char *Kind(const TFormulaParam &P)
{
    // Whatever is neither ptInt nor ptReal is called a vector, so a new type needs its own case
    // here and a look at StartText and ValueName.
    return P.Type == ptInt ? "a whole number" : P.Type == ptReal ? "a number" : "a vector";
}

const char *ValueName(const TFormulaParam &P)
{
    return P.Type == ptVector ? "X,Y,Z" : "N";
}

// Roff text: backslashes and hyphens escaped, no line starting with a control character.
std::string Roff(const std::string &Text)
{
    std::string out;
    for (const char c : Text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A leading dot or apostrophe would make roff take the line as a request; \& is an invisible
    // character that prevents it. Only the start of Text is examined, so Text should be a single
    // line. For example, ".a-b" becomes "\&.a\-b".
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out = "\\&" + out;
    return out;
}

// Works character by character, so the & of an entity just added is not escaped again. Quotes are
// replaced because the result also goes into attributes.
std::string Html(const std::string &Text)
{
    std::string out;
    for (const char c : Text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

std::string Range(const TFormulaParam &P)
{
    return Number(P.Min) + ".." + Number(P.Max);
}
} // namespace

std::string FormulaManSection()
{
    std::string out = ".SH FORMULAS\n"
                      "Each formula takes its parameters as options\n"
                      ".BI \\-\\- NAME \" VALUE\"\n"
                      "(a vector as\n"
                      ".IR X,Y,Z ),\n"
                      "checked against the range given; start values in brackets.\n"
                      ".B kestrune\\-mesh \\-\\-list\\-formulas\n"
                      "lists the same, one line per formula.\n";
    for (const TFormula *f : FormulaTable()) {
        out += ".SS " + Roff(f->Name) + "\n" + Roff(f->Caption + ": " + f->Description + ".") + "\n";
        out += "Box " + Roff(Number(f->Min.X) + "," + Number(f->Min.Y) + "," + Number(f->Min.Z)) + " to " +
               Roff(Number(f->Max.X) + "," + Number(f->Max.Y) + "," + Number(f->Max.Z)) + ", grid " +
               std::to_string(f->Grid) + ".\n";
        // .TP takes the next line as the tag and the text after it as the indented body. An
        // integer parameter from 1 to 10 starting at 3 gets its name and N as the tag, then its
        // help followed by "; a whole number, 1..10 [3]".
        for (const TFormulaParam &p : f->Params)
            out += ".TP\n.BI \\-\\-" + Roff(p.Name) + " \" " + ValueName(p) + "\"\n" + Roff(p.Help) + "; " +
                   Kind(p) + ", " + Roff(Range(p)) + " [" + Roff(StartText(p)) + "]\n";
        // Only a formula with a positive MaxParts gets the --part entry, in both pages.
        if (f->MaxParts > 0)
            out += ".TP\n.BI \"\\-\\-part \" FORMULA [: STEPS ][, NAME = VALUE ...]\n"
                   "a formula of the cycle, up to " +
                   std::to_string(f->MaxParts) +
                   " of them in the order given, each taking\n"
                   ".I STEPS\n"
                   "steps in a row [1] with the values that differ from its start values (a\n"
                   "vector's as\n"
                   ".IR X:Y:Z )\n";
    }
    return out;
}

std::string FormulaHtmlSection()
{
    std::string out = "<h3 id=\"formulas\">Formulas</h3>\n"
                      "<p>Each formula takes its parameters as options <code>--NAME VALUE</code> (a vector "
                      "as <code>X,Y,Z</code>), checked against the range given; a value outside it is a "
                      "one-line error with exit status 2. <code>kestrune-mesh --list-formulas</code> lists "
                      "the same, and <code>kestrune-mesh --help FORMULA</code> shows one formula's "
                      "options.</p>\n"
                      "<table border=\"1\" cellpadding=\"4\" cellspacing=\"0\">\n"
                      "<tr><th>Formula</th><th>At its start values</th><th>Parameters: range "
                      "[start value]</th></tr>\n";
    for (const TFormula *f : FormulaTable()) {
        // Each row fills the three columns of the header above: name and text, picture,
        // parameters. The last cell stays open through the loop and the --part text and is closed
        // after them.
        out += "<tr><td><code>" + Html(f->Name) + "</code><br>" + Html(f->Caption + ": " + f->Description) +
               "</td><td><img src=\"" + Html(f->Name) + ".png\" width=\"160\" alt=\"" + Html(f->Caption) +
               "\"></td><td>";
        for (const TFormulaParam &p : f->Params)
            out += "<code>--" + Html(p.Name) + " " + ValueName(p) + "</code> " + Html(Range(p)) + " [" +
                   Html(StartText(p)) + "]: " + Html(p.Help) + "<br>";
        if (f->MaxParts > 0)
            out += "<code>--part FORMULA[:STEPS][,NAME=VALUE...]</code>: a formula of the cycle, up to " +
                   std::to_string(f->MaxParts) + ", with its steps in a row and its own values<br>";
        out += "</td></tr>\n";
    }
    out += "</table>\n";
    return out;
}

bool ReplaceBetween(std::string &Text, const std::string &Begin, const std::string &End,
                    const std::string &Section)
{
    const std::size_t b = Text.find(Begin);
    if (b == std::string::npos)
        return false;
    const std::size_t from = Text.find('\n', b);
    // The search starts after Begin's line, so an End standing earlier in the page is not taken. A
    // missing newline leaves from at npos, which is caught by the test below before Text is
    // changed.
    const std::size_t e = Text.find(End, from);
    if (from == std::string::npos || e == std::string::npos)
        return false;
    // Replaces everything from the line after Begin up to End itself. In "B\nold\nE", from is 1
    // and e is 6, so the 4 characters "old\n" go. Section therefore has to end with a newline, or
    // End would join its last line.
    Text.replace(from + 1, e - from - 1, Section);
    return true;
}
