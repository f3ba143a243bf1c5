/*
 * Connects the vocabulary screens to the report panel. The constructor makes the three editors and
 * two list screens as children of the main window and gives them a shared context whose getters
 * ask the panel for its editors at each call. It then connects the panel's vocabulary and
 * save-as-template signals to run and saveAsTemplate. Both commands check the allowed right first
 * when one is set. saveAsTemplate fills the draft globals before opening the modal screen, so the
 * template editor opened from it starts with the report text.
 */
#include "workstation/reports/VocabularyCommands.h"

#include "platform/sql/Database.h"
#include "workstation/reports/UModEditors.h"
#include "workstation/reports/UModList.h"
#include "workstation/reports/UReportPanel.h"
#include "workstation/reports/Vocabulary.h"

#include <QMenu>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// The report text as the template boxes take it: plain lines, each ended by a line break.
QString draftText(const QTextEdit *editor)
{
    const QString plain = editor->document()->toPlainText();
    if (plain.isEmpty())
        return plain;
    // Turns "a\nb" into "a\r\nb\r\n". An empty box stays empty instead of becoming a lone line
    // break.
    return plain.split(QLatin1Char('\n')).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace

VocabularyCommands::VocabularyCommands(TReportPanel *panel, sql::Database &db, QWidget *mainWindow,
                                       Settings settings)
    : QObject(mainWindow), m_panel(panel), m_db(db), m_main(mainWindow),
      m_settings(std::move(settings))
{
    m_classEditor = new TFrmModClassEditor(mainWindow);
    m_wordEditor = new TFrmModWordEditor(mainWindow);
    m_templateEditor = new TFrmModEditor(mainWindow);
    m_classEditor->favorIME = m_settings.favorIME;
    m_wordEditor->favorIME = m_settings.favorIME;
    m_templateEditor->favorIME = m_settings.favorIME;
    m_templateEditor->setPictureFolder(m_settings.pictureFolder);
    VocabularyContext ctx;
    ctx.db = &m_db;
    ctx.classEditor = m_classEditor;
    ctx.wordEditor = m_wordEditor;
    ctx.templateEditor = m_templateEditor;
    // These getters run at each use, so the screens always reach the panel's current editors.
    ctx.findingsEditor = [panel] { return panel->reCSSJ(); };
    ctx.diagnosisEditor = [panel] { return panel->reCSYJ(); };
    ctx.currentEditor = [panel] { return panel->currentReportEdit(); };
    ctx.favorIME = m_settings.favorIME;
    m_modList = new TFrmModList(ctx, mainWindow);
    m_floatList = new TFrmFloatModList(ctx, m_settings.pictureFolder, mainWindow);
    m_floatList->onHidden = [this](QPoint at) {
        if (m_settings.floatHidden)
            m_settings.floatHidden(at);
    };
    connect(panel, &TReportPanel::vocabularyRequested, this, &VocabularyCommands::run);
    connect(panel, &TReportPanel::saveAsTemplateRequested, this, &VocabularyCommands::saveAsTemplate);
}

VocabularyCommands::~VocabularyCommands() = default;

void VocabularyCommands::buildPopup()
{
    QList<VocabularyMenuClass> classes;
    // With the database closed, the popup is built from an empty class list rather than failing.
    if (m_db.isOpen())
        classes = vocabulary::menuClasses(m_db);
    BuildVocabularyPopup(m_panel->popMMod(), classes, [this](const QString &word) {
        InsertVocabularyWord(m_panel->currentReportEdit(), word);
    });
}

void VocabularyCommands::freePopup()
{
    FreeVocabularyPopup(m_panel->popMMod());
}

void VocabularyCommands::run()
{
    // Without an allowed callback, the command always runs.
    if (m_settings.allowed && !m_settings.allowed())
        return;
    if (m_settings.style != 1) {
        m_modList->showModal();
        return;
    }
    // The placement callback gets the frame size so the window can be kept on screen. Without the
    // callback, the window reopens where it last was.
    const QPoint at = m_settings.floatPlacement
                          ? m_settings.floatPlacement(m_floatList->frameGeometry().size())
                          : m_floatList->pos();
    m_floatList->move(at);
    m_floatList->show();
    m_floatList->raise();
    m_floatList->activateWindow();
}

void VocabularyCommands::saveAsTemplate()
{
    if (m_settings.allowed && !m_settings.allowed())
        return;
    DraftModText = draftText(m_panel->reCSSJ());
    DraftModZD = draftText(m_panel->reCSYJ());
    m_modList->showModal();
}
