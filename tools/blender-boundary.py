# Imports each mesh file named after "--" into an empty Blender scene and prints, per
# file, its vertices, faces and boundary edges (edges of one face) as bmesh counts them:
#   blender -b --factory-startup --python tools/blender-boundary.py -- FILE...
import sys

import bmesh
import bpy
import numpy

numpy.bool = bool  # Debian's numpy for the glTF importer

files = sys.argv[sys.argv.index("--") + 1:]
for path in files:
    bpy.ops.wm.read_factory_settings(use_empty=True)
    lower = path.lower()
    if lower.endswith(".ply"):
        bpy.ops.import_mesh.ply(filepath=path)
    elif lower.endswith(".obj"):
        bpy.ops.wm.obj_import(filepath=path)
    elif lower.endswith((".glb", ".gltf")):
        bpy.ops.import_scene.gltf(filepath=path)
    elif lower.endswith(".stl"):
        bpy.ops.import_mesh.stl(filepath=path)
    else:
        print("blender-boundary: %s: unknown format" % path)
        continue
    vertices = faces = boundary = 0
    for ob in bpy.context.scene.objects:
        if ob.type != "MESH":
            continue
        bm = bmesh.new()
        bm.from_mesh(ob.data)
        vertices += len(bm.verts)
        faces += len(bm.faces)
        boundary += sum(1 for e in bm.edges if e.is_boundary)
        bm.free()
    print("blender-boundary: %s: %d vertices, %d faces, %d boundary edges" % (path, vertices, faces, boundary))
