#pragma once

#include <QTest>
#include <gtest/gtest.h>

#include "drive_fixture.h"
#include "queue_short.h"
#include "scope_form.h"
#include "scope_plot.h"

// The scope as a user leaves it after a short look at the drive: run a moment, stopped, zoomed in
// (a view for the history's list), with its readouts and the plot's hint showing.
inline void RunStopAndZoom(TScope_F* scope, const std::string& shown)
{
    QTest::mouseClick(scope->bbRun, Qt::LeftButton);
    if (scope->state() == TScope_F::RunState::Waiting)
        scope->FinishDeferredStart();
    EXPECT_TRUE(SpinUntil([&] { return DSP_CH1.Count() >= 33 * 20; })) << shown;
    QTest::mouseClick(scope->bbRun, Qt::LeftButton);
    EXPECT_TRUE(SpinUntil([&] { return scope->state() == TScope_F::RunState::Idle; })) << shown;
    scope->ZoomInExecute();
    scope->GroupBox3->show();
    QTest::mouseMove(scope->plot(), QPoint(500, 200));
}
