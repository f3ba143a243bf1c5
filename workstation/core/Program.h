#pragma once

#include <QApplication>

// Tarnix's program block: the database check, the splash window, the program-lifetime objects in
// their fixed order and the message loop, which ends when the login window closes.
int RunTarnix(QApplication &app);
