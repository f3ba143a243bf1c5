#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

namespace ui {

// A grid of the 16 standard colours (black, maroon, green, olive, navy, purple, teal, grey,
// silver, red, lime, yellow, blue, fuchsia, aqua, white) in rows of `columns`. A left click makes
// the cell's colour the foreground colour, marked "FG" in its cell, and emits clicked(); other
// buttons do nothing.
class ColorGrid final : public QWidget
{
    Q_OBJECT
public:
    explicit ColorGrid(QWidget *parent = nullptr);

    static const QList<QColor> &standardColors();

    void setColumns(int columns);
    int columns() const { return m_columns; }
    int foregroundIndex() const { return m_foreground; }
    QColor foregroundColor() const { return standardColors().at(m_foreground); }
    // Marks the cell of that colour as the foreground without a click; false (and no change) when
    // the colour is none of the 16.
    bool setForegroundColor(const QColor &color);
    // The cell of colour `index`, in widget coordinates.
    QRect cellRect(int index) const;

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int rows() const;
    int m_columns = 4;
    int m_foreground = 0;
};

} // namespace ui
