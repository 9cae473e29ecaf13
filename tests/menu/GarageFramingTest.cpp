// The garage's camera sees the whole display car, clear of every panel on screen, in each of its
// views: the idle turn all the way round, paint, wheels and speed, for every car.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "MenuRig.h"
#include "platform/desktop/MeshAsset.h"
#include "platform/desktop/UiInput.h"
#include "platform/engine/Rendering.h"

namespace zv {
namespace {

struct Box2 {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  bool Overlaps(const UiRect& r) const {
    return x0 < r.x + r.w && r.x < x1 && y0 < r.y + r.h && r.y < y1;
  }
};

class GarageFraming : public ::testing::Test, public test::MenuRig {
 protected:
  void SetUp() override {
    Log log;
    for (auto& m : LoadMeshAssets(ZV_SOURCE_DIR "/assets/models", log)) meshes[m.name] = m;
  }

  // The car's screen box on the 1280 x 720 canvas, through the scene's camera as the renderer
  // projects it.
  Box2 CarOnScreen(Object& car) {
    Camera* cam = nullptr;
    ForEachShown(*e, [&](Object& o) {
      if (!cam) cam = o.GetComponent<Camera>();
    });
    EXPECT_NE(cam, nullptr);
    Object& c = cam->Obj();
    Quat q = c.Rotation();
    Vec3 right = q * Vec3::Right(), up = q * Vec3::Up(), fwd = q * Vec3::Forward();
    float fy = 1 / std::tan(cam->fieldOfView * kDegToRad * 0.5f), fx = fy * 720 / 1280;
    Box2 b;
    for (MeshRenderer* mr : car.GetComponentsInChildren<MeshRenderer>()) {
      auto it = meshes.find(mr->mesh);
      EXPECT_NE(it, meshes.end()) << mr->mesh;
      if (it == meshes.end()) continue;
      Object& o = mr->Obj();
      Vec3 s = Scale(o.LossyScale(), mr->size);
      for (auto& v : it->second.verts) {
        Vec3 p = o.Position() + o.Rotation() * Vec3{v.p[0] * s.x, v.p[1] * s.y, v.p[2] * s.z};
        Vec3 d = p - c.Position();
        float depth = Dot(d, fwd);
        EXPECT_GT(depth, 0.1f) << "behind the camera";
        float x = 640 + 640 * Dot(d, right) * fx / depth, y = 360 - 360 * Dot(d, up) * fy / depth;
        b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
      }
    }
    return b;
  }

  // Every widget on screen the car would be drawn under or over.
  void ExpectClear(const Box2& car, const std::string& view) {
    EXPECT_GE(car.x0, 0) << view;
    EXPECT_GE(car.y0, 0) << view;
    EXPECT_LE(car.x1, 1280) << view;
    EXPECT_LE(car.y1, 720) << view;
    ForEachShown(*e, [&](Object& o) {
      for (auto& comp : o.Components()) {
        const UiRect* r = nullptr;
        if (auto* i = dynamic_cast<Image*>(comp.get())) r = &i->rect;
        if (auto* b = dynamic_cast<Button*>(comp.get())) r = &b->rect;
        if (auto* s = dynamic_cast<Slider*>(comp.get())) r = &s->rect;
        if (auto* l = dynamic_cast<Label*>(comp.get())) r = &l->rect;
        if (r && comp->Enabled()) {
          EXPECT_FALSE(car.Overlaps(*r))
              << view << ": the car (" << car.x0 << ", " << car.y0 << ") - (" << car.x1 << ", "
              << car.y1 << ") meets " << o.Path();
        }
      }
    });
  }

  std::map<std::string, MeshAsset> meshes;
};

TEST_F(GarageFraming, EveryViewShowsTheWholeCarClearOfThePanels) {
  BootIntoGarage([](InstanceManager& s) {
    for (auto& car : s.Carlist) car.unlocked = false;  // the lock panel up as well as the buttons
  });
  Object* turntable = &Rig()->Obj();
  for (int car = 0; car < 3; ++car) {
    Object& shown = *At("/DisplayCars/Car" + std::to_string(car));
    SCOPED_TRACE("car " + std::to_string(car));
    for (int yaw = 0; yaw < 360; yaw += 20) {
      turntable->SetRotation(Quat::Euler(0, static_cast<float>(yaw), 0));
      e.Frames(1);
      ExpectClear(CarOnScreen(shown), "idle at " + std::to_string(yaw));
    }
    for (auto [open, close] : {std::pair{"PaintSelectionOpen", "PaintSelectionClose"},
                               {"TireSelectionOpen", "TireSelectionClose"},
                               {"SpeedSelectionOpen", "SpeedSelectionClose"}}) {
      Cmd(open);
      e.Frames(300);  // 5 s: the rig has settled on the view
      ExpectClear(CarOnScreen(shown), open);
      Cmd(close);
      e.Frames(300);
    }
    Cmd("CarSelect+");
  }
}

}  // namespace
}  // namespace zv
