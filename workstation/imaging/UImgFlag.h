#pragma once

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class TFrmImgFlag;
}
namespace sql {
class Database;
}

// The name picker: a name typed or chosen from the dictionary "疾病分类", which the dialog also
// maintains. One instance lives as long as the program; each caller sets the caption and the
// list before showing it.
class TFrmImgFlag final : public QDialog
{
    Q_OBJECT
public:
    // The dictionary the add and delete buttons change lives in db.
    explicit TFrmImgFlag(sql::Database *db = nullptr, QWidget *parent = nullptr);
    ~TFrmImgFlag() override;

    void setDatabase(sql::Database *db) { m_db = db; }
    void setItems(const QStringList &items);
    QStringList items() const { return m_items; }
    // The trimmed name to use.
    QString chosenName() const;

    // Shows the dialog modally with the caption and list; the trimmed name on OK.
    std::optional<QString> pickName(const QString &caption, const QStringList &items);

public slots:
    void sbUseClick();
    void sbAddClick();
    void sbDelFlagClick();
    void lbImgFlagClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TFrmImgFlag> ui;
    sql::Database *m_db = nullptr;
    QStringList m_items;
};

// The program-wide instance; set while one exists.
extern TFrmImgFlag *FrmImgFlag;

inline constexpr char ImageNameCaption[] = "图像标识（图像疾病分类设置）";
inline constexpr char RecordingNameCaption[] = "录像名称（录像疾病分类设置）";

// Fills the program-wide dialog (or a passing one on db when there is none) with the dictionary
// "疾病分类" of db (none while db is null or closed), shows it with the caption and returns the
// chosen name. Database errors reach the caller as sql::SqlError.
std::optional<QString> PickDiseaseName(const QString &caption, sql::Database *db);
