#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell_fixture.h"

namespace {

// The list procedures on a list of the test's own, in the attribute the scan writes in.
class CatalogueTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        CurrentAttr = AttrTitle;
    }
    void TearDown() override {
        ReleaseCatalogue(head);
        ShellTest::TearDown();
    }

    // Adds an entry the way the scan does: the first becomes the head directly.
    SampleEntry* Add(std::string_view name, std::int32_t size = 0) {
        auto* e = new SampleEntry;
        e->Name = name;
        e->Size = size;
        if (head == nullptr)
            head = e;
        else
            InsertSorted(e, head);
        return e;
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (SampleEntry* e = head; e; e = e->Next) out.push_back(e->Name.Str());
        return out;
    }

    // Both directions agree, the ends are open and names never decrease; gives the length.
    std::size_t CheckLinks() const {
        if (head == nullptr) return 0;
        EXPECT_EQ(head->Prev, nullptr);
        std::size_t count = 1;
        SampleEntry* last = head;
        for (; last->Next; last = last->Next, ++count) {
            EXPECT_EQ(last->Next->Prev, last);
            EXPECT_LE(CompareText(last->Name.View(), last->Next->Name.View()), 0)
                << last->Name.Str() << " before " << last->Next->Name.Str();
        }
        std::size_t back = 1;
        for (SampleEntry* e = last; e->Prev; e = e->Prev, ++back) EXPECT_EQ(e->Prev->Next, e);
        EXPECT_EQ(back, count);
        return count;
    }

    SampleEntry* head = nullptr;
};

struct OrderCase {
    const char* What;
    std::vector<std::string> Sorted;
};

// Every insertion order of each set must give the same list, so the head, middle and
// tail insertions are all exercised.
TEST_F(CatalogueTest, SortsByCharacterCodesWhateverTheInsertionOrder) {
    const std::vector<OrderCase> cases = {
        {"hyphen, dot, digit, letter", {"A-B.ROL", "A.ROL", "A1.ROL", "AB.ROL"}},
        {"kinds mixed by name", {"SONG.MOD", "SONG.MUS", "SONG.ROL"}},
        {"lower case after upper case", {"A.ROL", "Z.ROL", "ZZZZZZZZ.ROL", "a.ROL"}},
        {"codes above 127 are unsigned", {"Z.ROL", "z.ROL", "\x80.ROL", "\xE1.ROL"}},
        {"shorter is smaller", {"A", "A.", "A.R", "A.ROL"}},
    };
    for (const OrderCase& c : cases) {
        std::vector<std::string> order = c.Sorted;
        std::sort(order.begin(), order.end());
        do {
            ReleaseCatalogue(head);
            for (const std::string& n : order) Add(n);
            EXPECT_EQ(Names(), c.Sorted) << c.What;
            EXPECT_EQ(CheckLinks(), c.Sorted.size()) << c.What;
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST_F(CatalogueTest, FirstEntryBecomesHeadWithOpenLinks) {
    SampleEntry* e = Add("SONG.ROL");
    EXPECT_EQ(head, e);
    EXPECT_EQ(e->Prev, nullptr);
    EXPECT_EQ(e->Next, nullptr);
    SampleEntry* smaller = Add("A.ROL");
    EXPECT_EQ(head, smaller);
    EXPECT_EQ(e->Prev, smaller);
    EXPECT_EQ(smaller->Next, e);
}

TEST_F(CatalogueTest, EqualNameGoesBeforeAllItsEquals) {
    Add("A.ROL", 0);
    Add("SAME.ROL", 1);
    Add("Z.ROL", 0);
    Add("SAME.ROL", 2);
    Add("SAME.ROL", 3);
    Add("A.ROL", 4);  // an equal of the head becomes the head
    std::vector<std::string> names;
    std::vector<std::int32_t> sizes;
    for (SampleEntry* e = head; e; e = e->Next) {
        names.push_back(e->Name.Str());
        sizes.push_back(e->Size);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A.ROL", "A.ROL", "SAME.ROL", "SAME.ROL", "SAME.ROL", "Z.ROL"}));
    EXPECT_EQ(sizes, (std::vector<std::int32_t>{4, 0, 3, 2, 1, 0}));
    CheckLinks();
}

TEST_F(CatalogueTest, LinksHoldAfterManyInserts) {
    // A fixed pseudo-random sequence with repeats, so every kind of insertion happens.
    unsigned seed = 12345;
    std::vector<std::string> added;
    for (int i = 0; i < 365; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::string name = "S" + std::to_string((seed >> 16) % 200) + ".ROL";
        added.push_back(name);
        Add(name);
    }
    EXPECT_EQ(CheckLinks(), 365u);
    std::vector<std::string> expected = added;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
}

TEST_F(CatalogueTest, NumbersWrapPast255AndWriteTheReadoutPerEntry) {
    for (int i = 0; i < 257; ++i) {
        char name[13];
        std::snprintf(name, sizeof name, "N%03d.ROL", i);
        Add(name);
    }
    CurrentAttr = AttrHighlight;
    NumberEntries(head);
    std::vector<int> numbers;
    for (SampleEntry* e = head; e; e = e->Next) numbers.push_back(e->Number);
    ASSERT_EQ(numbers.size(), 257u);
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[1], 2);
    EXPECT_EQ(numbers[254], 255);
    EXPECT_EQ(numbers[255], 0);
    EXPECT_EQ(numbers[256], 1);
    // Numbering charges nothing: the same readout, once per entry, in the caller's attribute.
    std::string expected;
    for (int i = 0; i < 257; ++i) expected += "  9.3K";
    EXPECT_EQ(P->Video.TeletypeLog, expected);
    EXPECT_EQ(P->Video.AttrAt(33, 5), AttrHighlight);
    EXPECT_EQ(Budget.Remaining, BudgetTotal);
}

TEST_F(CatalogueTest, EmptyListIsNotNumberedAndNothingIsWritten) {
    NumberEntries(nullptr);
    EXPECT_EQ(P->Video.TeletypeLog, "");
    EXPECT_EQ(P->Video.RowText(5), std::string(80, ' '));
}

TEST_F(CatalogueTest, RoomEndsAtTheReserve) {
    for (int i = 0; i < 364; ++i) ChargeEntry();
    EXPECT_EQ(Budget.Remaining, 536);
    EXPECT_TRUE(HasRoom());
    ChargeEntry();
    EXPECT_EQ(Budget.Remaining, 510);
    EXPECT_FALSE(HasRoom());
    RefundEntry();
    EXPECT_EQ(Budget.Remaining, 536);
    EXPECT_TRUE(HasRoom());

    Budget.Remaining = 512;
    EXPECT_FALSE(HasRoom());
    Budget.Remaining = 513;
    EXPECT_TRUE(HasRoom());
    ResetBudget();
    EXPECT_EQ(Budget.Remaining, 10000);
}

struct ReadoutCase {
    int Entries;
    const char* Text;
};

TEST_F(CatalogueTest, ReadoutRoundsToTenthsRightAlignedBeforeK) {
    const std::vector<ReadoutCase> cases = {
        {1, "  9.2K"},                     // 9.240...
        {40, "  8.2K"},                    // exactly 8.25
        {296, "  1.8K"},                   // exactly 1.75
        {365, "  0.0K"},                   // 2 bytes past the reserve: no minus sign
        {0, "  9.3K"},   {326, "  1.0K"},  // 1012 bytes over the reserve round up
    };
    for (const ReadoutCase& c : cases) {
        ResetBudget();
        for (int i = 0; i < c.Entries; ++i) ChargeEntry();
        P->Video.Colour.At(32, 5) = {'<', 0x07};
        P->Video.Colour.At(39, 5) = {'>', 0x07};
        ShowFreeMemory();
        EXPECT_EQ(P->Video.RowText(5, 32, 39), std::string("<") + c.Text + ">") << c.Entries;
        EXPECT_EQ(P->Video.CharAt(38, 5), 'K');
        for (int col = 33; col <= 38; ++col) EXPECT_EQ(P->Video.AttrAt(col, 5), AttrTitle);
        EXPECT_EQ(CursorColumn(), 39);
        EXPECT_EQ(CursorRow(), 5);
    }
}

TEST_F(CatalogueTest, ReadoutNeverShowsAMinusSign) {
    for (std::int32_t remaining : {487, 500, 511}) {
        Budget.Remaining = remaining;
        ShowFreeMemory();
        EXPECT_EQ(P->Video.RowText(5, 33, 38), "  0.0K") << remaining;
    }
}

TEST_F(CatalogueTest, ReleaseEmptiesTheList) {
    Add("A.ROL");
    Add("B.ROL");
    ReleaseCatalogue(head);
    EXPECT_EQ(head, nullptr);
    ReleaseCatalogue(head);
    EXPECT_EQ(head, nullptr);
}

}  // namespace
