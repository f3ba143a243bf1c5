#pragma once

#include "common/Helpers.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <functional>

// The main of a benchmark program that needs widgets or painting: an offscreen application
// (unless a platform is chosen), the CJK fonts, then the benchmarks. `prepare` runs once after
// the application exists (to build fixtures shared by the benchmarks); `finish` runs while it still
// exists (to free fixtures that hold widgets).
inline int RunWidgetBenchmarks(int argc, char **argv, const std::function<void()> &prepare = {},
                               const std::function<void()> &finish = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (finish)
        finish();
    return 0;
}
