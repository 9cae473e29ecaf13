/*
 * Runs an engine through small scenes written as inline JSON and checks what shows from outside:
 * the order of events, lookups, routines, scene loads and their error messages, prefabs and shared
 * resources. A test makes its own engine, loads a scene, steps it by whole frames of 1/60 s and
 * compares results. The event log that Recorder components write is reached through a static call
 * and not through the engine, so tests that compare all of it count on it being empty at their
 * start and clear it between steps. Tests that need their own asset files write them to a
 * temporary directory before making the engine on it.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/InputScript.h"
#include "level/DriveScript.h"
#include "platform/ui/Widgets.h"
#include "services/InstanceManager.h"

namespace zv {
namespace {

using test::Recorder;
using test::TestEngine;

// The routine's frame holds references, not copies, so the log and the Time must stay alive for as
// long as the routine can still be resumed. The frame number in each entry tells in which frame
// that part ran.
Routine Steps(std::vector<std::string>& log, Time& time) {
  log.push_back("begin");
  co_await WaitGameSeconds(1.0);
  log.push_back("game@" + std::to_string(time.FrameCount()));
  co_await NextFrame();
  log.push_back("next@" + std::to_string(time.FrameCount()));
}

// The counterpart of Steps for real time: 0.5 s is 30 frames of 1/60 s, whatever the time scale.
Routine RealWait(std::vector<std::string>& log, Time& time) {
  co_await WaitRealSeconds(0.5);
  log.push_back("real@" + std::to_string(time.FrameCount()));
}

// Physics steps are 0.02 s apart and frames 1/60 s, so the frames end at about 0.017, 0.033 and
// 0.05 s. The first reaches no step, the second passes the one at 0.02 and the third the one at
// 0.04, which gives the expected lists below.
TEST(Engine, MomentsRunInFrameOrderAndDestructionWaitsForTheEndOfTheFrame) {
  TestEngine e;
  ASSERT_TRUE(e.Load("S", R"({"objects": [
    {"name": "A", "components": [{"type": "Recorder"}],
     "children": [{"name": "B", "components": [{"type": "Recorder"}]}]}]})"));
  // A reference to the live log, not a copy: clearing it here empties the log itself, and later
  // reads see new events.
  auto& ev = Recorder::Events();
  EXPECT_EQ(ev, (std::vector<std::string>{"A.create", "B.create"}));
  ev.clear();
  e.Frames(1);  // 1/60 s: no physics step is due yet
  EXPECT_EQ(ev, (std::vector<std::string>{"A.start", "B.start", "A.frame", "B.frame"}));
  ev.clear();
  e.Frames(1);  // 2/60 s: one 0.02 s step, before the frame step
  EXPECT_EQ(ev, (std::vector<std::string>{"A.physics", "B.physics", "A.frame", "B.frame"}));

  Object* a = e->Find("A");
  // Destroy only marks the object. It and its child stay alive and can be found until the frame
  // ends, and both still get their physics and frame steps before the two destroy events, parent
  // first.
  e->Destroy(a);
  EXPECT_TRUE(a->IsAlive());
  EXPECT_EQ(e->Find("B")->Name(), "B");
  ev.clear();
  e.Frames(1);  // 3/60 s: the next step is due as well
  EXPECT_EQ(ev, (std::vector<std::string>{"A.physics", "B.physics", "A.frame", "B.frame",
                                          "A.destroy", "B.destroy"}));
  EXPECT_EQ(e->Find("A"), nullptr);
  EXPECT_EQ(e->Find("B"), nullptr);
}

// Off is inactive by its own flag and Deep only through its parent, yet both must be skipped
// alike.
TEST(Engine, InactiveObjectsAreSkippedByLookupsAndCreatedOnFirstActivation) {
  TestEngine e;
  ASSERT_TRUE(e.Load("S", R"({"objects": [
    {"name": "Root", "components": [{"type": "Recorder"}], "children": [
      {"name": "Off", "active": false, "tag": "car", "components": [{"type": "Recorder"}],
       "children": [{"name": "Deep", "tag": "car", "components": [{"type": "Recorder"}]}]},
      {"name": "On", "tag": "car", "components": [{"type": "Recorder"}]}]}]})"));
  // Creation events come from the active objects alone, and the counts of two below are the same
  // pair, Root and On.
  EXPECT_EQ(Recorder::Events(), (std::vector<std::string>{"Root.create", "On.create"}));
  EXPECT_EQ(e->Find("Off"), nullptr);
  EXPECT_EQ(e->FindWithTag("car")->Name(), "On");
  EXPECT_EQ(e->FindObjectsWithTag("car").size(), 1u);
  EXPECT_EQ(e->FindObjectsOfType<Recorder>().size(), 2u);
  Object* root = e->Find("Root");
  EXPECT_EQ(root->GetComponentsInChildren<Recorder>().size(), 2u);

  // Reached by its place under Root, because Find does not return inactive objects.
  Object* off = root->Child(0);
  off->SetActive(true);
  // Activation creates from the top down: the child's event is the last one, after its parent's.
  EXPECT_EQ(Recorder::Events().back(), "Deep.create");
  // Off now comes ahead of On, although On was created first, since the lookup goes by scene order
  // and not by the order of activation.
  EXPECT_EQ(e->FindWithTag("car")->Name(), "Off");
  auto found = root->GetComponentsInChildren<Recorder>();
  ASSERT_EQ(found.size(), 4u);  // depth first: Root, Off, Deep, On
  EXPECT_EQ(found[2]->Obj().Name(), "Deep");
  EXPECT_EQ(found[3]->Obj().Name(), "On");
}

TEST(Engine, InactiveObjectsGetTheirComponentsWhenFirstActiveOrAskedFor) {
  TestEngine e;
  ASSERT_TRUE(e.Load("S", R"({"objects": [
    {"name": "A", "components": [{"type": "Recorder"}]},
    {"name": "Off", "active": false, "children": [
      {"name": "B", "components": [{"type": "Recorder"}, {"type": "Label", "text": "b"}]},
      {"name": "C", "components": [{"type": "Label", "text": "c"}]}]},
    {"name": "D", "components": [{"type": "Recorder"}, {"type": "DriveScript", "SpeedText": "/Off/C"}]},
    {"name": "Off2", "active": false, "children": [{"name": "E", "components": [{"type": "Label"}]}]}]})"))
      << e->FatalError();
  // D's reference into the inactive part found its component, with the values scene data gave.
  Object* c = FindByPath(*e, "/Off/C");
  // Find would give null for C, which sits under an inactive parent; FindByPath also reaches
  // inactive objects.
  ASSERT_NE(c->GetComponent<Label>(), nullptr);
  EXPECT_EQ(c->GetComponent<Label>()->Text(), "c");
  // Asking an inactive object for its components makes them, bound, but creates nothing.
  Object* b = FindByPath(*e, "/Off/B");
  EXPECT_EQ(b->GetComponent<Label>()->Text(), "b");
  EXPECT_EQ(b->Components().size(), 2u);
  // B is missing from the log although its Recorder now exists: making a component and sending it
  // its create event are separate steps, and the second waits for activation.
  EXPECT_EQ(Recorder::Events(), (std::vector<std::string>{"A.create", "D.create"}));

  // Once active, lookups by type list it where scene data put it, not after what loaded first.
  FindByPath(*e, "/Off")->SetActive(true);
  // C is activated after B but has only a Label, which writes nothing to this log, so B's event is
  // the last.
  EXPECT_EQ(Recorder::Events().back(), "B.create");
  std::vector<std::string> order;
  for (auto* r : e->FindObjectsOfType<Recorder>()) order.push_back(r->Obj().Name());
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "D"}));

  // A component added by code comes after the ones scene data gave the object.
  Object* e2 = FindByPath(*e, "/Off2/E");
  // E is inactive and its Label may not have been made yet. Adding a component must bring in the
  // scene's own first, or Label would end up behind Recorder.
  e2->AddComponent<Recorder>();
  ASSERT_EQ(e2->Components().size(), 2u);
  EXPECT_EQ(e2->Components()[0]->TypeName(), "Label");
}

// The indexes behind lookups hold active objects only; every way in or out must keep them true.
TEST(Engine, LookupsFollowActivationRenamesRetagsAndDeaths) {
  TestEngine e;
  ASSERT_TRUE(e.Load("S", R"({"objects": [
    {"name": "P", "active": false, "children": [
      {"name": "X", "tag": "Coin", "components": [{"type": "Recorder"}]}]},
    {"name": "Y", "tag": "Coin", "components": [{"type": "Recorder"}]},
    {"name": "Z", "tag": "Coin", "components": [{"type": "Recorder"}]}]})"));
  // Turns a lookup's result into names, so that one comparison checks both who was found and in
  // what order.
  auto names = [&](const std::vector<Object*>& v) {
    std::vector<std::string> out;
    for (Object* o : v) out.push_back(o->Name());
    return out;
  };
  using V = std::vector<std::string>;
  Object* p = e->Find("P");
  EXPECT_EQ(p, nullptr);
  p = FindByPath(*e, "/P");
  EXPECT_EQ(names(e->FindObjectsWithTag("Coin")), (V{"Y", "Z"}));
  p->SetActive(true);
  // X was activated last but goes to the front, its place in the scene data.
  EXPECT_EQ(names(e->FindObjectsWithTag("Coin")), (V{"X", "Y", "Z"}));
  EXPECT_EQ(e->FindObjectsOfType<Recorder>().size(), 3u);
  Object* x = e->Find("X");
  x->SetTag("car");  // a new tag goes to the end of its list, as it always did
  x->SetTag("Coin");
  EXPECT_EQ(names(e->FindObjectsWithTag("Coin")), (V{"Y", "Z", "X"}));
  EXPECT_EQ(e->FindWithTag("car"), nullptr);
  // Renaming must move the object in the name index: the old name stops working at once and the
  // new one gives the same object.
  x->SetName("W");
  EXPECT_EQ(e->Find("X"), nullptr);
  EXPECT_EQ(e->Find("W"), x);
  // Deactivating the parent takes the child, now called W, out of the lookups by name and by type,
  // so three Recorders become two.
  p->SetActive(false);
  EXPECT_EQ(e->Find("W"), nullptr);
  EXPECT_EQ(e->FindObjectsOfType<Recorder>().size(), 2u);
  x->SetTag("Untagged");  // retagged while inactive: nothing found until it is active again
  EXPECT_EQ(e->FindWithTag("Untagged"), nullptr);
  p->SetActive(true);
  // P was given no tag in the scene data and is found as Untagged, ahead of its child W, which now
  // has the same tag.
  EXPECT_EQ(e->FindWithTag("Untagged"), p);

  // Deaths: gone from every lookup at once, and the survivors keep their frame order after
  // the lists close up.
  e->DestroyImmediate(e->Find("Y"));
  // The two ways to die side by side: Y goes immediately, while P goes at the end of the next
  // frame and takes its child W along. Z is the one Recorder left.
  e->Destroy(p);
  e.Frames(1);
  EXPECT_EQ(names(e->FindObjectsWithTag("Coin")), (V{"Z"}));
  EXPECT_EQ(e->Find("W"), nullptr);
  ASSERT_EQ(e->FindObjectsOfType<Recorder>().size(), 1u);
  Object* later = e->CreateObject("Later");
  later->AddComponent<Recorder>();
  Recorder::Events().clear();
  e.Frames(1);
  std::vector<std::string> heard;
  // This is the engine's second frame, so a physics step is due in it. Those events are left out
  // because only the order of start and frame steps matters here.
  for (auto& ev : Recorder::Events())
    if (ev.find(".physics") == std::string::npos) heard.push_back(ev);
  // A newcomer is started before anyone's frame step, and then takes its turn behind the older Z.
  EXPECT_EQ(heard, (std::vector<std::string>{"Later.start", "Z.frame", "Later.frame"}));
  size_t live = 0;
  // Walking the objects must visit as many as the engine says it has, so dead entries may be
  // neither visited nor counted.
  e->ForEachObject([&](Object&) { ++live; });
  EXPECT_EQ(live, e->ObjectCount());
}

// Frames go on being counted while game time stands still. The real wait ends at frame 30. After
// 120 frames at scale zero the one-second game wait has made no progress, so it needs 60 more and
// ends at frame 180, and the wait for the next frame ends at 181. That is why 61 frames are run at
// the end.
TEST(Engine, GameTimeWaitsStandStillAtTimeScaleZeroAndRealTimeWaitsRunThrough) {
  TestEngine e;
  ASSERT_TRUE(e.Load("S", R"({"objects": [{"name": "Host"}]})"));
  Object* host = e->Find("Host");
  std::vector<std::string> log;
  e->StartRoutine(*host, Steps(log, e->GetTime()));
  EXPECT_EQ(log, std::vector<std::string>{"begin"});  // starting runs up to the first wait
  e->GetTime().SetTimeScale(0);
  e->StartRoutine(*host, RealWait(log, e->GetTime()));
  e.Frames(120);
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "real@30"}));
  e->GetTime().SetTimeScale(1);
  e.Frames(61);
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "real@30", "game@180", "next@181"}));
}

// The wait would be over after 60 frames, so 90 leave ample room for a stray resume to show up in
// the log.
TEST(Engine, RoutinesEndWithTheirObject) {
  TestEngine e;
  ASSERT_TRUE(e.Load("S", R"({"objects": [{"name": "Host"}]})"));
  std::vector<std::string> log;
  e->StartRoutine(*e->Find("Host"), Steps(log, e->GetTime()));
  e->Destroy(e->Find("Host"));
  e.Frames(90);
  EXPECT_EQ(log, std::vector<std::string>{"begin"});
  EXPECT_EQ(e->RoutineCount(), 0u);
}

TEST(Engine, SurvivorsOutliveLoadsAndALaterCopyOfTheStoreRemovesItself) {
  TestEngine e;
  ASSERT_TRUE(e.Load("First", R"({"objects": [
    {"name": "Store", "components": [{"type": "InstanceManager", "Coins": 5}]},
    {"name": "Scenery"}]})"));
  // The pointer is kept across the next load on purpose: comparing it afterwards shows that the
  // same component survived, not an equal one made anew.
  InstanceManager* first = InstanceManager::Instance(*e);
  ASSERT_NE(first, nullptr);
  // The two stores differ in Coins, 5 and 9, so the value left at the end tells which of them
  // stayed.
  ASSERT_TRUE(e.Load("Second", R"({"objects": [
    {"name": "Store", "components": [{"type": "InstanceManager", "Coins": 9}]}]})"));
  EXPECT_EQ(e->Find("Scenery"), nullptr);
  EXPECT_EQ(InstanceManager::Instance(*e), first);
  EXPECT_EQ(e->FindObjectsOfType<InstanceManager>().size(),
            2u);  // the copy goes at the end of the frame
  e.Frames(1);
  auto stores = e->FindObjectsOfType<InstanceManager>();
  ASSERT_EQ(stores.size(), 1u);
  EXPECT_EQ(stores[0]->Coins, 5);
  EXPECT_EQ(e->GetScenes().ActiveSceneName(), "Second");
}

// Each row breaks one thing in otherwise valid data. The message must name the file, the full
// object path, such as /A/B for a nested object, and the field or component at fault.
TEST(Engine, BadSceneDataFailsWithOneMessageNamingFileObjectAndField) {
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
       R"(Scene "bad.json": object "/A": component "Nope": unknown component)"},
      {R"({"objects": [{"name": "A", "components": [{"type": "DriveScript", "maxTorqe": 1}]}]})",
       R"(Scene "bad.json": object "/A": field "maxTorqe": not a field of DriveScript)"},
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "DriveScript", "SpeedText": "/Missing/Label"}]}]}]})",
       R"(Scene "bad.json": object "/A/B": field "SpeedText": no object at path "/Missing/Label")"},
      {R"({"objects": [{"name": "A", "components": [{"type": "DriveScript", "maxSpeed": "fast"}]}]})",
       R"(Scene "bad.json": object "/A": field "maxSpeed": expected a number)"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Button", "onClick": [{"target": "/A", "type": "Button", "op": "Explode"}]}]}]})",
       R"(Scene "bad.json": object "/A": field "onClick": "Explode" is not an operation of Button)"},
      {R"({"objects": [{"name": "A", "colour": 1}]})",
       R"(Scene "bad.json": object "/A": field "colour": not an object field)"},
  };
  // A new engine for each row, so that the error and the single captured log line belong to that
  // row alone.
  for (auto& c : cases) {
    TestEngine e;
    EXPECT_FALSE(e->LoadSceneFromJson("bad", Json::parse(c.json), "bad.json")) << c.json;
    EXPECT_EQ(e->FatalError(), c.message);
    EXPECT_EQ(e->GetLog().Captured().size(), 1u);
  }
}

TEST(Engine, DeeplyNestedDataIsRefusedWithTheUsualMessage) {
  test::TempDir dir;
  // Makes an array in an array and so on: nested(2) is [[]].
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  const std::string deep = nested(30000);  // 60 KB
  dir.Write("scenes/Deep.json",
            R"({"objects": [{"name": "A", "components": [{"type": "DriveScript", "maxSpeed": )" +
                deep + "}]}]}");
  dir.Write("prefabs/Deep.json", R"({"name": "Deep", "position": )" + deep + "}");
  // The depth fault sits in the prefab's file, but the message names the scene and the object
  // placed from it, here /P.
  dir.Write("scenes/DeepPrefab.json", R"({"objects": [{"prefab": "Deep", "name": "P"}]})");
  // Inactive objects are checked at load too, though their values are read later.
  auto inactive = [&](int levels) {
    return R"({"objects": [{"name": "A", "active": false, "children": [{"name": "B",
      "components": [{"type": "Label", "text": )" +
           nested(levels) + "}]}]}]}";
  };
  // The limit counts levels inside the field's value, not from the top of the file: 16 pass and 17
  // are refused. An array is no text for a Label, yet the first scene loads, because the value of
  // an inactive object is not read at that point.
  dir.Write("scenes/AtLimit.json", inactive(16));
  dir.Write("scenes/PastLimit.json", inactive(17));
  struct Case {
    const char* scene;
    const char* message;  // empty: loads
  } cases[] = {
      {"Deep",
       R"(Scene "assets/scenes/Deep.json": object "/A": field "maxSpeed": nested deeper than 16 levels)"},
      {"DeepPrefab",
       R"(Scene "assets/scenes/DeepPrefab.json": object "/P": field "position": nested deeper than 16 levels)"},
      {"AtLimit", ""},
      {"PastLimit",
       R"(Scene "assets/scenes/PastLimit.json": object "/A/B": field "text": nested deeper than 16 levels)"},
  };
  for (auto& c : cases) {
    TestEngine e(dir.Path());
    // An empty expected message means that the load must succeed, so one comparison covers both
    // kinds of row.
    EXPECT_EQ(e->LoadSceneNow(c.scene), *c.message == 0) << c.scene;
    EXPECT_EQ(e->FatalError(), c.message);
  }
}

// A scene parsed ahead on the worker loads, and fails, as one read when it is asked for; a
// failure is not kept, so a file that turns up later is read then.
TEST(Engine, PrefetchedScenesLoadAndFailAsScenesReadOnDemand) {
  test::TempDir dir;
  const std::string good = R"({"objects": [{"name": "Here"}]})";
  dir.Write("scenes/Good.json", good);
  dir.Write("scenes/Broken.json", R"({"objects": [)");
  // The last row's path would lead back to the existing Good.json, so it is the form of the name
  // that is refused and not a missing file.
  struct Case {
    const char* scene;
    const char* message;  // empty: loads
  } cases[] = {
      {"Good", ""},
      {"Broken", R"(Scene "assets/scenes/Broken.json": not valid JSON)"},
      {"Missing", R"(Scene "assets/scenes/Missing.json": no such scene)"},
      {"../scenes/Good", R"(Scene "assets/scenes/../scenes/Good.json": not a scene name)"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.scene);
    TestEngine e(dir.Path());
    // The load follows at once, so it may come while the worker is still busy with the file; the
    // result must be the same either way.
    e->PrefetchScene(c.scene);
    EXPECT_EQ(e->LoadSceneNow(c.scene), *c.message == 0);
    EXPECT_EQ(e->FatalError(), c.message);
    EXPECT_EQ(e->Find("Here") != nullptr, *c.message == 0);
  }
  TestEngine e(dir.Path());
  // The file does not exist yet, either for the prefetch or for the first load. Were that failure
  // kept, the second load would fail too, although the file is there by then.
  e->PrefetchScene("Later");
  EXPECT_FALSE(e->LoadSceneNow("Later"));
  dir.Write("scenes/Later.json", good);
  EXPECT_TRUE(e->LoadSceneNow("Later"));
  EXPECT_NE(e->Find("Here"), nullptr);
  // An engine may go while its worker still parses the big scene.
  EngineConfig cfg;
  cfg.assetDir = ZV_SOURCE_DIR "/assets";
  cfg.prefetchScenes = {"Game", "Menu"};
  test::MakeEngine(std::move(cfg)).reset();
}

TEST(Engine, ButtonsCallTheirBoundOperations) {
  TestEngine e;
  ASSERT_TRUE(e.Load("S", R"({"objects": [
    {"name": "Store", "components": [{"type": "InstanceManager", "Coins": 5}]},
    {"name": "Save", "components": [{"type": "Button", "onClick": [{"target": "/Store", "type": "InstanceManager", "op": "Save"}]}]}]})"));
  e->Find("Save")->GetComponent<Button>()->Click();
  EXPECT_EQ(e.prefs->GetInt("Coins"), 5);
  // Set to a value other than the store's 5, so that a save by the disabled button would show.
  e.prefs->SetInt("Coins", 0);
  e->Find("Save")->GetComponent<Button>()->SetInteractable(false);
  e->Find("Save")->GetComponent<Button>()->Click();
  EXPECT_EQ(e.prefs->GetInt("Coins"), 0);
}

// What is placed in a scene is laid over the prefab: a component is matched by type and a child by
// name, and what the scene does not mention, such as the tag, comes from the prefab.
TEST(Engine, PrefabsMergePlacementValuesAndClonesKeepReferencesInsideTheCopy) {
  test::TempDir dir;
  dir.Write("prefabs/Thing.json", R"({"name": "Thing", "tag": "Coin", "components": [
      {"type": "DriveScript", "maxSpeed": 10, "SkidMark": "Skid"}],
    "children": [{"name": "Skid", "position": [0, 1, 0]}]})");
  TestEngine e(dir.Path());
  ASSERT_TRUE(e.Load("S", R"({"objects": [
    {"prefab": "Thing", "name": "Placed", "position": [0, 0, 5],
     "components": [{"type": "DriveScript", "maxSpeed": 20}],
     "children": [{"name": "Skid", "position": [0, 2, 0]}]}]})"))
      << e->FatalError();
  Object* placed = e->Find("Placed");
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->Tag(), "Coin");
  EXPECT_EQ(placed->GetComponent<DriveScript>()->maxSpeed, 20);
  // Height 2 comes from the scene; the prefab's own Skid has 1. The child was matched by name and
  // changed, not added as a second one.
  EXPECT_FLOAT_EQ(placed->Child(0)->Position().y, 2);

  Object* copy = e->Instantiate(*placed, Vec3{0, 0, 9}, Quat::Identity());
  EXPECT_EQ(copy->Name(), "Placed(Clone)");
  EXPECT_FLOAT_EQ(copy->Position().z, 9);
  EXPECT_EQ(copy->GetComponent<DriveScript>()->maxSpeed, 20);
  e.Frames(1);  // start: the skid mark the copy hides is its own, not the original's
  EXPECT_FALSE(copy->Child(0)->ActiveSelf());
  EXPECT_FALSE(placed->Child(0)->ActiveSelf());
  // Showing the original's mark again must leave the copy's hidden, which it would not if both
  // scripts pointed at the same object.
  placed->Child(0)->SetActive(true);
  e.Frames(1);
  EXPECT_FALSE(copy->Child(0)->ActiveSelf());
}

TEST(Engine, ResourcesAreReadOnceAndMissingOnesComeBackEmpty) {
  TestEngine e;
  auto& r = e->GetResources();
  auto a = r.LoadClip("Audio/Click");
  ASSERT_NE(a, nullptr);
  // Counted from here, the four loads that follow add just two disk reads between them.
  int reads = r.DiskReads();
  EXPECT_EQ(r.LoadClip("Audio/Click"), a);
  EXPECT_EQ(r.LoadClip("Audio/NoSuchSound"), nullptr);
  EXPECT_EQ(r.LoadClip("Audio/NoSuchSound"), nullptr);
  EXPECT_EQ(r.LoadTexture("../../etc/passwd"), nullptr);
  EXPECT_EQ(r.DiskReads(), reads + 2);
  // A material named after a texture starts out showing it; any other starts blank. Both are
  // shared by name and stay as game code changes them.
  auto rim = r.LoadMaterial("WheelTextures/0");
  ASSERT_NE(rim->mainTexture, nullptr);
  EXPECT_EQ(rim->mainTexture, r.LoadTexture("WheelTextures/0"));
  auto paint = r.LoadMaterial("Materials/Car0");
  EXPECT_EQ(paint->mainTexture, nullptr);
  // Each material is changed and then loaded again by name. Getting the changed texture back, and
  // the emptied one, shows that a load gives out the shared material and does not reset it.
  paint->mainTexture = rim->mainTexture;
  rim->mainTexture = nullptr;
  EXPECT_EQ(r.LoadMaterial("Materials/Car0")->mainTexture, r.LoadTexture("WheelTextures/0"));
  EXPECT_EQ(r.LoadMaterial("WheelTextures/0")->mainTexture, nullptr);
}

}  // namespace
}  // namespace zv
