// The catalogue: one entry per listed sound file in a doubly linked list kept in name
// order, bounded by a fixed budget. Only the scan writes it.
#pragma once

#include <cstdint>

#include "platform/text.h"

struct SampleEntry {
    NameText Name;
    std::uint8_t Number = 0;
    std::int32_t Size = 0;
    SampleEntry* Prev = nullptr;
    SampleEntry* Next = nullptr;
};

struct CatalogueBudget {
    std::int32_t Remaining = 10000;
};

extern CatalogueBudget Budget;

constexpr std::int32_t EntryCost = 26;
constexpr std::int32_t BudgetReserve = 512;
constexpr std::int32_t BudgetTotal = 10000;

void InsertSorted(SampleEntry* entry, SampleEntry*& head);
void NumberEntries(SampleEntry* head);
bool HasRoom();
void ChargeEntry();
void RefundEntry();
void ShowFreeMemory();
// Budget back to its start value (start-up, and tests).
void ResetBudget();
// Releases every entry at once; head becomes none.
void ReleaseCatalogue(SampleEntry*& head);
