#include "nukModuleTimedFrame.h"
