/*
 * Defines the logging category once, with warnings as its default threshold.
 */
#include "runtime/ui/runtime_log.h"

Q_LOGGING_CATEGORY(lcRuntime, "ds.runtime", QtWarningMsg)
