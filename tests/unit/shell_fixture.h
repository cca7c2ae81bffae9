// A fresh fake platform and fresh module state for each test of the shell's logic.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "catalogue/catalogue.h"
#include "platform/fake/fake_platform.h"
#include "screen/text_screen.h"
#include "shell/main_loop.h"
#include "catalogue/start_state.h"
#include "shell/startup.h"

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        P = std::make_unique<fake::FakePlatform>();
        P->Install();
        ReleaseCatalogue(Head);
        Current = nullptr;
        ResetBudget();
        MonoDisplay = false;
        ShellOptions = ShellOptionsRecord{};
        SetBreakHandler(nullptr);
        StartTextScreen();
        TakeStartAttr();
        StartDir = P->Files.CurrentDir();
    }
    void TearDown() override { ReleaseCatalogue(Head); }

    // Builds a list of entries in the order given, numbered, as the scan would leave it.
    void MakeCatalogue(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            auto* e = new SampleEntry;
            e->Name = n;
            e->Size = 1000;
            if (!Head) Head = e;
            else InsertSorted(e, Head);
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
