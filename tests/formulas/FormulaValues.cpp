// formula_values: the table's field at points read from standard input, for the
// reference check (formula_reference.py). Lines in:
//   formula NAME          the formula of the points that follow
//   numbers V...          its parameter numbers
//   part NAME STEPS V...  a formula of a hybrid's cycle (after "numbers")
//   point X Y Z           writes the field's value there, %.17g, one line
// Values the formula does not take, unknown names and malformed lines stop it with a
// message and exit 1.
#include "FormulaTable.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

namespace {
[[noreturn]] void Fail(const std::string &Message)
{
    std::cerr << "formula_values: " << Message << "\n";
    std::exit(1);
}

const TFormula &Named(const std::string &Name)
{
    const TFormula *f = FindFormula(Name);
    if (!f)
        Fail("no formula " + Name);
    return *f;
}

std::vector<double> Numbers(std::istringstream &In)
{
    std::vector<double> v;
    std::string word;
    while (In >> word) {
        std::size_t used = 0;
        double number = 0;
        try {
            number = std::stod(word, &used);
        } catch (const std::exception &) {
        }
        if (used != word.size())
            Fail("not a number: " + word);
        v.push_back(number);
    }
    return v;
}
} // namespace

int main()
{
    const TFormula *formula = nullptr;
    TFormulaValues values;
    bool checked = false;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string what;
        if (!(in >> what))
            continue;
        if (what == "formula") {
            std::string name;
            in >> name;
            formula = &Named(name);
            values = {};
            checked = false;
        } else if (what == "numbers") {
            values.Numbers = Numbers(in);
            checked = false;
        } else if (what == "part") {
            std::string name;
            int steps = 0;
            if (!(in >> name >> steps))
                Fail("bad part line: " + line);
            values.Parts.push_back({&Named(name), steps, Numbers(in)});
            checked = false;
        } else if (what == "point") {
            if (!formula)
                Fail("a point before any formula");
            if (!checked) {
                if (std::string problem = ValuesProblem(*formula, values); !problem.empty())
                    Fail(problem);
                checked = true;
            }
            T3DVector p;
            if (!(in >> p.X >> p.Y >> p.Z))
                Fail("bad point line: " + line);
            std::printf("%.17g\n", FormulaField(*formula, p, values));
        } else
            Fail("bad line: " + line);
    }
    return 0;
}
