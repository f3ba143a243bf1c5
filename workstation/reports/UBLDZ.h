#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class FittedImageView;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace sql {
class Database;
}

// "病例对照": one image of the examination beside the case picture of a vocabulary template, and
// a findings description, started from the template's findings, that goes into the findings
// editor. Made for each use; reads the vocabulary and writes nothing to the database.
class TFrmBLDZ final : public QDialog
{
    Q_OBJECT
public:
    // pictureFolder: where the templates' case pictures lie.
    TFrmBLDZ(sql::Database &db, const QString &pictureFolder, QWidget *parent = nullptr);

    // The examination's picture on the left; a file that cannot be shown leaves it empty.
    void loadCurrentImage(const QString &path);
    // The description as it goes into the findings: each line ended by a line break; empty when
    // the description is.
    QString description() const;
    // Where the favourite input method's name is read when the screen is activated.
    std::function<QString()> favorIME;

    FittedImageView *imgCur = nullptr, *imgStd = nullptr;
    QPlainTextEdit *mmContent = nullptr, *mmModBody = nullptr;
    QTreeWidget *tvModClass = nullptr;
    QPushButton *btnUseTemplate = nullptr, *btnClearContent = nullptr;
    QPushButton *btnSaveExit = nullptr, *btnCancelExit = nullptr;
    QSplitter *splUpper = nullptr, *splMain = nullptr;

public slots:
    void tvModClassChange(QTreeWidgetItem *node);
    void btnUseTemplateClick();
    void btnClearContentClick();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildTree();

    sql::Database &m_db;
    QString m_pictureFolder;
    bool m_treeBuilt = false;
};

class QTextEdit;
class ThumbStripModel;

// The command "病例对照": needs exactly one selected image of the strip; what the screen's
// "保存退出(&S)" returns replaces the findings editor's selection.
void RunCaseComparison(sql::Database &db, const QString &pictureFolder, ThumbStripModel &strip,
                       QTextEdit *findings, std::function<QString()> favorIME, QWidget *parent);
