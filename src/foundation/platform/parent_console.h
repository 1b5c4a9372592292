#pragma once

/// The console of the program that started Velmora.
class ParentConsole
{
public:
    /// On Windows, Velmora is a GUI program: it gets no console, and its output streams go
    /// nowhere unless the parent handed it a pipe or a file. Started from a console window,
    /// it sends stdout and stderr there instead, so `--help`, `--version` and diagnostics can
    /// be read. Streams that already lead somewhere (a pipe from QProcess, a redirection to a
    /// file) are left alone. Does nothing elsewhere. Call it first thing in main.
    static void attach();
};
