// Mesh files beside the assets: which load, which are refused, and that every mesh the scenes
// and prefabs name is one the renderer has.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "TestSupport.h"
#include "platform/desktop/MeshAsset.h"

namespace zv {
namespace {

// Checks the mesh loader twice: on small files written to a temporary folder, and on the shipped
// models against the mesh names found in the scene and prefab JSON. Triangle supplies the small
// files: three vertices of eight numbers each, position, normal, then texture coordinates. Its
// argument is pasted in as the 24th number, so one bad value can spoil an otherwise whole list.
std::string Triangle(const std::string& last = "1") {
  return R"({"vertices": [0,0,0, 0,0,1, 0,0,  1,0,0, 0,0,1, 1,0,  0,1,0, 0,0,1, 0,)" + last + "]}";
}

TEST(MeshAsset, LoadsWholeTriangleListsAndRefusesTheRestByName) {
  test::TempDir dir;
  dir.Write("models/tri.json", Triangle());
  // Eight numbers make one vertex, not the three a triangle needs.
  dir.Write("models/short.json", R"({"vertices": [0,0,0, 0,0,1, 0,0]})");
  dir.Write("models/empty.json", R"({"vertices": []})");
  dir.Write("models/words.json", Triangle("\"a\""));
  // 1e300 is valid JSON and fits a double, but is beyond the largest float, about 3.4e38.
  dir.Write("models/huge.json", Triangle("1e300"));
  dir.Write("models/broken.json", "{\"vertices\": [");
  dir.Write("models/notes.txt", "not a mesh");
  Log log;
  auto meshes = LoadMeshAssets(dir.Path() / "models", log);
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].name, "tri");
  ASSERT_EQ(meshes[0].verts.size(), 3u);
  const MeshAssetVertex& v = meshes[0].verts[1];
  EXPECT_EQ(v.p[0], 1);
  EXPECT_EQ(v.n[2], 1);
  EXPECT_EQ(v.uv[0], 1);
  EXPECT_EQ(meshes[0].verts[2].uv[1], 1);
  std::set<std::string> refused;
  for (auto& entry : log.Captured()) {
    EXPECT_EQ(entry.level, LogLevel::Error);
    for (const char* name : {"short", "empty", "words", "huge", "broken"})
      if (entry.text.find(std::string("mesh \"") + name + "\"") == 0) refused.insert(name);
  }
  // Five entries and five different names together mean one error per bad file, and none for
  // notes.txt.
  EXPECT_EQ(log.Captured().size(), 5u);
  EXPECT_EQ(refused.size(), 5u);

  // A folder that does not exist gives no meshes and no error.
  Log quiet;
  EXPECT_TRUE(LoadMeshAssets(dir.Path() / "none", quiet).empty());
  EXPECT_TRUE(quiet.Captured().empty());
}

// Descends into every member and element, so nesting depth does not matter. A MeshRenderer without
// a mesh adds nothing; a mesh that is not a string throws.
void CollectMeshNames(const nlohmann::json& j, std::set<std::string>& out) {
  if (j.is_object()) {
    if (j.value("type", "") == "MeshRenderer" && j.contains("mesh"))
      out.insert(j["mesh"].get<std::string>());
    for (auto& [key, value] : j.items()) CollectMeshNames(value, out);
  } else if (j.is_array()) {
    for (auto& value : j) CollectMeshNames(value, out);
  }
}

TEST(MeshAsset, EveryMeshTheScenesNameIsBuiltInOrAShippedModel) {
  const std::filesystem::path assets = ZV_SOURCE_DIR "/assets";
  Log log;
  std::set<std::string> known = {"box", "cylinder", "sphere", "spikes"};  // the renderer's own
  for (auto& m : LoadMeshAssets(assets / "models", log)) {
    known.insert(m.name);
    for (auto& v : m.verts) {
      float len = std::sqrt(v.n[0] * v.n[0] + v.n[1] * v.n[1] + v.n[2] * v.n[2]);
      ASSERT_NEAR(len, 1, 1e-3) << m.name << ": a normal is not of unit length";
    }
  }
  EXPECT_TRUE(log.Captured().empty());
  std::set<std::string> named;
  for (const char* folder : {"scenes", "prefabs"})
    for (auto& file : std::filesystem::directory_iterator(assets / folder)) {
      std::ifstream in(file.path());
      CollectMeshNames(nlohmann::json::parse(in), named);
    }
  // Shows that the walk finds names at all: with an empty set the loop below would pass without
  // checking anything.
  for (const char* car : {"car0_body", "car1_body", "car2_body", "wheel_face"})
    EXPECT_EQ(named.count(car), 1u) << car;
  for (auto& name : named) EXPECT_EQ(known.count(name), 1u) << "no mesh \"" << name << "\"";
}

}  // namespace
}  // namespace zv
