// Grabs the template editor, the designer and the backup screen's tabs for looking at them (not
// a test): designer_shots <output prefix>. Message boxes are printed instead of shown.

#include "common/Helpers.h"
#include "platform/report/TemplateFile.h"
#include "platform/ui/RadioGroup.h"
#include "tests/support/MainWindowFixture.h"
#include "workstation/exchange/UDataBakRestore.h"
#include "workstation/reports/URepModEdit.h"

#include <QApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

namespace {

// Waits 300 ms first so pending layout and paint events have run before the grab; the file is
// written as <prefix>-<name>.png.
void save(QWidget *w, const QString &prefix, const char *name)
{
    QTest::qWait(300);
    w->grab().save(prefix + QLatin1Char('-') + QLatin1String(name) + QStringLiteral(".png"));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The QApplication is built before the argument check, and a wrong argument count exits with 2
    // before any window opens.
    if (argc != 2) {
        std::fprintf(stderr, "usage: designer_shots <output prefix>\n");
        return 2;
    }
    InstallFontSubstitutions();
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    testing::MainWindowFixture f;
    // Staged before any screen is built, because the template editor and the designer below read
    // their files from the fixture folder.
    f.folder.stageInstallFiles();

    TFrmDataBakRestore backup(f.main->backupContext());
    backup.show();
    // Only tabs 1 and 2 of the page control are shot, each under its own name.
    for (int tab = 1; tab <= 2; ++tab) {
        backup.xpPC1->setCurrentIndex(tab);
        save(&backup, prefix, tab == 1 ? "backup-vocabulary" : "backup-templates");
    }
    backup.close();

    RepModEditContext context;
    context.appDir = f.folder.path();
    context.designer = WorkstationDesignerHooks(nullptr, f.folder.file(QStringLiteral("RepMod")), {});
    TFrmRepModEdit edit(context);
    edit.setMode(RepModA4, QStringLiteral("请选择需编辑的A4打印模板(&M)"));
    edit.show();
    // Item 3 is chosen so the shot shows a selected template rather than an empty choice.
    edit.rgModName->setItemIndex(3);
    save(&edit, prefix, "repmodedit");
    edit.close();

    report::DesignerWindow designer(context.designer);
    designer.setTemplate(report::TemplateFile::load(f.folder.file(QStringLiteral("RepMod/A4-4.frf"))),
                         f.folder.file(QStringLiteral("RepMod/A4-4.frf")));
    const QRect screen = designer.screen()->availableGeometry();
    // Two shots: one 1016 pixels wide and one as wide as the screen's free area; the height is the
    // smaller of 740 and the free height, e.g. on a 1920x1040 area: 1016x740, then 1920x740.
    for (const int width : {1016, screen.width()}) {
        designer.resize(width, std::min(740, screen.height()));
        designer.show();
        designer.document()->select({{0, 0}});
        save(&designer, prefix, width == 1016 ? "designer-1016" : "designer-wide");
    }
    return 0;
}
