#pragma once

/// The glyphs the window draws, by their codepoint in the Material Icons font (the names and
/// codepoints come from the font package's scss/_variables.scss). A glyph missing here is a
/// compile error, not a blank square on screen.
enum class Icon : char16_t {
    Home = 0xE88A,          // home
    List = 0xE896,          // list
    Assignment = 0xE85D,    // assignment
    Dns = 0xE875,           // dns
    Computer = 0xE30A,      // computer
    Help = 0xE887,          // help
    MenuBook = 0xEA19,      // menu_book
    Article = 0xEF42,       // article
    Description = 0xE873,   // description
    Settings = 0xE8B8,      // settings
    Menu = 0xE5D2,          // menu
    Refresh = 0xE5D5,       // refresh
    FolderOpen = 0xE2C8,    // folder_open
    Send = 0xE163,          // send
    Download = 0xF090,      // download
    Delete = 0xE872,        // delete
    MoreVert = 0xE5D4,      // more_vert
    CheckCircle = 0xE86C,   // check_circle
    Error = 0xE000,         // error
    Warning = 0xE002,       // warning
    Info = 0xE88E,          // info
    Close = 0xE5CD,         // close
    Visibility = 0xE8F4,    // visibility
    VisibilityOff = 0xE8F5, // visibility_off
    Today = 0xE8DF,         // today
    PhotoLibrary = 0xE413,  // photo_library
    Autorenew = 0xE863,     // autorenew
    ChevronRight = 0xE5CC,  // chevron_right
    ExpandMore = 0xE5CF,    // expand_more
    ExpandLess = 0xE5CE,    // expand_less
    ErrorOutline = 0xE001,  // error_outline
    Circle = 0xEF4A,        // circle
    Check = 0xE5CA,         // check
    Search = 0xE8B6,        // search
    ContentCopy = 0xE14D,   // content_copy
    BugReport = 0xE868,     // bug_report
};
