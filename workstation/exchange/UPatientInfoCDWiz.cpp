/*
 * Sets up the patient search screen as a wizard for exporting chosen patients to a CD. Its export
 * buttons pass the sid list and count to exportPatients, which hands them, with the export
 * sources, to ExportPatientsToCD. open shows the screen maximized and modal, and after acceptance
 * passes the current examination number to m_open when both are present.
 */
#include "workstation/exchange/UPatientInfoCDWiz.h"

#include "common/AppPaths.h"
#include "common/UQryPatientInfo.h"
#include "platform/sql/Database.h"
#include "workstation/exchange/UPatientInfoCDWiz1.h"

#include <QFileInfo>

TFrmPatientInfoCDWiz::TFrmPatientInfoCDWiz(sql::Database &db, QWidget *window) : m_db(db)
{
    SearchScreenOptions options;
    options.caption = QStringLiteral("创建患者资料光盘（PaitentInfoCD Wizard）");
    options.periodButtons = false;
    options.reportPage = false;
    // Reads m_favorIME at each call, so it may be set after construction; an unset one gives an
    // empty string.
    options.favorIME = [this] { return m_favorIME ? m_favorIME() : QString(); };
    options.examText.title = QStringLiteral("Tessaly");
    options.examText.itemsLabel = QStringLiteral("检查名称：");
    options.examText.withAdvice = false;
    options.listExportFollowsRows = true;
    options.selection.selectedCaption = QStringLiteral("导出所选(&T)");
    options.selection.allCaption = QStringLiteral("导出全部(&R)");
    options.selection.selectedName = QStringLiteral("sbExport");
    options.selection.allName = QStringLiteral("sbExportAll");
    options.selection.noResultText = QStringLiteral("没有检索结果，请先查询需要导出的患者！");
    options.selection.run = [this](const QString &sidList, int count) {
        return exportPatients(sidList, count);
    };
    m_screen = std::make_unique<TFrmQryPatientInfo>(db, std::move(options), window);
    m_screen->setObjectName(QStringLiteral("FrmPatientInfoCDWiz"));
    // Built with the main window, at start: an export cut short last time may have left its
    // private database copy beside the live database.
    if (!db.path().isEmpty())
        RemoveCdExportLeftovers(QFileInfo(db.path()).absolutePath());
}

TFrmPatientInfoCDWiz::~TFrmPatientInfoCDWiz() = default;

int TFrmPatientInfoCDWiz::exportPatients(const QString &sidList, int count)
{
    // m_sources, when set, replaces the sources found under the application folder.
    const CdExportSources sources = m_sources ? m_sources() : CdExportSourcesOf(AppDir());
    return ExportPatientsToCD(m_db, sources, sidList, count, m_screen.get());
}

void TFrmPatientInfoCDWiz::open()
{
    m_screen->setWindowState(m_screen->windowState() | Qt::WindowMaximized);
    if (m_screen->exec() != QDialog::Accepted)
        return;
    const QString number = m_screen->currentExamNumber();
    if (!number.isEmpty() && m_open)
        m_open(number);
}
