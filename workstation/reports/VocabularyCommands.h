#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class TFrmFloatModList;
class TFrmModClassEditor;
class TFrmModEditor;
class TFrmModList;
class TFrmModWordEditor;
class TReportPanel;
class QWidget;

namespace sql {
class Database;
}

// The vocabulary's commands on the main window: the class submenus of the report editors' context
// menu, the vocabulary command (modal screen or floating window by the ZDCKStyle setting) and
// "存". Owns the two screens and the three editors, which live as long as the main window.
class VocabularyCommands final : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        int style = 0;              // ZDCKStyle: 1 the floating window, else the modal screen
        QString pictureFolder;      // the template-picture folder, absolute
        std::function<QPoint(QSize)> floatPlacement; // where the floating window goes
        std::function<void(QPoint)> floatHidden;     // its position when hidden
        std::function<bool()> allowed;               // the user's vocabulary right
        std::function<QString()> favorIME;           // the input method its windows switch to
    };

    VocabularyCommands(TReportPanel *panel, sql::Database &db, QWidget *mainWindow,
                       Settings settings);
    ~VocabularyCommands() override;

    // Puts the class submenus into the editors' context menu (read once; changes show at the
    // next start). Database errors reach the caller.
    void buildPopup();
    void freePopup();

    // The vocabulary command (F7, the bar button, the context menu).
    void run();
    // "存": hands the findings and diagnosis to the next template editor and opens the modal screen.
    void saveAsTemplate();

    TFrmModList *modList() const { return m_modList; }
    TFrmFloatModList *floatList() const { return m_floatList; }
    TFrmModEditor *templateEditor() const { return m_templateEditor; }

private:
    TReportPanel *m_panel;
    sql::Database &m_db;
    QWidget *m_main;
    Settings m_settings;
    // Children of the main window, which deletes them.
    TFrmModClassEditor *m_classEditor = nullptr;
    TFrmModWordEditor *m_wordEditor = nullptr;
    TFrmModEditor *m_templateEditor = nullptr;
    TFrmModList *m_modList = nullptr;
    TFrmFloatModList *m_floatList = nullptr;
};
