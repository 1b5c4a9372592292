#pragma once

/// Local-time conversions, which every date read from the order store needs.
class LocalTimeZone
{
public:
    /// On Linux with TZ unset, glibc checks /etc/localtime with two stat calls on every
    /// conversion (a list of 10,000 orders costs ~60,000 calls). Naming the same file in TZ
    /// keeps the zone and its daylight-saving rules but reads the file once. Elsewhere, and
    /// when TZ is already set, nothing changes. Call once at start, before any thread starts.
    static void loadOnce();
};
