#pragma once

#include "nukTabletMain.h"

#include <vector>

// The module pages of the analysis and field modules, by module index.
std::vector<TnukModulePageFactory> FieldModulePages();
