// kestrune-formula-pages [--check] MANPAGE HTMLPAGE: writes the formula sections of the
// man page and the help page from the formula table, or with --check says whether the
// pages hold them (exit 1 naming the page that does not).
#include "AtomicSave.h"
#include "FormulaPages.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

namespace {
bool ReadAll(const std::string &File, std::string &Text)
{
    // Binary mode keeps line ends as they are, so that the comparison in main and the page written
    // back hold the file's exact bytes.
    std::ifstream in(File, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    Text = s.str();
    // An empty file sets the fail bit of s, not of in, and so counts as read; main then stops at
    // the missing markers.
    return bool(in) || in.eof();
}
} // namespace

int main(int argc, char **argv)
{
    const bool check = argc == 4 && std::string(argv[1]) == "--check";
    if (argc != 3 && !check) {
        std::fprintf(stderr, "Usage: kestrune-formula-pages [--check] MANPAGE HTMLPAGE\n");
        return 2;
    }
    // Counting from the end finds the pages with and without --check: arguments 1 and 2 of three,
    // or 2 and 3 of four.
    const std::string pages[2] = {argv[argc - 2], argv[argc - 1]};
    const std::string sections[2] = {FormulaManSection(), FormulaHtmlSection()};
    const char *begins[2] = {ManBegin, HtmlBegin}, *ends[2] = {ManEnd, HtmlEnd};
    int result = 0;
    // The man page is finished before the help page is read, so an error on the second leaves the
    // first already written.
    for (int k = 0; k < 2; ++k) {
        std::string text;
        if (!ReadAll(pages[k], text)) {
            std::fprintf(stderr, "kestrune-formula-pages: cannot read %s\n", pages[k].c_str());
            return 1;
        }
        std::string made = text;
        if (!ReplaceBetween(made, begins[k], ends[k], sections[k])) {
            std::fprintf(stderr, "kestrune-formula-pages: %s has no formula markers\n", pages[k].c_str());
            return 1;
        }
        // A page that is up to date is not saved again and keeps its modification time.
        if (made == text)
            continue;
        if (check) {
            std::fprintf(stderr,
                         "kestrune-formula-pages: %s does not list the formulas of the table "
                         "(tools/formula-pages.sh writes them)\n",
                         pages[k].c_str());
            // Goes on to the next page, so that one run names both when both differ.
            result = 1;
            continue;
        }
        try {
            SaveFileAtomically(pages[k], made.data(), made.size());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "kestrune-formula-pages: %s\n", e.what());
            return 1;
        }
    }
    return result;
}
