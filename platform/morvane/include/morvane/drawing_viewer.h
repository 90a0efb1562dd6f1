// A user interface that shows the drawing implements this next to win32::UserInterface, so that
// the host's view commands (ZOOM) reach it.
#pragma once

namespace morvane {

class DrawingViewer {
  public:
    virtual ~DrawingViewer() = default;
    // The whole drawing in view.
    virtual void zoomExtents() = 0;
};

}  // namespace morvane
