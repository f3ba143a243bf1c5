#pragma once

#include <QDialog>
#include <QImage>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QSlider;

namespace sql {
class Database;
}

// What the two pseudo-colour screens share: three bars adding -255..255 to the red, green and
// blue channels, the preset list of ColorSet, and the picture with its preview. The preview is
// always computed from the picture handed in, so offsets never accumulate.
class ColorOffsetDialog : public QDialog
{
    Q_OBJECT
public:
    int red() const;
    int green() const;
    int blue() const;
    void setOffsets(int red, int green, int blue);
    // The picture of "原图"; the preview follows.
    void setSource(const QImage &picture);
    QImage preview() const { return m_preview; }

    QLabel *Label1 = nullptr;
    QSlider *TR = nullptr, *TG = nullptr, *TB = nullptr;
    QListWidget *lbYZWC = nullptr;
    QLabel *imgSRC = nullptr, *imgEDest = nullptr;

protected:
    ColorOffsetDialog(sql::Database *presets, QWidget *parent);
    // The row of buttons under the pictures.
    QHBoxLayout *buttonRow() const { return m_buttons; }
    // The presets, read afresh.
    void LoadColorPresets();
    // A bar moved (after the preview was computed).
    virtual void offsetsChanged() {}
    // A double click on a preset.
    virtual void presetChosen() = 0;
    sql::Database *presetDatabase() const { return m_db; }

    void showEvent(QShowEvent *event) override;

private:
    void TRChange();
    void lbYZWCClick();
    void computePreview();

    sql::Database *m_db;
    QImage m_source, m_preview;
    QHBoxLayout *m_buttons = nullptr;
};
