#pragma once

// The front-panel kit: palette and drawing functions, the hardware look-and-feel and the
// parameter-bound controls. Faces include this one header.
#include "Palette.h"
#include "Look.h"
#include "Controls.h"
