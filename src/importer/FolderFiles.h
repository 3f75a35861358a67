#pragma once
// The files the library may read while it imports a mesh: the mesh itself and its
// companions (glTF buffers, OBJ material libraries), each a regular file whose
// resolved path lies inside the resolved folder the mesh was given in, opened without waiting
// and read within the size it had when opened. A name inside the file never reaches
// anything else on the disk, through links or otherwise.
#include <assimp/IOSystem.hpp>
#include <functional>
#include <string>

class TFolderFiles : public Assimp::IOSystem {
  public:
    // Folder: the folder the mesh file was given in, resolved; Mesh: the mesh file
    // itself, resolved (it may be a link to elsewhere). Read(Pos, Size) is told how far
    // into a file the reading has got.
    TFolderFiles(std::string Folder, std::string Mesh,
                 std::function<void(std::size_t Pos, std::size_t Size)> Read);
    bool Exists(const char *File) const override;
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream *Open(const char *File, const char *Mode = "rb") override;
    void Close(Assimp::IOStream *File) override;

  private:
    std::string FFolder, FMesh;
    std::function<void(std::size_t, std::size_t)> FRead;
};
