#pragma once

#include <QApplication>
#include <memory>

class MainDatabaseStart;

// What runs before the application object exists: the application folder is fixed and the main
// database's opening and check start on worker threads, so that they overlap with building Qt
// and the first windows.
std::unique_ptr<MainDatabaseStart> BeginTarnix();

// Tarnix's program block: the database check, the splash window, the program-lifetime objects in
// their fixed order and the message loop, which ends when the login window closes.
int RunTarnix(QApplication &app, MainDatabaseStart &database);
