#pragma once

#include <QString>

// How many keyboards are attached (the touch keyboard is offered only without
// one): the number of input devices that have a "kbd" handler and report key
// events.
// The count of the running machine comes from /proc/bus/input/devices; a text
// in that file's format can be counted directly (tests, other sources).
int KeyboardDeviceCount();
int KeyboardDeviceCountOf(const QString &devicesText);

// A physical keyboard is there: more than one keyboard-class device, since
// tablets report their own buttons as one.
bool HasPhysicalKeyboard(int aKeyboardDeviceCount);
