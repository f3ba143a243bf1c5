/*
 * Runs the thumbnail strip's position-mark commands. mark() opens TFrmImgPosFlag on the first
 * selected image and stores the chosen mark through SaveImagePositions. clear() deletes marks
 * through ClearPositionMarks. Both cut the selected paths down to bare file names, which is the
 * key the mark table uses.
 */
#include "common/imaging/PositionMarkCommands.h"

#include "common/Helpers.h"
#include "common/imaging/PositionMarks.h"
#include "common/imaging/UImgPosFlag.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "platform/ui/MessageService.h"

#include <QFileInfo>

namespace {

QStringList fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    return names;
}

} // namespace

void PositionMarkCommands::mark() const
{
    // This is checked before the database, so the user is asked to select images even when there
    // is no connection.
    if (selected.isEmpty()) {
        ShowInfo(QStringLiteral("请先选择需要进行标注的图片！"));
        return;
    }
    if (!db || jcbh.isEmpty())
        return;
    try {
        TFrmImgPosFlag screen({markerFolder, showOnly}, parent);
        screen.setMarkerPictures(ListMarkerPictures(markerFolder));
        screen.FCurrentImage = selected.first();
        const std::optional<PositionMark> stored =
            FindPositionMark(*db, jcbh, QFileInfo(selected.first()).fileName());
        // The mark is locked only in the viewer, and only when showStoredMark returns true.
        if (stored && screen.showStoredMark(*stored) && showOnly)
            screen.lockMark();
        const int result = exec ? exec(screen) : screen.exec();
        // In the viewer the screen only shows the mark, so nothing is stored, whatever the result.
        if (showOnly)
            return;
        if (result != QDialog::Accepted && result != TFrmImgPosFlag::MarkAll)
            return;
        const PositionMark chosen = screen.chosenMark();
        // The buttons wait for a point on a chosen picture; an empty mark is never stored.
        if (!chosen.hasPosition() || chosen.image.isEmpty())
            return;
        SaveImagePositions(*db, jcbh, fileNames(selected), chosen,
                           result == TFrmImgPosFlag::MarkAll ? MarkMode::All : MarkMode::First);
        if (deselectAll)
            deselectAll();
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("保存图片标注失败！"), e));
    }
}

void PositionMarkCommands::clear() const
{
    const int n = int(selected.size());
    if (n == 0) {
        ShowInfo(QStringLiteral("请选择需要清除标注的图片。"));
        return;
    }
    // A single image is cleared without asking. For several, any answer other than Yes ends the
    // command.
    if (n > 1 && AskYesNoCancel(QStringLiteral("您真的要清除选中的 ") + QString::number(n) +
                                    QStringLiteral(" 张图片的标注吗？"),
                                QStringLiteral("请您确认")) != ui::Yes)
        return;
    if (!db || jcbh.isEmpty())
        return;
    try {
        ClearPositionMarks(*db, jcbh, fileNames(selected));
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("清除图片标注失败！"), e));
    }
}
