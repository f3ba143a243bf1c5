#pragma once

#include <QApplication>
#include <memory>

class MainDatabaseStart;

// What runs before the application object exists: the application folder is fixed and the main
// database's opening and check start on worker threads, so that they overlap with building Qt
// and the first windows.
std::unique_ptr<MainDatabaseStart> BeginTarnix();

// The application object's part of the start, before the splash window: the program's title
// while it starts, the dialogs' placement, the Chinese fonts and Qt's own texts.
void PrepareTarnixApplication(QApplication &app);

// Tarnix's program block: the database check, the splash window, the program-lifetime objects in
// their fixed order and the message loop, which ends when the login window closes.
int RunTarnix(QApplication &app, MainDatabaseStart &database);
