/*
 * Holds the list of formulas and finds them by exact, case-sensitive name. Both lookups go through
 * the one list, and FormulaNamed turns FindFormula's null into an exception.
 */
#include "FormulaTable.h"

#include <stdexcept>

const std::vector<const TFormula *> &FormulaTable()
{
    // Built on the first call, which also constructs the entries' own statics, so no order between
    // source files matters.
    static const std::vector<const TFormula *> table{
        &MandelbulbFormula(),
        &MandelboxFormula(),
        &JuliabulbFormula(),
        &MandelboxJuliaFormula(),
        &QuaternionJuliaFormula(),
        &MengerSpongeFormula(),
        &SierpinskiTetrahedronFormula(),
        &SierpinskiOctahedronFormula(),
        &KaleidoscopicIfsFormula(),
        &AmazingSurfFormula(),
        &PseudoKleinianFormula(),
        &BristorbrotFormula(),
        &HybridFormula(),
    };
    return table;
}

const TFormula *FindFormula(const std::string &Name)
{
    for (const TFormula *f : FormulaTable())
        if (f->Name == Name)
            return f;
    return nullptr;
}

const TFormula &FormulaNamed(const std::string &Name)
{
    const TFormula *f = FindFormula(Name);
    if (!f)
        throw std::invalid_argument("there is no formula " + Name + " (see --list-formulas)");
    return *f;
}
