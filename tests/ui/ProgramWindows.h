#pragma once

#include "logic/ItemList.h"
#include "logic/TestRun.h"
#include "ui/AboutUnit.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"
#include "ui/TestUnit.h"

// The program's four windows, wired as the program wires them, none of them able to end it.
struct ProgramWindows {
    TTestRun run;
    const ItemList items = ItemList::builtIn();
    TfrmFIO testee{[] {}};
    TfrmDiagramma results{testee, run, [] {}};
    TfrmTest questions{run, items, &results, [] {}};
    TfrmAbout* about = new TfrmAbout(&testee); // owned by the testee window
};
