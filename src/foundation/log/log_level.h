#pragma once

/// Severity of a log entry, from the most verbose to the most severe.
enum class LogLevel {
    Trace,
    Debug,
    Info,
    Warning,
    Error,
    Fatal,
};
