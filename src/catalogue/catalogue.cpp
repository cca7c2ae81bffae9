#include "catalogue/catalogue.h"

#include <cstdint>
#include <cstdlib>

#include "screen/text_screen.h"

CatalogueBudget Budget;

void InsertSorted(SampleEntry* entry, SampleEntry*& head) {
    SampleEntry* q = head;
    SampleEntry* p = nullptr;
    // Stopping at an equal name puts the newcomer before all of its equals.
    while (q != nullptr && CompareText(q->Name.View(), entry->Name.View()) < 0) {
        p = q;
        q = q->Next;
    }
    if (q == nullptr) {
        p->Next = entry;
        entry->Prev = p;
    } else if (q->Prev == nullptr) {
        entry->Next = q;
        q->Prev = entry;
        head = entry;
    } else {
        entry->Next = q;
        entry->Prev = p;
        p->Next = entry;
        q->Prev = entry;
    }
}

void NumberEntries(SampleEntry* head) {
    std::uint16_t counter = 0;
    for (SampleEntry* e = head; e != nullptr; e = e->Next) {
        ++counter;
        e->Number = static_cast<std::uint8_t>(counter & 0xFF);
        ShowFreeMemory();
    }
}

bool HasRoom() { return Budget.Remaining > BudgetReserve; }

void ChargeEntry() { Budget.Remaining -= EntryCost; }

void RefundEntry() { Budget.Remaining += EntryCost; }

void ShowFreeMemory() {
    const std::int32_t free = Budget.Remaining - BudgetReserve;
    // Only the entry that took the last room drives this below zero; no minus sign is shown.
    // Kilobytes to one decimal in whole numbers (this runs for every entry scanned): the
    // value is binary and exact, so the halfway cases (8.25, 1.75) round to even.
    const std::int64_t scaled = std::abs(static_cast<std::int64_t>(free)) * 10;
    std::int64_t tenths = scaled / 1024;
    const std::int64_t rest = scaled % 1024;
    if (rest > 512 || (rest == 512 && tenths % 2 == 1)) ++tenths;
    char text[24];
    char* end = text + sizeof text;
    char* p = end;
    *--p = 'K';
    *--p = static_cast<char>('0' + tenths % 10);
    *--p = '.';
    std::int64_t whole = tenths / 10;
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    while (end - p < 6) *--p = ' ';  // the number right-aligned in five places
    MoveCursor(33, 5);
    WriteText(std::string_view(p, static_cast<std::size_t>(end - p)));
}

void ResetBudget() { Budget.Remaining = BudgetTotal; }

void ReleaseCatalogue(SampleEntry*& head) {
    SampleEntry* e = head;
    while (e != nullptr) {
        SampleEntry* next = e->Next;
        delete e;
        e = next;
    }
    head = nullptr;
}
