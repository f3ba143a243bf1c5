#pragma once

#include "platform/report/DesignerCanvas.h"
#include "platform/sql/ResultSet.h"

#include <QByteArray>
#include <QList>
#include <QSize>

// The columns of the print row (the workstation's PrintTempTable) in table order, with their stored descriptions, as the template
// designer's field list offers them.
const QList<report::DesignerField> &PrintRowFields();

// A numbered sample picture (JPEG bytes) in a colour of its own, standing in for photo k.
QByteArray SamplePicture(int k, QSize size = {320, 240});

// A print row for previewing a template when nothing has been printed yet: every text column
// shows its description, the photos are numbered sample pictures.
sql::ResultSet SamplePrintRow();
