// A kaleidoscopic IFS: the orbit folded by the cube's symmetries (every component made
// positive and sorted, largest first), turned about the x, y and z axes in that order,
// then scaled away from the offset. Inside/outside: outside once the orbit passes the
// bail-out radius, at the start or after any step.
#include "FormulaTable.h"
#include "IfsOrbit.h"
#include "OrbitSteps.h"

namespace {
constexpr double Degree = 3.14159265358979323846 / 180;

// The turn about x, then y, then z by the rotation's angles in degrees, as a matrix.
struct TTurn {
    double M[3][3];
    explicit TTurn(const T3DVector &Degrees)
    {
        const double cx = std::cos(Degrees.X * Degree), sx = std::sin(Degrees.X * Degree);
        const double cy = std::cos(Degrees.Y * Degree), sy = std::sin(Degrees.Y * Degree);
        const double cz = std::cos(Degrees.Z * Degree), sz = std::sin(Degrees.Z * Degree);
        // Rz Ry Rx.
        const double m[3][3] = {{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
                                {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
                                {-sy, cy * sx, cy * cx}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                M[i][j] = m[i][j];
    }
    T3DVector operator()(const T3DVector &Z) const
    {
        return {M[0][0] * Z.X + M[0][1] * Z.Y + M[0][2] * Z.Z, M[1][0] * Z.X + M[1][1] * Z.Y + M[1][2] * Z.Z,
                M[2][0] * Z.X + M[2][1] * Z.Y + M[2][2] * Z.Z};
    }
};

// Numbers: iterations, scale, bailout, offset (3), rotation (3).
T3DVector KifsStep(const T3DVector &Z, const double *V, const TTurn &Turn)
{
    return orbit::ScaleAbout(Turn(orbit::SortedAbs(Z)), V[1], orbit::Vector(V + 3));
}

double Field(const T3DVector &P, const TFormulaValues &Values, const TCancelCheck *)
{
    const double *v = Values.Numbers.data();
    const TTurn turn(orbit::Vector(v + 6));
    return IfsField(
        P, int(v[0]), [r = v[2]](const T3DVector &Z) { return orbit::Escaped(Z, r); },
        [v, &turn](const T3DVector &Z) { return KifsStep(Z, v, turn); });
}

TFormulaBounds Bounds(const TFormulaValues &Values)
{
    const double *v = Values.Numbers.data();
    return IfsBand(v[2], VectorLength(orbit::Vector(v + 3)), v[1], int(v[0]));
}

void Step(TOrbit &O, const double *V)
{
    O.Z = KifsStep(O.Z, V, TTurn(orbit::Vector(V + 6)));
}
} // namespace

const TFormula &KaleidoscopicIfsFormula()
{
    static const TFormula f{
        .Name = "kaleidoscopic-ifs",
        .Caption = "Kaleidoscopic IFS",
        .Description = "the cube's folds, a turn and a scale away from an offset, again and again",
        .Params = {{"iterations", ptInt, 0, 100, {6, 0, 0}, "steps of the orbit"},
                   {"scale", ptReal, 1, 5, {2.5, 0, 0}, "the factor of each step"},
                   {"bailout", ptReal, 0.01, 1000, {3, 0, 0}, "the radius past which the orbit has escaped"},
                   {"offset", ptVector, -2, 2, {1, 1, 1}, "the point each step scales away from"},
                   {"rotation", ptVector, -180, 180, {20, 10, 30}, "the turn about x, y and z, in degrees"}},
        .Min = {-1.4, -1.4, -1.4},
        .Max = {1.4, 1.4, 1.4},
        .Grid = 150,
        .Kind = fkInsideOutside,
        .Field = Field,
        .Bounds = Bounds,
        .Step = Step,
    };
    return f;
}
