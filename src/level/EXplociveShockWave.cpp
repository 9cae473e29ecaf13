#include "level/EXplociveShockWave.h"

namespace zv {

void EXplociveShockWave::OnTriggerEnter(Collider&) {
  // Activating an active object does nothing, so later touches leave the running blast alone.
  if (Object* blast = Obj().Child(0)) blast->SetActive(true);
}

}  // namespace zv
