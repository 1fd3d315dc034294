// The scenes join the synthetic cameras when the program starts: the
// cameras are found through the platform layer's device enumerator, which
// any part of a program may call first, so no later call could be relied on.
#include "synthetic/scenes.h"
#include "v4l2/synthetic_cameras.h"

namespace {

const bool registered = [] {
    v4l2::synthetic::SetSceneRenderer(&scenes::RenderScene);
    return true;
}();

}  // namespace
