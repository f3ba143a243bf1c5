#pragma once

#include "workstation/exchange/CdExport.h"

#include <QObject>
#include <functional>
#include <memory>

class TFrmQryPatientInfo;
class QWidget;

namespace sql {
class Database;
}

// "创建资料光盘": the search screen with export buttons in place of the delete buttons. It lives
// as long as the main window, so its criteria and result stay between openings; the export
// buttons run the CD export wizard on the marked or on all listed examinations.
class TFrmPatientInfoCDWiz final : public QObject
{
    Q_OBJECT
public:
    TFrmPatientInfoCDWiz(sql::Database &db, QWidget *window);
    ~TFrmPatientInfoCDWiz() override;

    TFrmQryPatientInfo *screen() const { return m_screen.get(); }
    void setSources(std::function<CdExportSources()> sources) { m_sources = std::move(sources); }
    void setFavorIME(std::function<QString()> favorIME) { m_favorIME = std::move(favorIME); }
    // Opens the chosen examination on the main window.
    void setOpenPatient(std::function<void(const QString &jcbh)> open) { m_open = std::move(open); }

    // Shows the screen maximised and opens the current row's examination on OK.
    void open();
    // The export buttons' action: the wizard's result.
    int exportPatients(const QString &sidList, int count);

private:
    sql::Database &m_db;
    std::function<CdExportSources()> m_sources;
    std::function<QString()> m_favorIME;
    std::function<void(const QString &)> m_open;
    std::unique_ptr<TFrmQryPatientInfo> m_screen;
};
