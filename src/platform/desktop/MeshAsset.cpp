/*
 * Loads a folder's JSON triangle lists into memory for the renderer to upload. LoadMeshAssets
 * gathers and sorts the paths, and Read checks and converts each file, handing back a reason when
 * it refuses one.
 */
#include "platform/desktop/MeshAsset.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

namespace zv {

namespace {
constexpr size_t kFloatsPerVertex = 8;
constexpr size_t kFloatsPerTriangle = kFloatsPerVertex * 3;
constexpr double kLargest = 1e6;

// Fills out as it goes, so after a failure it may hold part of a mesh and must be discarded. why
// must not be null.
bool Read(const std::filesystem::path& file, MeshAsset& out, std::string* why) {
  auto fail = [why](const char* reason) {
    *why = reason;
    return false;
  };
  std::ifstream in(file);
  // Exceptions are off: a malformed or unopened file comes back as a discarded value.
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
  auto it = j.find("vertices");
  if (it == j.end() || !it->is_array()) return fail("no \"vertices\" list");
  // 48 numbers make 6 vertices, or 2 triangles; 40 are refused although they make 5 whole
  // vertices.
  if (it->empty() || it->size() % kFloatsPerTriangle != 0)
    return fail("\"vertices\" is not a whole number of triangles");
  out.verts.resize(it->size() / kFloatsPerVertex);
  for (size_t i = 0; i < it->size(); ++i) {
    const auto& v = (*it)[i];
    if (!v.is_number()) return fail("a vertex value is not a number");
    // Metres and unit vectors: anything this large is a broken file, not a model.
    auto d = v.get<double>();
    // Negating the comparison also rejects NaN.
    if (!(std::fabs(d) <= kLargest)) return fail("a vertex value is out of range");
    auto f = static_cast<float>(d);
    // Value 13 belongs to vertex 1 with k = 5, so it lands in n[2].
    auto& vert = out.verts[i / kFloatsPerVertex];
    size_t k = i % kFloatsPerVertex;
    (k < 3 ? vert.p[k] : k < 6 ? vert.n[k - 3] : vert.uv[k - 6]) = f;
  }
  return true;
}
}  // namespace

std::vector<MeshAsset> LoadMeshAssets(const std::filesystem::path& folder, Log& log) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec) && it->path().extension() == ".json") files.push_back(it->path());
  // Directory iteration order is unspecified; sorting makes results and log messages repeatable.
  std::sort(files.begin(), files.end());
  std::vector<MeshAsset> out;
  for (auto& file : files) {
    MeshAsset mesh;
    mesh.name = file.stem().string();
    std::string why;
    if (Read(file, mesh, &why))
      out.push_back(std::move(mesh));
    else
      log.Error("mesh \"" + mesh.name + "\": " + why + " (" + file.string() + ")");
  }
  return out;
}

}  // namespace zv
