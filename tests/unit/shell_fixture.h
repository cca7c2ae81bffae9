// A fresh fake platform and fresh module state for each test of the shell's logic.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "catalogue/catalogue.h"
#include "catalogue/start_state.h"
#include "launch/play_selection.h"
#include "platform/fake/fake_platform.h"
#include "screen/text_screen.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

// Every module-level state of the shell as start-up finds it, over the services in force:
// no catalogue, no selection, the whole budget, both kinds wanted, no break handler, the
// text screen started and the start directory the current one.
inline void ResetShellState() {
    ReleaseCatalogue(Head);
    Current = nullptr;
    WindowTop = nullptr;
    LastKey = 0;
    ResetBudget();
    MonoDisplay = false;
    ShellOptions = ShellOptionsRecord{};
    SetBreakHandler(nullptr);
    StartTextScreen();
    TakeStartAttr();
    StartRow = 1;
    StartDir = platform::Sys().Files->CurrentDir();
    PlayerPath = PathText();
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override { ReleaseCatalogue(Head); }

    // A new platform and the state reset over it, also for each case of a table.
    void Fresh() {
        P = std::make_unique<fake::FakePlatform>();
        P->Install();
        ResetShellState();
    }

    // Builds a list of entries in the order given, numbered, as the scan would leave it.
    void MakeCatalogue(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            auto* e = new SampleEntry;
            e->Name = n;
            e->Size = 1000;
            if (!Head)
                Head = e;
            else
                InsertSorted(e, Head);
        }
        NumberEntries(Head);
        Current = Head;
    }
    SampleEntry* Nth(int k) {  // 1-based
        SampleEntry* e = Head;
        while (e && --k > 0) e = e->Next;
        return e;
    }

    std::unique_ptr<fake::FakePlatform> P;
};
