#pragma once
// Every formula, in the fixed order the program lists them in: the two fractals the
// program began with, then the others, the hybrid last.
#include "Formula.h"

#include <string>
#include <vector>

const std::vector<const TFormula *> &FormulaTable();
// The formula of that name (as the command line takes it), or null.
const TFormula *FindFormula(const std::string &Name);
// The same, where a name the table does not have is an error: throws
// std::invalid_argument ("there is no formula NAME (see --list-formulas)").
const TFormula &FormulaNamed(const std::string &Name);

// The entries, one file each.
const TFormula &MandelbulbFormula();
const TFormula &MandelboxFormula();
const TFormula &JuliabulbFormula();
const TFormula &MandelboxJuliaFormula();
const TFormula &QuaternionJuliaFormula();
const TFormula &MengerSpongeFormula();
const TFormula &SierpinskiTetrahedronFormula();
const TFormula &SierpinskiOctahedronFormula();
const TFormula &KaleidoscopicIfsFormula();
const TFormula &AmazingSurfFormula();
const TFormula &PseudoKleinianFormula();
const TFormula &BristorbrotFormula();
const TFormula &HybridFormula();
