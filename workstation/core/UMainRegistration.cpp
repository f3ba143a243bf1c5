// The main window's registration screens: the registered-patient list of the list style of
// registration, and the booking screen.

#include "workstation/core/UMain.h"

#include "workstation/core/UDMMain.h"
#include "workstation/records/EntryPanel.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/records/ExamRecords.h"
#include "workstation/records/UBookingCheck.h"
#include "workstation/records/UShowRegedPatient.h"

#include <QToolButton>

void TFrmMain::assembleRegistration()
{
    connect(recordCommands.get(), &ExamRecordController::registeredListRequested, this,
            &TFrmMain::ShowRegisteredList);
    connect(mxbBookingCheck, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders0Buttons4Click);
}

void TFrmMain::ShowRegisteredList()
{
    if (!DMMain || !records || !recordCommands)
        return;
    ::ShowRegisteredList(DMMain->ADOConMain, *records, *recordCommands, entryDefaults(),
                         [] { return FavorIMEName; }, this);
}

void TFrmMain::mobMenuHeaders0Buttons4Click()
{
    if (!DMMain || !records || !recordCommands)
        return;
    TFrmBookingCheck::Context context;
    context.defaults = entryDefaults();
    context.favorIME = [] { return FavorIMEName; };
    ExamRecordController *commands = recordCommands.get();
    context.openExam = [commands](const QString &number) { commands->OpenPatient(number); };
    try {
        TFrmBookingCheck screen(DMMain->ADOConMain, *records, std::move(context), this);
        screen.setWindowState(screen.windowState() | Qt::WindowMaximized);
        screen.exec();
    } catch (const std::exception &) {
        // A failure while the screen is up ends it; the main window stays as it was.
    }
}
