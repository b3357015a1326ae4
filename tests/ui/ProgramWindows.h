#pragma once

#include "logic/ItemList.h"
#include "logic/TestRun.h"
#include "ui/AboutUnit.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"
#include "ui/TestUnit.h"

#include <QTest>

enum class Window { Testee, Questions, Results, About };
Q_DECLARE_METATYPE(Window)

// The program's four windows, wired as the program wires them, none of them able to end it.
struct ProgramWindows {
    TTestRun run;
    const ItemList items = ItemList::builtIn();
    TfrmFIO testee{[] {}};
    TfrmDiagramma results{testee, run, [] {}};
    TfrmTest questions{run, items, &results, [] {}};
    TfrmAbout* about = new TfrmAbout(&testee); // owned by the testee window

    QWidget* window(Window which)
    {
        switch (which) {
        case Window::Testee:
            return &testee;
        case Window::Questions:
            return &questions;
        case Window::Results:
            return &results; // fills the report as it opens
        case Window::About:
            return about; // reads the credits as it opens
        }
        return nullptr;
    }

    // Shows the window and waits until it is on screen; null if it never got there.
    QWidget* show(Window which)
    {
        QWidget* shown = window(which);
        shown->show();
        return QTest::qWaitForWindowExposed(shown) ? shown : nullptr;
    }
};

// One row per window, in a column named "window".
inline void addWindowRows()
{
    QTest::addColumn<Window>("window");
    QTest::newRow("testee") << Window::Testee;
    QTest::newRow("questions") << Window::Questions;
    QTest::newRow("results") << Window::Results;
    QTest::newRow("About") << Window::About;
}
