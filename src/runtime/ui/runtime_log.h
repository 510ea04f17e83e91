#pragma once
// The runtime's own log category, "ds.runtime". Silent unless the logging
// rules switch its debug level on; tests do, to see the end routine's steps.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRuntime)
