#pragma once
// Not built: the layer check must refuse this include of a folder above.
#include "engine/Run.h"
