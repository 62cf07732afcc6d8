/*
 * Starts and ends the straight-line glides that Glide::update then steps through.
 */
#include "engine/glide.h"

#include <cmath>

void Glide::setTarget(double t)
{
    if (std::isnan(t) || t == target) return;
    target = t;
    step = (target - value) / kSteps;
}

void Glide::jump(double v)
{
    if (std::isnan(v)) return;
    value = v;
    target = v;
    step = 0.0;
}
