#pragma once

#include <QString>

#include <exception>

// The crash reporter: caught exceptions of background work are
// reported silently (appended to a crash log, nothing shown); uncaught
// exceptions and fatal signals write a backtrace there before the program ends.
namespace nukCrashReport {

// The crash log: <per-user data folder>/Corvantis/qtx3D/crash.log unless set.
// Mode 0600 whatever made it. Past 1 MB it is renamed to crash.log.1 (the
// one before that goes) and a new one begun.
QString LogFilePath();
void SetLogFilePath(const QString &path);

// Appends one report (time stamp, thread, where, message). Thread-safe; never throws.
void ReportSilent(const QString &where, const QString &message);
void ReportSilent(const QString &where, const std::exception &e);

// Installs the terminate handler and the fatal-signal handlers. Call once at start.
void InstallHandlers();

} // namespace nukCrashReport
