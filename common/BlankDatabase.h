#pragma once

#include <QString>
#include <QStringList>

// The administrator a new database starts with; the login window names them in its hint.
inline constexpr const char DefaultAdminName[] = "admin";
inline constexpr const char DefaultAdminPassword[] = "admin";

// Writes a new encrypted main database at path (which must not exist): every table, the default
// settings, the fixed dictionary names, one colour preset and the administrator with every right.
// Throws sql::SqlError; a failure leaves no file behind.
void CreateBlankDatabase(const QString &path);

// Writes a new plain print scratch database (the report row's table) at path, with the picture
// columns photo1..photoN and Tip1..TipN: 20 in the workstation, 12 in the viewer.
inline constexpr int WorkstationPictureColumns = 20;
inline constexpr int ViewerPictureColumns = 12;
void CreatePrintTempDatabase(const QString &path, int pictureColumns = WorkstationPictureColumns);

// The SQL of an embedded schema file ("schema.sql", "seed.sql", "printtemp.sql").
QString SchemaScript(const QString &fileName);

// The statements of schema.sql that create the named table and its indexes, in file order, for
// adding a table that an older database lacks. Empty when the schema has no such table.
QStringList SchemaTableStatements(const QString &table);
