// What the prompt being answered asks for, when it asks for a point: a front end that shows the
// drawing lets the person click it, and draws a band from the base point to the mouse.
#pragma once

#include <optional>

namespace morvane {

struct PointRequest {
    // The point a second point is measured from (the first of two, a base point given).
    std::optional<double> baseX;
    std::optional<double> baseY;
    bool hasBase() const { return baseX.has_value() && baseY.has_value(); }
};

// The request of the innermost prompt that asks for a point; nullopt when none does.
std::optional<PointRequest> currentPointRequest();

// Marks the prompts read within it as asking for a point (nested ones come back to the outer).
class PointRequestScope {
  public:
    explicit PointRequestScope(PointRequest request);
    ~PointRequestScope();
    PointRequestScope(const PointRequestScope&) = delete;
    PointRequestScope& operator=(const PointRequestScope&) = delete;

  private:
    std::optional<PointRequest> previous_;
};

}  // namespace morvane
