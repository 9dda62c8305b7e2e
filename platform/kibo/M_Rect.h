#pragma once

// An axis-aligned rectangle in floats: left, top, right, bottom, in that order.
struct M_FloatShortRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};
