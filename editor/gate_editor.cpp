#include "effect/gate_effect.h"

// Until the editor is built the effect runs without one.
AEffEditor* createGateEditor(GateEffect* /*effect*/) { return nullptr; }
