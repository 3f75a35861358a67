#include "FormulaTable.h"

const std::vector<const TFormula *> &FormulaTable()
{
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
