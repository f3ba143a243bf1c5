#pragma once

#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <QString>

namespace testing {

// What keeps a grid's column header from being seen whole as painted: the section reaching
// past the grid's right edge, or no caption painted in it. Empty when it is seen whole.
inline QString ColumnHeaderProblem(QTableView *grid, int column)
{
    QHeaderView *header = grid->horizontalHeader();
    const int left = header->sectionViewportPosition(column);
    const int width = header->sectionSize(column);
    const int visible = header->viewport()->width();
    const QString caption = grid->model()->headerData(column, Qt::Horizontal).toString();
    if (left < 0 || left + width > visible)
        return QStringLiteral("\"%1\" spans %2..%3 of a %4 px wide grid")
            .arg(caption)
            .arg(left)
            .arg(left + width)
            .arg(visible);
    const QImage shot = header->viewport()->grab().toImage();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = left + 2; x < left + width - 2; ++x)
            if (qGray(shot.pixel(x, y)) < 100)
                return {};
    return QStringLiteral("no caption painted for \"%1\"").arg(caption);
}

} // namespace testing
