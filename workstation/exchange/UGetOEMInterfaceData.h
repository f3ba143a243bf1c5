#pragma once

#include "workstation/exchange/PatientSource.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QTreeWidget;

// "获取接口数据": looks patients up in a hospital information system by card or patient number.
class TFrmGetOEMInterfaceData final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmGetOEMInterfaceData(PatientSource &source, QWidget *parent = nullptr);

    // Empties the list and searches at once when a keyword was given.
    void FormShow();
    std::optional<HisPatient> selectedPatient() const;

    QLineEdit *EdtKeyword = nullptr;
    QPushButton *sbSearch = nullptr, *sbOK = nullptr, *sbCancel = nullptr;
    QTreeWidget *LVPatient = nullptr;

public slots:
    void sbSearchClick();
    void sbOKClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PatientSource &m_source;
    QList<HisPatient> m_found;
};

// The lookup: shows the screen (through `run`, which a test replaces, modally otherwise) with the
// keyword, and hands a confirmed patient to `fill`. Nothing changes without a confirmed row.
void GetPatientFromHis(const QString &keyword, PatientSource &source,
                       const std::function<void(const HisPatient &)> &fill,
                       const std::function<void(TFrmGetOEMInterfaceData &)> &run = {},
                       QWidget *parent = nullptr);
