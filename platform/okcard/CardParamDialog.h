#pragma once

#include "platform/okcard/SimulatedCard.h"

#include <QDialog>

class QComboBox;
class QSlider;

namespace okcard {

// The card's own small parameter dialog: picture size, capture form, brightness and contrast.
class CardParamDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit CardParamDialog(const CardParams &params, QWidget *owner = nullptr);
    CardParams params() const;

    QComboBox *cmbSize = nullptr;
    QComboBox *cmbForm = nullptr;
    QSlider *tbBrightness = nullptr;
    QSlider *tbContrast = nullptr;
};

} // namespace okcard
