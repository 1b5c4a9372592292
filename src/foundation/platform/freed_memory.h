#pragma once

/// Memory the process has freed but its allocator still holds.
class FreedMemory
{
public:
    /// Hands freed heap memory back to the operating system where the allocator keeps it:
    /// glibc keeps large freed blocks for reuse and never shrinks a heap with live blocks
    /// above them, so a burst of large requests would leave the process that much bigger
    /// for the rest of the day. Elsewhere the allocator returns such memory on its own.
    static void giveBack();
};
