import numpy
numpy.bool = bool
import bpy, sys, os
out = sys.argv[sys.argv.index('--') + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_uv_sphere_add(segments=12, ring_count=6, radius=1.0, location=(0.5, 0, 0))
bpy.ops.mesh.primitive_cube_add(size=1.0, location=(3, 1, 2), rotation=(0.3, 0.2, 0.1))
for o in bpy.context.scene.objects:
    o.select_set(True)
bpy.ops.export_scene.gltf(filepath=os.path.join(out, 'blender.gltf'), export_format='GLTF_SEPARATE', export_yup=False)
bpy.ops.export_scene.gltf(filepath=os.path.join(out, 'blender.glb'), export_format='GLB', export_yup=False)
bpy.ops.wm.obj_export(filepath=os.path.join(out, 'blender.obj'), forward_axis='Y', up_axis='Z')
bpy.ops.export_mesh.ply(filepath=os.path.join(out, 'blender.ply'), use_ascii=True, axis_forward='Y', axis_up='Z')
bpy.ops.export_mesh.stl(filepath=os.path.join(out, 'blender.stl'), ascii=False, axis_forward='Y', axis_up='Z')
