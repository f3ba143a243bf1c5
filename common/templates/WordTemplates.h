#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <utility>

// The starter Word report templates an installation begins with: Word-0.docx … Word-9.docx, a
// page laid out like the plain report (hospital and title, patient lines, n pictures in a grid,
// findings, diagnosis, device and signature lines) with the placeholders the Word report fills.
// The files in resources/install/RepMod/ are written by the wordtemplategen tool from this
// layout, and a test keeps the two equal.
namespace starter {

inline constexpr int WordTemplateMaxPictures = 9;

// The members of Word-n.docx: name → bytes, in the order they go into the file.
QList<std::pair<QString, QByteArray>> wordTemplateMembers(int pictures);

// Every starter Word template: file name (relative to RepMod/) → the file's bytes.
QMap<QString, QByteArray> wordTemplateFiles();

} // namespace starter
