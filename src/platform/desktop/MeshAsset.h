#pragma once
// Meshes kept as files beside the other assets (the cars and wheels made by
// tools/make_car_models.py): models/<name>.json holds {"vertices": [x, y, z, nx, ny, nz, u, v,
// ...]}, a flat-shaded triangle list in metres. A MeshRenderer names one by its file name.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace zv {

struct MeshAssetVertex {
  float p[3], n[3], uv[2];
};

struct MeshAsset {
  std::string name;  // the file name without ".json"
  std::vector<MeshAssetVertex> verts;
};

// Every mesh file directly under `folder`, in name order. A file that is not a whole triangle
// list of numbers is left out with one error in the log; a missing folder gives none.
std::vector<MeshAsset> LoadMeshAssets(const std::filesystem::path& folder, Log& log);

}  // namespace zv
