#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "TestSupport.h"

namespace zv {
namespace {

// Counts the opens of any file in a folder, so a test can tell "refused" from "opened, then
// refused".
class OpenWatch {
 public:
  explicit OpenWatch(const std::filesystem::path& dir) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool Works() const { return fd_ >= 0; }
  int Opens() {
    alignas(inotify_event) char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    int count = 0;
    for (ssize_t at = 0; n > 0 && at < n;) {
      auto* e = reinterpret_cast<inotify_event*>(buf + at);
      count += (e->mask & IN_OPEN) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    return count;
  }

 private:
  int fd_ = -1;
};

TEST(AssetNames, SceneAndPrefabNamesOutsideTheAssetFolderAreRefusedUnopened) {
  test::TempDir assets, outside;
  const std::string entry = R"({"name": "Away", "components": []})";
  outside.Write("away.json", entry);
  assets.Write("prefabs/Near.json", entry);
  const std::string away = (outside.Path() / "away").string();
  // From <assets>/prefabs (or /scenes) up to the temporary folder, then down to the outside one.
  const std::string climbing = "../../" + outside.Path().filename().string() + "/away";

  test::TestEngine e(assets.Path());
  OpenWatch watch(outside.Path());
  ASSERT_TRUE(watch.Works());
  for (const std::string& name : {away, climbing, std::string("Near/../../") + climbing}) {
    SCOPED_TRACE(name);
    Json scene = {{"objects", Json::array({{{"prefab", name}, {"name", "P"}}})}};
    EXPECT_FALSE(e->LoadSceneFromJson("S", scene, "S.json"));
    EXPECT_NE(e->FatalError().find("not a name inside the prefab folder"), std::string::npos)
        << e->FatalError();
    EXPECT_EQ(e->InstantiatePrefab(name, nullptr), nullptr);
    EXPECT_FALSE(e->LoadSceneNow(name));
    e->PrefetchScene(name);  // nor is a scene parsed ahead opened
    EXPECT_FALSE(e->LoadSceneNow(name));
    EXPECT_EQ(watch.Opens(), 0);
  }
  // A plain name still loads, so the refusals above are about the names alone.
  Json scene = {{"objects", Json::array({{{"prefab", "Near"}, {"name", "P"}}})}};
  EXPECT_TRUE(e->LoadSceneFromJson("S", scene, "S.json")) << e->FatalError();
}

}  // namespace
}  // namespace zv
