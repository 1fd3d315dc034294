// The scenes join the synthetic cameras when the program starts: the
// cameras are found through the platform layer's device enumerator, which
// any part of a program may call first, so no later call could be relied on.
#include "dshow/synthetic_camera.h"
#include "synthetic/scenes.h"
#include "synthetic/scenes.h"

namespace {

const bool registered = [] {
    dshow::synthetic::SetSceneRenderer(&scenes::RenderScene);
    return true;
}();

}  // namespace
