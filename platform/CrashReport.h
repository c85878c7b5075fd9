#pragma once

// Crash reports of the process: handlers for the fatal signals (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) and for std::terminate write a short text
// report (the reason, a banner, the call stack) to one file, then let the
// process end the way it would have without them. The report never holds
// memory contents. The handlers only use async-signal-safe calls.

#include <QByteArray>
#include <QString>

namespace Platform {

// Where reports go (made absolute now, so a later change of the current
// directory does not move them). An empty path writes no reports.
void setCrashReportPath(const QString& path);
QString crashReportPath();

// A few lines of text (program, version, processor) copied into every report.
void setCrashReportBanner(const QByteArray& banner);

// Installs the handlers; installing again is harmless. The handlers that
// were in place before the first installation are kept and take over after a
// report is written (so a sanitizer or debugger still sees the fault).
void installCrashHandlers();

// Writes a report now, as the handlers do; `reason` is a short text such as
// "SIGSEGV" and `signal` the signal number (0 for none). False when no path
// is set or the file cannot be written. Async-signal-safe.
bool writeCrashReport(const char* reason, int signal);

} // namespace Platform
