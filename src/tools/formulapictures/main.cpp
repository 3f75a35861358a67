// kestrune-formula-pictures FOLDER [--grid N] [--size WxH] [--values "V..."] [NAME...]: a
// picture of each formula of the table (or of those named) at its start values (or at
// the numbers of --values, for trying values out), FOLDER/NAME.png, built
// by the grid method and shown in the program's view as a build is, coloured in depth
// bands and turned a little so that its depth shows. Needs a display.
#include "DepthPaint.h"
#include "FormulaMesh.h"
#include "FormulaTable.h"
#include "FractalDisplay.h"
#include "OutputFiles.h"
#include "ShownView.h"

#include <QImage>
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace {
int Usage()
{
    std::fprintf(stderr, "usage: kestrune-formula-pictures FOLDER [--grid N] [--size WxH] [NAME...]\n");
    return 2;
}

void Draw(const TFormula &F, const std::vector<double> &Numbers, int Grid, int Width, int Height,
          const std::string &File)
{
    TFormulaGrid grid = FormulaStartGrid(F);
    grid.Grid = Grid;
    TFormulaValues values = StartValues(F);
    if (!Numbers.empty())
        values.Numbers = Numbers;
    TGLMesh mesh;
    BuildFormulaMesh(mesh, F, values, grid);
    const int triangles = mesh.TriangleCount();
    // Drawn at twice the size and scaled down: smooth edges.
    TShownView shown(2 * Width, 2 * Height);
    TGLViewer &view = shown.View();
    const T3DVector centre = VectorScale(VectorAdd(F.Min, F.Max), 0.5);
    TGLMesh &shownMesh = ShowBuiltFractal(view, std::move(mesh), TFractalLook{}, centre);
    ApplyDepthColors(shownMesh);
    view.FFrame->Rotate(25, 35, 0);
    QImage picture = view.GrabBitmap().copy(0, 0, 2 * Width, 2 * Height);
    picture = picture.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture.setDevicePixelRatio(1);
    SavePictureFile(File, picture);
    std::printf("%s: %d triangles\n", File.c_str(), triangles);
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return Usage();
    const std::string folder = argv[1];
    int grid = 150, width = 320, height = 240;
    std::vector<const TFormula *> formulas;
    std::vector<double> numbers;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--grid" && i + 1 < argc)
            grid = std::atoi(argv[++i]);
        else if (a == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 16 || height < 16 ||
                width > 4096 || height > 4096)
                return Usage();
        } else if (a == "--values" && i + 1 < argc) {
            std::istringstream in(argv[++i]);
            for (double v; in >> v;)
                numbers.push_back(v);
        } else if (const TFormula *f = FindFormula(a))
            formulas.push_back(f);
        else {
            std::fprintf(stderr, "kestrune-formula-pictures: no formula %s\n", a.c_str());
            return 2;
        }
    }
    if (formulas.empty())
        formulas = FormulaTable();
    try {
        for (const TFormula *f : formulas)
            Draw(*f, numbers, grid, width, height, folder + "/" + f->Name + ".png");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kestrune-formula-pictures: %s\n", e.what());
        return 1;
    }
    return 0;
}
