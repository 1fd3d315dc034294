// The scenes join the synthetic cameras when a caller hands them over: the
// camera library does so before it first creates a capture object (its
// factories), so that every program using it has them; a program that
// reaches the cameras through the platform layer alone calls this itself.
#include "synthetic/scenes.h"
#include "v4l2/synthetic_cameras.h"

namespace scenes {

void RegisterWithCameras()
{
    v4l2::synthetic::SetSceneRenderer(&RenderScene);
}

}  // namespace scenes
