#include "itemlist/item_list.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace quillet::itemlist {
namespace {

using Kind = ItemListChange::Kind;

// Each cell names its column and original row, so a check can tell which row has moved to a
// position.
void fill(ItemList& list, int n) {
    for (int i = 1; i <= n; ++i) {
        std::string s = std::to_string(i);
        list.appendItem("name" + s, "price" + s, "address" + s, "id" + s);
    }
}

TEST(ItemList, CellsByPositionAndColumn) {
    ItemList list;
    fill(list, 2);
    EXPECT_EQ(list.itemCount(), 2);
    EXPECT_EQ(list.rowText(1, 0), "name1");
    EXPECT_EQ(list.rowText(1, 1), "price1");
    EXPECT_EQ(list.rowText(2, 2), "address2");
    EXPECT_EQ(list.rowText(2, 3), "id2");
    // Row 0, a row past the end and an unknown column read as empty text instead of failing.
    EXPECT_EQ(list.rowText(0, 0), "");
    EXPECT_EQ(list.rowText(3, 0), "");
    EXPECT_EQ(list.rowText(1, 4), "");
}

TEST(ItemList, DeletingRowsKeepsTheOthersInOrder) {
    ItemList list;
    fill(list, 6);
    EXPECT_TRUE(list.deleteRow(2));
    EXPECT_FALSE(list.deleteRow(9));
    // After row 2 is gone the IDs are 1, 3, 4, 5, 6. Positions 5 and 1 refer to the list as it
    // stands at the call, so IDs 6 and 1 go; the second 5 and the missing 42 are not counted.
    EXPECT_EQ(list.deleteRows({5, 1, 5, 42}), 2);
    ASSERT_EQ(list.itemCount(), 3);
    EXPECT_EQ(list.rowText(1, 3), "id3");
    EXPECT_EQ(list.rowText(2, 3), "id4");
    EXPECT_EQ(list.rowText(3, 3), "id5");
}

TEST(ItemList, SelectionAddsRowsAndTheCurrentRowIsTheTopmost) {
    ItemList list;
    fill(list, 5);
    EXPECT_EQ(list.currentRow(), 0);
    list.selectRow(4);
    list.selectRow(2);
    // There is no row 9, so this call must leave the selection as it is.
    list.selectRow(9);
    EXPECT_EQ(list.selectedRows(), (std::vector<int>{2, 4}));
    EXPECT_EQ(list.currentRow(), 2);
    // Two rows of the same name: only the selected one goes.
    list.appendItem("name2", "", "", "other");
    // Selecting 6 and dropping 2 leaves rows 4 and 6 selected. Deleting them removes name4 and the
    // second name2, and the first name2 stays at position 2, which a deletion by name would not
    // achieve.
    list.selectRow(6);
    list.setRowSelected(2, false);
    EXPECT_EQ(list.deleteSelected(), 2);
    ASSERT_EQ(list.itemCount(), 4);
    EXPECT_EQ(list.rowText(2, 3), "id2");
    EXPECT_EQ(list.rowText(4, 3), "id5");
    EXPECT_TRUE(list.selectedRows().empty());
    list.selectRow(1);
    list.clearSelection();
    EXPECT_EQ(list.currentRow(), 0);
}

TEST(ItemList, ObserversHearEveryChangeInOrder) {
    ItemList list;
    std::vector<std::pair<Kind, int>> heard;
    list.addObserver([&heard](const ItemListChange& c) { heard.emplace_back(c.kind, c.row); });
    list.appendItem("a", "", "", "1");
    list.appendItem("b", "", "", "2");
    list.appendItem("c", "", "", "3");
    list.selectRow(2);
    list.selectRow(2);
    list.deleteRows({3, 9});
    list.appendItem("d", "", "", "4");
    list.appendItem("e", "", "", "5");
    list.deleteRows({1, 3, 1});
    list.clear();
    list.replaceRows({ItemEntry{"x", "", "", "9"}});
    std::vector<std::pair<Kind, int>> expected = {
        {Kind::Appended, 1}, {Kind::Appended, 2},        {Kind::Appended, 3},
        {Kind::SelectionChanged, 2}, {Kind::Removed, 3}, {Kind::Appended, 3},
        {Kind::Appended, 4}, {Kind::Reset, 2},           {Kind::Reset, 0},
        {Kind::Reset, 1}};
    EXPECT_EQ(heard, expected);
}

// However many rows go at once, observers hear of it once, and the rows left keep their order
// and their selection.
TEST(ItemList, DeletingManyRowsIsOneChange) {
    ItemList list;
    std::vector<ItemEntry> rows;
    for (int i = 1; i <= 20000; ++i) {
        rows.push_back(ItemEntry{"n", "", "", std::to_string(i)});
    }
    list.replaceRows(std::move(rows));
    list.selectRow(20000);
    list.selectRow(3);
    int heard = 0;
    list.addObserver([&heard](const ItemListChange&) { ++heard; });
    const std::uint64_t before = list.revision();
    std::vector<int> odd;
    for (int row = 1; row <= 20000; row += 2) {
        odd.push_back(row);
    }
    EXPECT_EQ(list.deleteRows(odd), 10000);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(list.revision(), before + 1);
    EXPECT_EQ(list.itemCount(), 10000);
    EXPECT_EQ(list.rowText(1, 3), "2");
    EXPECT_EQ(list.rowText(10000, 3), "20000");
    EXPECT_EQ(list.selectedRows(), std::vector<int>{10000});
    list.selectRow(1);
    EXPECT_EQ(list.revision(), before + 1);  // the selection is no change of the rows
}

// Crawler threads append while a reader reads cells: every row arrives whole and every read
// returns the fields of one row.
TEST(ItemList, RowsAppendedFromManyThreadsArriveWhole) {
    ItemList list;
    // Atomic because the appends that trigger the observer come from six threads.
    std::atomic<int> appendsHeard{0};
    list.addObserver([&appendsHeard](const ItemListChange& c) {
        if (c.kind == Kind::Appended) {
            appendsHeard.fetch_add(1);
        }
    });
    constexpr int threads = 6;
    constexpr int perThread = 400;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            // The count and the two cell reads are separate calls. They fit together only because
            // this test never deletes: a row below the count stays at its position, so both reads
            // hit the same entry.
            int n = list.itemCount();
            for (int row = 1; row <= n; row += 37) {
                std::string name = list.rowText(row, 0);
                std::string id = list.rowText(row, 3);
                ASSERT_EQ("n" + id, name);
            }
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value, since the loop variable changes while the thread
        // runs.
        writers.emplace_back([&list, t] {
            for (int i = 0; i < perThread; ++i) {
                std::string key = std::to_string(t) + "-" + std::to_string(i);
                list.appendItem("n" + key, "p" + key, "a" + key, key);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    // The flag is set only after the writers are joined, so the reader can run alongside them to
    // the last append.
    done = true;
    reader.join();
    ASSERT_EQ(list.itemCount(), threads * perThread);
    EXPECT_EQ(appendsHeard.load(), threads * perThread);
    std::set<std::string> keys;
    for (const ItemEntry& row : list.rows()) {
        EXPECT_EQ(row.itemName, "n" + row.itemId);
        EXPECT_EQ(row.itemPrice, "p" + row.itemId);
        EXPECT_EQ(row.itemAddress, "a" + row.itemId);
        keys.insert(row.itemId);
    }
    // The keys differ by thread and index, so 2400 different keys mean that no row was lost or
    // listed twice.
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(threads * perThread));
}

// Two crawls of the same shop at once: every item is listed once, whichever thread came first,
// and between them the threads skip exactly the rows that were already listed.
TEST(ItemList, AppendNewFromTwoThreadsListsEachItemOnce) {
    constexpr int kItems = 300;
    ItemList list;
    auto crawl = [&list](int batch) {
        int skipped = 0;
        std::vector<ItemEntry> rows;
        for (int i = 1; i <= kItems; ++i) {
            rows.push_back(ItemEntry{"name" + std::to_string(i), "", "address", std::to_string(i)});
            if (static_cast<int>(rows.size()) == batch) {
                skipped += list.appendNew(std::move(rows));
                // The vector has been moved from; clearing it gives it a known empty state before
                // the next batch.
                rows.clear();
            }
        }
        // Hands over the remainder: with batches of 7, 42 full ones cover 294 items and 6 are
        // left. With batches of 1 this last call gets an empty vector.
        return skipped + list.appendNew(std::move(rows));
    };
    int skippedA = 0;
    int skippedB = 0;
    std::thread a([&] { skippedA = crawl(1); });
    std::thread b([&] { skippedB = crawl(7); });
    a.join();
    b.join();
    // The two crawls offer 600 rows for 300 items, so 300 must be skipped in total; how they split
    // between the threads depends on timing.
    EXPECT_EQ(skippedA + skippedB, kItems);
    // A multiset keeps duplicates, so comparing its size with that of a plain set reveals an ID
    // listed twice.
    std::multiset<std::string> ids;
    for (const ItemEntry& row : list.rows()) {
        ids.insert(row.itemId);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kItems));
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

TEST(ItemList, AppendNewSkipsListedIdsButKeepsRowsWithoutOne) {
    ItemList list;
    list.appendItem("a", "", "x", "7");
    list.appendItem("no id", "", "x", "");
    int appended = 0;
    list.addObserver([&appended](const ItemListChange& change) { appended += change.kind == Kind::Appended; });
    // The two skipped rows are " 7 ", which equals the listed 7 apart from blanks, and the second
    // 8, which repeats a row of the same call. An empty or blank ID never counts as a repeat, so
    // even a second identical "no id" row is kept.
    EXPECT_EQ(list.appendNew({ItemEntry{"b", "", "y", " 7 "}, ItemEntry{"c", "", "y", "8"},
                              ItemEntry{"c again", "", "y", "8"}, ItemEntry{"blank", "", "y", "  "},
                              ItemEntry{"no id", "", "x", ""}, ItemEntry{"d", "", "y", "9\r\n"}}),
              2);
    EXPECT_EQ(appended, 4);
    std::vector<std::string> names;
    for (const ItemEntry& row : list.rows()) {
        names.push_back(row.itemName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "no id", "c", "blank", "no id", "d"}));
    EXPECT_EQ(list.appendNew({}), 0);
    // The ID is compared as the list keeps it: "9\r\n" was stored as "9  ".
    EXPECT_EQ(list.appendNew({ItemEntry{"e", "", "y", "9"}}), 1);
}

}  // namespace
}  // namespace quillet::itemlist
