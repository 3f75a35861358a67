#include "ThreeMfWriter.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <memory>
#include <stdexcept>

void Write3mf(const std::string &Path, const TExportMesh &Mesh)
{
    auto scene = std::make_unique<aiScene>();
    // The exporter writes the meshes of the root's children only.
    scene->mRootNode = new aiNode("root");
    auto *node = new aiNode("Mandelbrot");
    node->mParent = scene->mRootNode;
    scene->mRootNode->mNumChildren = 1;
    scene->mRootNode->mChildren = new aiNode *[1] { node };

    auto *material = new aiMaterial();
    const aiColor4D colour(Mesh.Material.Color[0], Mesh.Material.Color[1], Mesh.Material.Color[2],
                           Mesh.Material.Alpha);
    material->AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
    const aiString name("KestruneSurface");
    material->AddProperty(&name, AI_MATKEY_NAME);
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial *[1] { material };

    if (Mesh.TriangleCount() > 0) {
        auto *mesh = new aiMesh();
        scene->mNumMeshes = 1;
        scene->mMeshes = new aiMesh *[1] { mesh };
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned[1]{0};
        mesh->mName = aiString("Mandelbrot");
        mesh->mMaterialIndex = 0;
        mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        const auto vertices = unsigned(Mesh.VertexCount());
        mesh->mVertices = new aiVector3D[vertices];
        mesh->mNumVertices = vertices;
        for (unsigned v = 0; v < vertices; ++v)
            mesh->mVertices[v] =
                aiVector3D(Mesh.Positions[3 * std::size_t(v)], Mesh.Positions[3 * std::size_t(v) + 1],
                           Mesh.Positions[3 * std::size_t(v) + 2]);
        const auto faces = unsigned(Mesh.TriangleCount());
        mesh->mFaces = new aiFace[faces];
        mesh->mNumFaces = faces;
        for (unsigned f = 0; f < faces; ++f) {
            aiFace &face = mesh->mFaces[f];
            face.mIndices =
                new unsigned[3]{Mesh.Indices[3 * std::size_t(f)], Mesh.Indices[3 * std::size_t(f) + 1],
                                Mesh.Indices[3 * std::size_t(f) + 2]};
            face.mNumIndices = 3;
        }
    }
    Assimp::Exporter exporter;
    if (exporter.Export(scene.get(), "3mf", Path) != aiReturn_SUCCESS)
        throw std::runtime_error(std::string("The 3MF exporter failed: ") + exporter.GetErrorString());
}
