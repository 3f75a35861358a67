#!/usr/bin/python3
"""The start Mandelbulb the way a numpy + VTK user meshes it: the field on the whole
grid with numpy, the surface at 1.0 with vtkFlyingEdges3D, smooth normals with
vtkPolyDataNormals. Prints the triangle count and the seconds taken.

    peer_vtk.py GRID [DEGREE ITERATIONS]
"""
import sys
import time

import numpy as np
from vtkmodules.util import numpy_support
from vtkmodules.vtkCommonDataModel import vtkImageData
from vtkmodules.vtkFiltersCore import vtkFlyingEdges3D, vtkPolyDataNormals


def mandelbulb(x, y, z, degree, iterations):
    zx, zy, zz = x.copy(), y.copy(), z.copy()
    live = np.ones(x.shape, dtype=bool)
    for _ in range(iterations):
        r = np.sqrt(zx * zx + zy * zy + zz * zz)
        theta = np.arctan2(np.sqrt(zx * zx + zy * zy), zz)
        phi = np.arctan2(zy, zx)
        rho = r ** degree
        st = np.sin(degree * theta)
        nx = rho * st * np.cos(degree * phi) + zx
        ny = rho * st * np.sin(degree * phi) + zy
        nz = rho * np.cos(degree * theta) + zz
        zx = np.where(live, nx, zx)
        zy = np.where(live, ny, zy)
        zz = np.where(live, nz, zz)
        live &= zx * zx + zy * zy + zz * zz <= 2.0
    return np.sqrt(zx * zx + zy * zy + zz * zz)


def main():
    grid = int(sys.argv[1])
    degree = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    iterations = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    start = time.perf_counter()
    lo, hi = -1.2, 1.2
    axis = np.linspace(lo, hi, grid + 1)
    # VTK's image order: x fastest.
    z, y, x = np.meshgrid(axis, axis, axis, indexing="ij")
    field = mandelbulb(x, y, z, degree, iterations)
    image = vtkImageData()
    image.SetDimensions(grid + 1, grid + 1, grid + 1)
    image.SetOrigin(lo, lo, lo)
    step = (hi - lo) / grid
    image.SetSpacing(step, step, step)
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(field.ravel(), deep=True))
    surface = vtkFlyingEdges3D()
    surface.SetInputData(image)
    surface.SetValue(0, 1.0)
    surface.ComputeNormalsOff()
    normals = vtkPolyDataNormals()
    normals.SetInputConnection(surface.GetOutputPort())
    normals.SetFeatureAngle(89.0)
    normals.Update()
    seconds = time.perf_counter() - start
    print(f"triangles {normals.GetOutput().GetNumberOfPolys()} seconds {seconds:.3f}")


if __name__ == "__main__":
    main()
