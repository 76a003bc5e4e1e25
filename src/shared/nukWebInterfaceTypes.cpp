/*
 * Holds the storage for the program's one data manager pointer.
 */
#include "nukWebInterfaceTypes.h"

// Empty until it is set, and again after shutdown resets it.
std::unique_ptr<InukDataManager> DataManager;
