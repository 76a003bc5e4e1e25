#pragma once

#include "nukTabletMain.h"

#include <vector>

// The module pages that live in the shell layer (settings, system state).
std::vector<TnukModulePageFactory> ShellModulePages();
