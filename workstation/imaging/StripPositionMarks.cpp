/*
 * Connects the strip's two position-mark requests to PositionMarkCommands, marking or clearing the
 * chosen pictures of the strip's examination.
 */
#include "workstation/imaging/StripPositionMarks.h"

#include "common/imaging/PositionMarkCommands.h"
#include "common/imaging/PositionMarks.h"
#include "common/imaging/ThumbStripModel.h"
#include "workstation/imaging/ThumbStrip.h"

namespace {

// A new command set is built for each request, so the examination number and selection are read
// when the user asks, not when connected.
PositionMarkCommands commandsFor(ThumbStrip *strip, sql::Database *db)
{
    PositionMarkCommands c;
    c.db = db;
    c.jcbh = strip->examNo();
    c.selected = strip->selectedFilesInOrder();
    c.markerFolder = WorkstationMarkerFolder();
    c.parent = strip->window();
    c.deselectAll = [strip] { strip->strip()->deselectAll(); };
    return c;
}

} // namespace

void ConnectPositionMarkCommands(ThumbStrip *strip, std::function<sql::Database *()> db)
{
    QObject::connect(strip, &ThumbStrip::positionMarksRequested, strip,
                     [strip, db] { commandsFor(strip, db ? db() : nullptr).mark(); });
    QObject::connect(strip, &ThumbStrip::deletePositionMarksRequested, strip,
                     [strip, db] { commandsFor(strip, db ? db() : nullptr).clear(); });
}
