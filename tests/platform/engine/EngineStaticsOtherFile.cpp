// The other file of EngineStaticsTest: a file-local type with the same name, as two components
// in two files each keep their own.
#include "platform/engine/Engine.h"

namespace zv {
namespace {
struct Statics {
  int value = 0;
};
}  // namespace

int& OtherFileStaticsValue(Engine& e) { return e.Statics<Statics>().value; }

}  // namespace zv
