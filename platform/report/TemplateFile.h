#pragma once

#include "platform/report/ReportTemplate.h"

#include <QByteArray>
#include <QString>

namespace report {

// The template file: our own versioned XML, root element <report-template version="1">,
// pictures embedded as base64. Reading refuses with ReportError anything that is not such a
// template (another format, damaged XML, a newer version, an unknown band or object kind) and
// a template whose numbers are out of bounds.
namespace TemplateFile {

constexpr int kVersion = 1;

// Every length of a template (positions, sizes, margins, band heights, line widths) lies in
// 0..kMaxLengthMm and every font size in kMinFontPt..kMaxFontPt, finite; reading refuses a file
// with any other number.
constexpr double kMaxLengthMm = 10000;
constexpr double kMinFontPt = 1;
constexpr double kMaxFontPt = 500;

QByteArray toXml(const ReportTemplate &tpl);
ReportTemplate fromXml(const QByteArray &xml);

ReportTemplate load(const QString &path);
// Written through a temporary file and a rename, so a failed save keeps the old file.
void save(const ReportTemplate &tpl, const QString &path);

} // namespace TemplateFile

} // namespace report
