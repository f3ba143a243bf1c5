#pragma once

// The command bar's groups and buttons, in bar order. The rights F1..F35 number the buttons in
// exactly this order, so the table is the one place that fixes it.
struct MainCommandGroup
{
    const char *name;    // header objectName
    const char *caption;
};

struct MainCommand
{
    int group;           // index into MainCommandGroups
    const char *name;    // button objectName
    const char *caption;
    const char *hint;    // "" when the button has none
};

inline constexpr int MainCommandGroupCount = 7;
inline constexpr int MainCommandCount = 35;
extern const MainCommandGroup MainCommandGroups[MainCommandGroupCount];
extern const MainCommand MainCommands[MainCommandCount];
