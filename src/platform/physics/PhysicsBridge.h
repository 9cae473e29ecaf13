#pragma once
// The engine's hooks around each fixed physics step.
namespace zv {
class Engine;
namespace phys {
// Colliders follow their objects' activation; bodies moved by code are already in the world.
void PrePhysicsStep(Engine& e);
// Objects take their bodies' poses, then trigger and collision entries reach the components.
void PostPhysicsStep(Engine& e);
}  // namespace phys
}  // namespace zv
